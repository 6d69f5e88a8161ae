/*
 * Drives a scenario's actions against the simulated machine on the user-interface thread and
 * gathers a ScenarioResult. Run performs the actions in order through the shared index next_. When
 * boxes are held, each modal box calls InsideBox, which keeps consuming the same list inside the
 * box's nested loop until a dismiss returns from it. Wait pumps the window until the upgrade is no
 * longer busy, a held box shows, or a limit passes, redrawing the bar as it goes.
 */
#include "tools/orvik_sim/action_runner.h"

#include "platform/headless/dialog_driver.h"
#include "platform/headless/dialog_headless.h"
#include "platform/headless/testing/test_controls.h"
#include "platform/headless/ui_headless.h"
#include "sim/clock/virtual_clock.h"
#include "sim/machine/os_sim.h"
#include "state/upgrade_state.h"
#include "update/ota_messages.h"

namespace orvik_sim {
namespace {

// Longest one pump waits for a progress message before the limits are checked and the bar redrawn
// again.
constexpr std::chrono::milliseconds kPumpSlice{20};

// Every other kind maps to the check button; Perform calls this only for the four click kinds.
int ButtonOf(ActionKind kind) {
  switch (kind) {
    case ActionKind::clickMouse:
      return IDC_MOUSE_UPGRADE;
    case ActionKind::click1K:
      return IDC_RECEIVER_1K_UPGRADE;
    case ActionKind::click8K:
      return IDC_RECEIVER_8K_UPGRADE;
    default:
      return IDC_CHECK;
  }
}

bool BoxHeld() {
  // A zero timeout only asks whether a box is held now, without waiting.
  return headless::WaitForHeldMessageBox(std::chrono::milliseconds(0));
}

}  // namespace

ActionRunner::ActionRunner(Machine& machine, console::TerminalDisplay* display, bool holdBoxes,
                           WaitLimits limits)
    : machine_(machine), display_(display), holdBoxes_(holdBoxes), limits_(limits) {}

ScenarioResult ActionRunner::Run(const std::vector<Action>& actions) {
  actions_ = &actions;
  next_ = 0;
  result_ = {};
  headless::HoldMessageBoxes(holdBoxes_);
  // Armed before the first pump so a box opened at start-up is also answered.
  if (holdBoxes_) ArmBoxStep();
  headless::PumpUntilIdle();
  while (next_ < actions.size() && !result_.timedOut) {
    const Action& action = actions[next_++];
    if (action.kind == ActionKind::dismiss) {
      DismissOutsideBox();
    } else {
      Perform(action);
    }
  }
  // Repeats because closing one box can let the upgrade open another; only a timeout or an idle
  // end stops it.
  while (!result_.timedOut) {
    const WaitEnd end = Wait();
    if (end == WaitEnd::timedOut) result_.timedOut = true;
    if (end != WaitEnd::boxShowing) break;
    Note("(the message box is still showing at the end: closed)");
    headless::DismissMessageBox();
  }
  if (!result_.timedOut) headless::HoldMessageBoxes(false);
  if (display_) display_->EndBar();
  result_.finalStatus = machine_.StatusText();
  result_.lastUpgradeSucceeded = machine_.LastUpgradeSucceeded();
  return result_;
}

void ActionRunner::Perform(const Action& action) {
  Note("> " + action.text);
  switch (action.kind) {
    case ActionKind::clickMouse:
    case ActionKind::click1K:
    case ActionKind::click8K:
    case ActionKind::clickCheck:
      if (IsUpgradeClick(action.kind)) result_.upgradeAsked = true;
      headless::ClickButton(machine_.Window(), ButtonOf(action.kind));
      headless::PumpUntilIdle();
      break;
    case ActionKind::wait:
      if (Wait() == WaitEnd::timedOut) result_.timedOut = true;
      break;
    case ActionKind::unplug:
      // Action device numbers count from 1 and machine indices from 0, so device 1 is index 0.
      if (!machine_.Unplug(static_cast<std::size_t>(action.device - 1))) {
        Note("(device " + std::to_string(action.device) + " is not plugged in)");
      }
      headless::PumpUntilIdle();
      break;
    case ActionKind::plug:
      machine_.Plug(static_cast<std::size_t>(action.device - 1));
      headless::PumpUntilIdle();
      break;
    case ActionKind::dismiss:
      break;
  }
}

// A box on this thread runs a nested loop; while it is open the user goes on with the
// actions, and a dismiss closes it by returning.
void ActionRunner::ArmBoxStep() {
  headless::AnswerNextModal([this] { InsideBox(); });
}

void ActionRunner::InsideBox() {
  // Re-armed first so a box opened by an action run from inside this one is answered too.
  ArmBoxStep();
  while (next_ < actions_->size() && !result_.timedOut) {
    const Action& action = (*actions_)[next_++];
    if (action.kind == ActionKind::dismiss) {
      Note("> " + action.text);
      // Returning ends the box's nested loop and so closes the box.
      return;
    }
    Perform(action);
  }
  if (!result_.timedOut) Note("(the message box is still showing at the end: closed)");
}

void ActionRunner::DismissOutsideBox() {
  Note("> dismiss");
  // A box of the running upgrade may still be on its way.
  const WaitEnd end = Wait();
  if (end == WaitEnd::timedOut) {
    result_.timedOut = true;
  } else if (end == WaitEnd::boxShowing) {
    headless::DismissMessageBox();
  } else {
    Note("(no message box is showing)");
  }
}

ActionRunner::WaitEnd ActionRunner::Wait() {
  const auto start = std::chrono::steady_clock::now();
  // Polled once per slice; the loop ends when busy reads zero.
  while (UpgradeState.busy.Load() != 0) {
    if (holdBoxes_ && BoxHeld()) return WaitEnd::boxShowing;
    // On the real clock the device time runs ahead of the pacing by each pause's
    // overhead, so there the real-time limit alone counts.
    if ((sim::ClockIsVirtual() && sim::NowMs() > limits_.deviceMs) ||
        std::chrono::steady_clock::now() - start > limits_.real) {
      return WaitEnd::timedOut;
    }
    // Wakes early on a progress message, otherwise after kPumpSlice, so the bar follows progress
    // closely.
    headless::PumpUntilMessage(machine_.Window(), WM_OTA_PROGRESS, kPumpSlice);
    DrawBar();
  }
  // The worker has posted its result; what it still does after that needs no window.
  sim::JoinWorkers();
  headless::PumpUntilIdle();
  DrawBar();
  return WaitEnd::idle;
}

void ActionRunner::DrawBar() {
  int high = 0;
  int position = 0;
  if (display_ && machine_.Progress(high, position)) display_->Bar(high, position);
}

void ActionRunner::Note(const std::string& text) {
  if (display_) display_->Line(text);
}

}  // namespace orvik_sim
