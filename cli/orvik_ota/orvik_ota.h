// orvik-ota: the main window's logic, unchanged, run from the command line on whatever
// platform backend the program is linked with. The Linux program links the hidraw
// backend; the tests link the simulated machine.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/console/writer.h"
#include "cli/orvik_ota/signal_policy.h"
#include "platform/ui/window.h"

namespace orvik_ota {

inline constexpr char kCommandLockName[] = "orvik-ota";

struct Environment {
  console::Writer out = console::FileWriter(stdout);
  console::Writer err = console::FileWriter(stderr);
  bool terminal = false;  // whether `out` is a terminal that takes the bar's sequences
  // One run at a time on the machine, whatever runs it, under this name.
  std::string lockName = kCommandLockName;
  // How the user's interrupts reach the run: started once with what to do with each,
  // then told whether a transfer runs. Null: interrupts are left as they are.
  std::function<bool(std::function<void(SignalAction)> act)> watchInterrupts;
  std::function<void(bool inTransfer)> setInTransfer;
  // Told of the command line's pause speed before anything else runs.
  std::function<void(double speed)> setPauseSpeed;
  // Told of the main window once it is open, and of the null handle before it closes:
  // where the device broadcasts go meanwhile.
  std::function<void(ui::WindowHandle)> onWindow;
  // Why the kernel's device events cannot be watched; empty when they are.
  std::string deviceWatchFailure;
};

// The whole command; returns its exit status (exit_status.h). A worker stopped by a second
// interrupt may still run: the caller ends the process without waiting for it, as closing the
// window does.
int RunOrvikOta(const std::vector<std::string>& args, Environment& environment);

}  // namespace orvik_ota
