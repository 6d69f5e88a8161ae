// What orvik-ota does with a signal: a transfer must not be cut off by accident, and
// nothing outside one is worth waiting for.
#pragma once

#include <chrono>
#include <optional>

namespace orvik_ota {

enum class SignalAction {
  none,     // carry on
  notice,   // carry on, and tell the user not to unplug the device
  close,    // end as closing the window does
  exitNow,  // end at once
};

// A second interrupt within this time of the first ends a transfer.
inline constexpr std::chrono::seconds kSecondInterruptWindow{5};

struct InterruptMemory {
  // The interrupt that gave the last notice, while its window is open.
  std::optional<std::chrono::steady_clock::time_point> noticeAt;
};

enum class Interruption {
  interrupt,  // the user asks to stop (Ctrl-C)
  terminate,  // the system or another program asks the program to end
  hangUp,     // the terminal has gone
};

SignalAction DecideOnInterruption(Interruption interruption, bool inTransfer,
                                  std::chrono::steady_clock::time_point now,
                                  InterruptMemory& memory);

}  // namespace orvik_ota
