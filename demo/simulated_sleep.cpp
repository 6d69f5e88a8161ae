// os::Sleep and os::MonotonicMs in the demo: on the simulated clock, which runs the
// devices' scheduled actions (a receiver restarting) on the sleeping thread.
#include "platform/os.h"
#include "sim/clock/virtual_clock.h"

namespace os {

void Sleep(std::uint32_t milliseconds) {
  sim::SleepOnClock(milliseconds);
}

std::uint64_t MonotonicMs() {
  return sim::NowMs();
}

}  // namespace os
