// os::Sleep and os::MonotonicMs on the system's clock; the demo links a simulated one
// instead.
#include <windows.h>

#include <atomic>
#include <cmath>

#include "platform/os.h"
#include "platform/win32/pause_speed_win32.h"
#include "transcript/transcript.h"

namespace {

std::atomic<double> pauseSpeed{1.0};

}  // namespace

namespace win32 {

void SetPauseSpeed(double speed) {
  if (speed >= 1.0 && speed <= 1e6) pauseSpeed = speed;
}

}  // namespace win32

namespace os {

void Sleep(std::uint32_t milliseconds) {
  transcript::Record("sleep", {{"ms", static_cast<std::int64_t>(milliseconds)}});
  ::Sleep(static_cast<DWORD>(std::ceil(milliseconds / pauseSpeed.load())));
}

// In the pauses' milliseconds: a test that speeds the pauses up speeds this clock up alike.
std::uint64_t MonotonicMs() {
  return static_cast<std::uint64_t>(static_cast<double>(GetTickCount64()) * pauseSpeed.load());
}

}  // namespace os
