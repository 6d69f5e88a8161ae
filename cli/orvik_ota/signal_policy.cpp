/*
 * Maps a signal's interruption to an action. Outside a transfer it exits at once and clears any
 * notice. Inside a transfer an interrupt or terminate gives a notice, and a second one within
 * kSecondInterruptWindow closes.
 */
#include "cli/orvik_ota/signal_policy.h"

namespace orvik_ota {

SignalAction DecideOnInterruption(Interruption interruption, bool inTransfer,
                                  std::chrono::steady_clock::time_point now,
                                  InterruptMemory& memory) {
  const bool interrupt = interruption != Interruption::hangUp;
  if (!inTransfer) {
    memory.noticeAt.reset();
    return SignalAction::exitNow;
  }
  // A closed terminal must not cost the device its firmware.
  if (!interrupt) return SignalAction::none;
  // Example: a notice at 0 s followed by one at 4 s closes; a second one at 6 s only gives a new
  // notice.
  if (memory.noticeAt && now - *memory.noticeAt <= kSecondInterruptWindow) {
    memory.noticeAt.reset();
    return SignalAction::close;
  }
  memory.noticeAt = now;
  return SignalAction::notice;
}

}  // namespace orvik_ota
