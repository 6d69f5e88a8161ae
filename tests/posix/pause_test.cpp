// Pauses on Linux keep their deadline through interruptions.
#include "platform/posix/pause_posix.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(LinuxPause, DeadlineCarriesNanosecondsIntoSeconds) {
  const struct {
    timespec now;
    std::uint32_t ms;
    double speed;
    timespec deadline;
  } cases[] = {
      {{10, 0}, 0, 1.0, {10, 0}},
      {{10, 999'999'999}, 1, 1.0, {11, 999'999}},
      {{10, 500'000'000}, 1500, 1.0, {12, 0}},
      {{0, 0}, 4'294'967'295u, 1.0, {4'294'967, 295'000'000}},
      {{5, 0}, 1000, 20.0, {5, 50'000'000}},
      {{5, 0}, 1000, 0.0, {6, 0}},  // too slow: real time
      {{5, 0}, 1000, -3.0, {6, 0}},
      {{5, 0}, 1000, 1e12, {5, 1'000}},  // too fast: the fastest
  };
  for (const auto& c : cases) {
    const timespec got = posix::DeadlineAfter(c.now, c.ms, c.speed);
    EXPECT_EQ(got.tv_sec, c.deadline.tv_sec) << c.ms << " ms at " << c.speed;
    EXPECT_EQ(got.tv_nsec, c.deadline.tv_nsec) << c.ms << " ms at " << c.speed;
  }
}

// A fake of clock_nanosleep: the answers it gives, and the deadlines it was asked for.
std::vector<int> answers;
std::vector<timespec> asked;

int FakeSleep(const timespec& deadline) {
  asked.push_back(deadline);
  if (asked.size() > answers.size()) return 0;
  return answers[asked.size() - 1];
}

TEST(LinuxPause, SleepsAgainToTheSameDeadlineAfterEachSignal) {
  const struct {
    std::vector<int> answers;
    std::size_t sleeps;
  } cases[] = {
      {{0}, 1},
      {{EINTR, EINTR, EINTR, 0}, 4},
      {{EINTR, EINVAL}, 2},  // an error other than a signal cannot be slept through
  };
  const timespec deadline{42, 123};
  for (const auto& c : cases) {
    answers = c.answers;
    asked.clear();
    posix::SleepUntil(deadline, FakeSleep);
    ASSERT_EQ(asked.size(), c.sleeps);
    for (const auto& each : asked) {
      EXPECT_EQ(each.tv_sec, deadline.tv_sec);
      EXPECT_EQ(each.tv_nsec, deadline.tv_nsec);
    }
  }
}

TEST(LinuxPause, SpeedTakesOnlyWhatItCanServe) {
  posix::SetPauseSpeed(20.0);
  EXPECT_EQ(posix::PauseSpeed(), 20.0);
  for (const double ignored : {0.0, 0.5, -1.0, 1e7, std::nan("")}) {
    posix::SetPauseSpeed(ignored);
    EXPECT_EQ(posix::PauseSpeed(), 20.0) << ignored;
  }
  posix::SetPauseSpeed(1.0);
  EXPECT_EQ(posix::PauseSpeed(), 1.0);
}

}  // namespace
