/*
 * Computes absolute deadlines on the monotonic clock, shortened by a process-wide pause speed, and
 * sleeps to them, restarting when a signal interrupts. The speed is one atomic shared by every
 * thread; SetPauseSpeed changes it and PauseSpeed reads it for each new deadline.
 */
#include "platform/posix/pause_posix.h"

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace posix {
namespace {

constexpr long kNanosecondsPerSecond = 1'000'000'000;
constexpr double kSlowest = 1.0;
constexpr double kFastest = 1e6;

std::atomic<double>& TheSpeed() {
  static std::atomic<double> speed{1.0};
  return speed;
}

}  // namespace

timespec DeadlineAfter(const timespec& now, std::uint32_t milliseconds, double speed) {
  // A NaN or infinite speed counts as 1; any other speed is clamped to 1..1e6.
  const double factor = std::clamp(std::isfinite(speed) ? speed : 1.0, kSlowest, kFastest);
  // For example, 1500 ms at speed 1 with now.tv_nsec at 800'000'000 gives 2'300'000'000 ns, so the
  // deadline lands 2 s later with tv_nsec 300'000'000.
  const long long total =
      std::llround(static_cast<double>(milliseconds) * 1e6 / factor) + now.tv_nsec;
  timespec deadline = now;
  deadline.tv_sec += static_cast<time_t>(total / kNanosecondsPerSecond);
  deadline.tv_nsec = static_cast<long>(total % kNanosecondsPerSecond);
  return deadline;
}

void SleepUntil(const timespec& deadline, AbsoluteSleep sleep) {
  // Because the deadline is absolute, each retry sleeps only for the time that remains.
  while (sleep(deadline) == EINTR) {
  }
}

void SetPauseSpeed(double speed) {
  // NaN fails both comparisons, so it leaves the speed unchanged.
  if (speed >= kSlowest && speed <= kFastest) TheSpeed() = speed;
}

double PauseSpeed() {
  return TheSpeed();
}

}  // namespace posix
