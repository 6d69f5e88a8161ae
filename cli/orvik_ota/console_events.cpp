#include "cli/orvik_ota/console_events.h"

namespace orvik_ota {

SignalAction DecideOnConsoleEvent(unsigned long event, bool inTransfer,
                                  std::chrono::steady_clock::time_point now,
                                  InterruptMemory& memory) {
  switch (static_cast<ConsoleEvent>(event)) {
    case ConsoleEvent::ctrlC:
    case ConsoleEvent::ctrlBreak:
      return DecideOnInterruption(Interruption::interrupt, inTransfer, now, memory);
    case ConsoleEvent::close:
      // The console is gone with its window, and Windows ends the process moments later:
      // the run ends as closing the main window ends it, with its last line written.
      return inTransfer ? SignalAction::close : SignalAction::exitNow;
    case ConsoleEvent::logoff:
    case ConsoleEvent::shutdown:
      break;
  }
  return SignalAction::none;
}

}  // namespace orvik_ota
