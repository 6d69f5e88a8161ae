/*
 * Hands SIGINT, SIGTERM and SIGHUP to a single detached thread that collects them with sigwait,
 * maps each through the signal policy and passes the action to the callback.
 * BlockTerminationSignals must run before other threads exist, so that the signals stay pending
 * for sigwait.
 */
#include "cli/orvik_ota/signal_watch.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>

namespace orvik_ota {
namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

SignalAction DecideOnSignal(int signal, bool inTransfer, std::chrono::steady_clock::time_point now,
                            InterruptMemory& memory) {
  switch (signal) {
    case SIGINT:
      return DecideOnInterruption(Interruption::interrupt, inTransfer, now, memory);
    case SIGTERM:
      return DecideOnInterruption(Interruption::terminate, inTransfer, now, memory);
    case SIGHUP:
      return DecideOnInterruption(Interruption::hangUp, inTransfer, now, memory);
    default:
      return SignalAction::none;
  }
}

void BlockTerminationSignals() {
  const sigset_t set = TerminationSignals();
  // The mask applies to the calling thread, and threads created later inherit it.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool SignalWatch::Start(std::function<void(SignalAction)> act) {
  try {
    // The thread loops forever and captures this, so the SignalWatch must live until the process
    // ends.
    std::thread([this, act = std::move(act)] {
      const sigset_t set = TerminationSignals();
      InterruptMemory memory;
      for (;;) {
        int signal = 0;
        // A failed wait is skipped rather than acted on.
        if (sigwait(&set, &signal) != 0) continue;
        // inTransfer_ is read atomically at each signal, so SetTransfer from another thread takes
        // effect on the next signal.
        act(DecideOnSignal(signal, inTransfer_, std::chrono::steady_clock::now(), memory));
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace orvik_ota
