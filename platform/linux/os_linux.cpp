// os.h on Linux: what tells a sleep of the machine, and the embedded resources. Threads
// and pauses are POSIX (platform/posix/os_posix.cpp).
#include <time.h>

#include <cstdint>

#include "platform/embedded/program_resources.h"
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

// The table has no separate load and lock steps: an entry found is ready.
EmbeddedResource FindEmbeddedResource(std::uint16_t id, std::wstring_view type) {
  const auto bytes = embedded::FindProgramResource(id, type);
  if (!bytes) return {ResourceLookup::notFound, {}};
  return {ResourceLookup::found, *bytes};
}

}  // namespace os
