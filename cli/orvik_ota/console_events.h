// What orvik-ota on Windows does with the console's control events: Ctrl-C and
// Ctrl-Break as the user's interrupts, as on Linux; the console closing as a request to
// end, which Windows follows itself after a few seconds whatever the program does.
#pragma once

#include <chrono>

#include "cli/orvik_ota/signal_policy.h"

namespace orvik_ota {

// The console's events, as SetConsoleCtrlHandler numbers them.
enum class ConsoleEvent : unsigned long {
  ctrlC = 0,
  ctrlBreak = 1,
  close = 2,
  logoff = 5,    // a service's only: a console program is not told
  shutdown = 6,  // likewise
};

SignalAction DecideOnConsoleEvent(unsigned long event, bool inTransfer,
                                  std::chrono::steady_clock::time_point now,
                                  InterruptMemory& memory);

}  // namespace orvik_ota
