#include "cli/orvik_ota/signal_policy.h"

#include <csignal>

namespace orvik_ota {

SignalAction DecideOnSignal(int signal, bool inTransfer, std::chrono::steady_clock::time_point now,
                            InterruptMemory& memory) {
  const bool interrupt = signal == SIGINT || signal == SIGTERM;
  if (!interrupt && signal != SIGHUP) return SignalAction::none;
  if (!inTransfer) {
    memory.noticeAt.reset();
    return SignalAction::exitNow;
  }
  // A closed terminal must not cost the device its firmware.
  if (!interrupt) return SignalAction::none;
  if (memory.noticeAt && now - *memory.noticeAt <= kSecondInterruptWindow) {
    memory.noticeAt.reset();
    return SignalAction::close;
  }
  memory.noticeAt = now;
  return SignalAction::notice;
}

}  // namespace orvik_ota
