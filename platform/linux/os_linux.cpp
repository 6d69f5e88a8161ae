// os.h on Linux.
#include <time.h>

#include <cstdint>
#include <future>
#include <system_error>
#include <thread>

#include "platform/embedded/program_resources.h"
#include "platform/linux/pause.h"
#include "platform/os.h"
#include "transcript/transcript.h"

namespace {

int SleepOnMonotonicClock(const timespec& deadline) {
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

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

bool StartThread(ThreadEntry entry, void* argument) {
  // The worker waits until its start is on record, so that the transcript has it first.
  std::promise<void> recorded;
  try {
    std::thread([entry, argument, go = recorded.get_future()] {
      go.wait();
      transcript::MarkCurrentThreadAsWorker();
      entry(argument);
    }).detach();
  } catch (const std::system_error&) {
    transcript::Record("thread_start", {{"ok", false}});
    return false;
  }
  transcript::Record("thread_start", {{"ok", true}});
  recorded.set_value();
  return true;
}

void Sleep(std::uint32_t milliseconds) {
  transcript::Record("sleep", {{"ms", static_cast<std::int64_t>(milliseconds)}});
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  linux_os::SleepUntil(linux_os::DeadlineAfter(now, milliseconds, linux_os::PauseSpeed()),
                       SleepOnMonotonicClock);
}

// In the pauses' milliseconds: a test that speeds the pauses up speeds this clock up alike.
std::uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double ms =
      static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  return static_cast<std::uint64_t>(ms * linux_os::PauseSpeed());
}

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
