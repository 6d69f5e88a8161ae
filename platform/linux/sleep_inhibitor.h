// While an update runs the machine must not sleep or shut down: either resets a device
// half-written. systemd-logind holds them off for as long as someone holds an inhibitor
// lock, a file descriptor it hands out and takes back when that is closed, by the holder
// or by the kernel when the holder ends. A closed lid suspends the machine unless its
// switch is held too: polkit gives that lock to the active local session only, so it is
// asked for apart, and a refusal leaves the main lock standing.
#pragma once

#include <string>

namespace linux_power {

inline constexpr char kInhibitWhat[] = "shutdown:sleep:idle";
inline constexpr char kInhibitLidWhat[] = "handle-lid-switch";
inline constexpr char kInhibitWho[] = "orvik-ota";
inline constexpr char kInhibitWhy[] = "Updating device firmware";
inline constexpr char kInhibitMode[] = "block";

class SleepInhibitor {
 public:
  SleepInhibitor() = default;
  ~SleepInhibitor();
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  // Asks logind on the system bus (DBUS_SYSTEM_BUS_ADDRESS, when set), waiting a second
  // at most for each lock and never asking the user to authorise it. False, with `why`,
  // when there is no main lock: no system bus, no logind, a refusal (polkit, for a remote
  // or inactive session), no answer in time, or a build without a D-Bus client.
  bool Take(std::string& why);
  void Release();
  bool Held() const { return fd_ >= 0; }
  bool HoldsTheLid() const { return lidFd_ >= 0; }

 private:
  int fd_ = -1;
  int lidFd_ = -1;
};

}  // namespace linux_power
