// While an update runs the machine must not sleep: an idle suspend resets a device
// half-written. systemd-logind holds idle and sleep off for as long as someone holds an
// inhibitor lock, a file descriptor it hands out and takes back when that is closed, by
// the holder or by the kernel when the holder ends. A lid closed still suspends the
// machine (logind's default).
#pragma once

#include <string>

namespace linux_power {

inline constexpr char kInhibitWhat[] = "sleep:idle";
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
  // at most and never asking the user to authorise it. False, with `why`, when there is
  // no inhibitor: no system bus, no logind, a refusal (polkit, for a remote or inactive
  // session), no answer in time, or a build without a D-Bus client.
  bool Take(std::string& why);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace linux_power
