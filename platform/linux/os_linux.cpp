// os.h on Linux: what tells a sleep of the machine. Threads and pauses are POSIX
// (platform/posix/os_posix.cpp), the resources a table compiled in (resources_linux.cpp).
#include <time.h>

#include <cstdint>

#include "platform/os.h"

namespace {

// More than the two clocks drift apart over an update, less than any sleep.
constexpr std::int64_t kSleepSlackMs = 2000;
// Touched on the user-interface thread only; -1 before the first upgrade.
std::int64_t asleepMsAtBegin = -1;

std::int64_t MillisecondsOf(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// The time the machine spent suspended since it started.
std::int64_t AsleepMs() {
  return MillisecondsOf(CLOCK_BOOTTIME) - MillisecondsOf(CLOCK_MONOTONIC);
}

}  // namespace

namespace os {

// The kernel's high-resolution timers already keep pauses exact, and logind's lock keeps
// the machine awake (orvik-ota takes it): only the clocks that tell a sleep are read.
void BeginUpgradeActivity(std::wstring_view) {
  asleepMsAtBegin = AsleepMs();
}
void EndUpgradeActivity() {}

// The boot-time clock counts the time suspended, the monotonic one does not.
bool MachineSleptDuringUpgrade() {
  return asleepMsAtBegin >= 0 && AsleepMs() - asleepMsAtBegin > kSleepSlackMs;
}

}  // namespace os
