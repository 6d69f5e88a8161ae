// Pauses on Linux: to an absolute deadline on the monotonic clock, so that a signal that
// wakes the sleeper early never shortens the pause, and the time lost to the wake-up is
// not added to it either.
#pragma once

#include <time.h>

#include <cstdint>

namespace posix {

// The moment `milliseconds` after `now`, divided by `speed`: 1 on a user's machine, at
// most 1e6; a speed outside that range is brought into it.
timespec DeadlineAfter(const timespec& now, std::uint32_t milliseconds, double speed);

// Sleeps until the deadline; returns 0 or an error number, as clock_nanosleep does.
using AbsoluteSleep = int (*)(const timespec& deadline);

// Sleeps to the deadline, again after every interruption; another error ends the pause.
void SleepUntil(const timespec& deadline, AbsoluteSleep sleep);

// Every later pause lasts 1/speed of its length: for tests that run the real program. A
// speed outside 1..1e6 is ignored.
void SetPauseSpeed(double speed);
double PauseSpeed();

}  // namespace posix
