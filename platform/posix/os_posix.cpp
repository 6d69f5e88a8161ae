// os.h's threads and pauses on any POSIX system.
#include <time.h>

#include <cstdint>
#include <future>
#include <system_error>
#include <thread>

#include "platform/os.h"
#include "platform/posix/pause_posix.h"
#include "transcript/transcript.h"

namespace {

int SleepOnMonotonicClock(const timespec& deadline) {
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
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
  posix::SleepUntil(posix::DeadlineAfter(now, milliseconds, posix::PauseSpeed()),
                    SleepOnMonotonicClock);
}

// In the pauses' milliseconds: a test that speeds the pauses up speeds this clock up alike.
std::uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double ms =
      static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  return static_cast<std::uint64_t>(ms * posix::PauseSpeed());
}

}  // namespace os
