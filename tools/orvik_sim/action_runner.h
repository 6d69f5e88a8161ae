// Runs the actions of a scenario on the user-interface thread: clicks, hot-plugs, waits
// for the running upgrade, and the message boxes a user closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/console/terminal_display.h"
#include "tools/orvik_sim/machine.h"
#include "tools/orvik_sim/options.h"

namespace orvik_sim {

// Every wait ends by these at the latest.
struct WaitLimits {
  std::uint64_t deviceMs = 30 * 60 * 1000;                   // time on the machine's clock
  std::chrono::milliseconds real{std::chrono::minutes(10)};  // a guard against a hang
};

struct ScenarioResult {
  bool upgradeAsked = false;  // an upgrade button was pressed
  bool timedOut = false;      // a wait hit its limit; the upgrade may still run
  std::wstring finalStatus;
  bool lastUpgradeSucceeded = false;  // the last upgrade asked for, whatever the language
};

class ActionRunner {
 public:
  // `display` may be null: nothing is shown.
  ActionRunner(Machine& machine, console::TerminalDisplay* display, bool holdBoxes,
               WaitLimits limits);

  // Runs every action, then waits for a running upgrade to end.
  ScenarioResult Run(const std::vector<Action>& actions);

 private:
  enum class WaitEnd { idle, boxShowing, timedOut };

  void Perform(const Action& action);
  // Runs the actions while a box of the user-interface thread is open, until a dismiss.
  void InsideBox();
  void ArmBoxStep();
  void DismissOutsideBox();
  WaitEnd Wait();
  void DrawBar();
  void Note(const std::string& text);

  Machine& machine_;
  console::TerminalDisplay* display_;
  const bool holdBoxes_;
  const WaitLimits limits_;
  const std::vector<Action>* actions_ = nullptr;
  std::size_t next_ = 0;
  ScenarioResult result_;
};

}  // namespace orvik_sim
