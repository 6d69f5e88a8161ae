// The console's control events taken by a handler, which Windows runs on a thread of its
// own, and told to the run as the policy decides.
#pragma once

#include <atomic>
#include <functional>

#include "cli/orvik_ota/signal_policy.h"

namespace orvik_ota {

class ConsoleInterrupts {
 public:
  // Installs the handler, once per process. False when the console refused it.
  bool Start(std::function<void(SignalAction)> act);
  void SetTransfer(bool inTransfer) { inTransfer_ = inTransfer; }
  bool InTransfer() const { return inTransfer_; }

 private:
  std::atomic<bool> inTransfer_{false};
};

}  // namespace orvik_ota
