// SIGINT, SIGTERM and SIGHUP are taken by one thread of their own, never by a handler
// that would break into a HID call or a pause with EINTR.
#pragma once

#include <atomic>
#include <functional>

#include "cli/orvik_ota/signal_policy.h"

namespace orvik_ota {

// Blocks the three signals in the calling thread, from which every later thread inherits
// the mask, and ignores SIGPIPE so that a closed output ends no transfer. Called first.
void BlockTerminationSignals();

// SIGINT, SIGTERM and SIGHUP as the policy's interruptions; any other signal changes nothing.
SignalAction DecideOnSignal(int signal, bool inTransfer, std::chrono::steady_clock::time_point now,
                            InterruptMemory& memory);

class SignalWatch {
 public:
  // Starts the thread that waits for the signals and tells `act` what to do with each.
  // False when it cannot start; the signals then stay blocked.
  bool Start(std::function<void(SignalAction)> act);

  void SetTransfer(bool inTransfer) { inTransfer_ = inTransfer; }

 private:
  std::atomic<bool> inTransfer_{false};
};

}  // namespace orvik_ota
