#include "cli/orvik_ota/orvik_ota.h"

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "app/orvik_ota_tools_dlg.h"
#include "cli/console/terminal_display.h"
#include "cli/orvik_ota/command_line.h"
#include "cli/orvik_ota/device_listing.h"
#include "cli/orvik_ota/remaining_time.h"
#include "discovery/device_ids.h"
#include "discovery/device_table.h"
#include "platform/command_guards.h"
#include "platform/device_nodes.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/dialog_headless.h"
#include "state/upgrade_state.h"
#include "texts/texts.h"
#include "transcript/transcript.h"
#include "update/ota_messages.h"
#include "update/ota_reports.h"
#include "update/upgrade_steps.h"

namespace orvik_ota {
namespace {

using texts::TextId;
using texts::Utf8Format;
using texts::Utf8Text;

constexpr std::chrono::milliseconds kPumpSlice{20};
// The check button's report, as the transcript spells its first bytes.
constexpr std::string_view kClosingReportPrefix = "0483";

// What the run learns from its own transcript, on whichever thread recorded it.
struct RunRecord {
  std::mutex mutex;
  // Opens for reading or writing: node, and the path of the last one that failed on it.
  std::map<std::string, std::string> failedOpens;
  std::set<std::string> explained;  // nodes whose refusal was told already
  std::optional<std::string> closingReportPath;
  bool closingReportDelivered = false;
};

// Shared with the signal thread, which outlives the run.
struct SignalTarget {
  std::shared_ptr<console::TerminalDisplay> display;
  std::atomic<bool> closeRequested{false};
};

int ButtonOf(UpdateClass target) {
  switch (target) {
    case UpdateClass::mouse:
      return IDC_MOUSE_UPGRADE;
    case UpdateClass::receiver1K:
      return IDC_RECEIVER_1K_UPGRADE;
    case UpdateClass::receiver8K:
      break;
  }
  return IDC_RECEIVER_8K_UPGRADE;
}

// The main window, open for the run's command, its broadcasts told to the caller.
class MainWindow {
 public:
  explicit MainWindow(Environment& environment)
      : environment_(environment), dialog_(std::make_unique<CORVIKOTATOOLSDlg>()) {
    if (!headless::OpenDialog(*dialog_)) return;
    window_ = dialog_->Window();
    if (environment_.onWindow) environment_.onWindow(window_);
  }
  ~MainWindow() { Close(); }
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  bool Opened() const { return window_.value != nullptr; }
  ui::WindowHandle Window() const { return window_; }

  void Close() {
    if (!Opened()) return;
    if (environment_.onWindow) environment_.onWindow({});
    headless::CloseDialog(*dialog_);
    window_ = {};
  }

  bool LastUpgradeSucceeded() const { return dialog_->LastUpgradeSucceeded(); }

  std::wstring StatusText() const {
    const auto status = headless::ViewControl(window_, IDC_STATUS);
    return status ? status->text : std::wstring();
  }

  // The running target's bar, drawn when it changed.
  void DrawBar(console::TerminalDisplay& display, double pauseSpeed) const {
    const int bar = ProgressBarIdOf(UpgradeState.UpgradeTarget);
    if (bar == 0) return;
    if (const auto view = headless::ViewControl(window_, bar)) {
      // Set before the worker starts, on this thread; the device may announce other
      // packet parameters, which the prediction leaves out.
      const std::uint64_t pauses =
          UpgradePausesMs(UpgradeState.imageSize, kDefaultPacketSize, kDefaultPacketsPerBatch,
                          UpgradeState.packetDelayMs);
      display.Bar(view->rangeHigh, view->position,
                  RemainingTimeText(pauses, view->rangeHigh, view->position, pauseSpeed));
    }
  }

 private:
  Environment& environment_;
  std::unique_ptr<CORVIKOTATOOLSDlg> dialog_;
  ui::WindowHandle window_;
};

// The machine's hold and the lock last as long as the scope that took them.
struct MachineHoldGuard {
  MachineHoldGuard() = default;
  ~MachineHoldGuard() { os::ReleaseMachineHold(); }
  MachineHoldGuard(const MachineHoldGuard&) = delete;
  MachineHoldGuard& operator=(const MachineHoldGuard&) = delete;
};

struct CommandLockGuard {
  CommandLockGuard() = default;
  ~CommandLockGuard() { os::ReleaseCommandLock(); }
  CommandLockGuard(const CommandLockGuard&) = delete;
  CommandLockGuard& operator=(const CommandLockGuard&) = delete;
};

void SetTransfer(Environment& environment, bool inTransfer) {
  if (environment.setInTransfer) environment.setInTransfer(inTransfer);
}

// A node the user may not open is named with its remedy, once; the program's own failure
// text alone would not tell them.
void ExplainRefusedNode(const std::string& node, RunRecord& record, std::FILE* err) {
  std::lock_guard lock(record.mutex);
  if (!record.explained.insert(node).second) return;
  std::fprintf(err, "%s\n", hid::RefusedNodeHint(node).c_str());
}

// A receiver in boot mode whose node was refused mid-update (its seat changed hands) is
// left there: the user learns how to bring it back.
void ExplainRefusedOpens(RunRecord& record, std::FILE* err) {
  std::map<std::string, std::string> failed;
  {
    std::lock_guard lock(record.mutex);
    failed = record.failedOpens;
  }
  for (const auto& [node, path] : failed) {
    if (!hid::NodeRefused(node)) continue;
    ExplainRefusedNode(node, record, err);
    if (hid::ProductIdOfPath(path) == kBootModeProductId) {
      std::fprintf(err, "%s\n", Utf8Text(TextId::otaBootModeLeft).c_str());
    }
  }
}

// Any program with one of the devices' nodes open could write into the stream: named,
// before a report goes out. False when there is none this user can see.
bool RefusedForOtherHolders(const std::vector<std::string>& nodes, std::FILE* err) {
  const auto holders = hid::OtherHoldersOf(nodes);
  if (holders.empty()) return false;
  std::string programs;
  for (const auto& holder : holders) {
    if (!programs.empty()) programs += ", ";
    programs += Utf8Format(
        TextId::otaHolder,
        {{"name", holder.name}, {"pid", std::to_string(holder.pid)}, {"node", holder.node}});
  }
  std::fprintf(err, "%s\n", Utf8Format(TextId::otaNodesHeld, {{"programs", programs}}).c_str());
  if (hid::OtherUsersHoldersHidden())
    std::fprintf(err, "%s\n", Utf8Text(TextId::otaHoldersOfOthersHidden).c_str());
  return true;
}

int RunUpdate(MainWindow& window, UpdateClass target, double pauseSpeed, Environment& environment,
              SignalTarget& signals, RunRecord& record) {
  console::TerminalDisplay& display = *signals.display;
  // Without access the identity query read nothing, and the window would only say that
  // the device is not supported: the access is told instead, and nothing is pressed.
  const std::vector<std::string> nodes = NodesOfClass(target);
  bool refused = false;
  for (const std::string& node : nodes) {
    if (!hid::NodeRefused(node)) continue;
    ExplainRefusedNode(node, record, environment.err);
    refused = true;
  }
  if (refused || RefusedForOtherHolders(nodes, environment.err)) {
    window.Close();
    return 1;
  }
  // Held before the click, so before the first report; released when the update ends, or
  // by the kernel when the process does.
  const MachineHoldGuard holdGuard;
  const os::MachineHold hold = os::HoldMachineForUpdate();
  transcript::Record("sleep_inhibitor",
                     {{"ok", hold.held}, {"lid", hold.lid}, {"error", hold.error}});
  if (!hold.held) {
    std::fprintf(environment.err, "%s\n",
                 Utf8Format(TextId::otaNotKeptAwake, {{"error", hold.error}}).c_str());
  }
  SetTransfer(environment, true);
  headless::ClickButton(window.Window(), ButtonOf(target));
  headless::PumpUntilIdle();
  while (UpgradeState.busy.Load() != 0 && !signals.closeRequested) {
    headless::PumpUntilMessage(window.Window(), WM_OTA_PROGRESS, kPumpSlice);
    window.DrawBar(display, pauseSpeed);
  }
  const bool stopped = UpgradeState.busy.Load() != 0;
  if (!stopped) {
    headless::PumpUntilIdle();
    window.DrawBar(display, pauseSpeed);
  }
  display.EndBar();
  const std::wstring status = window.StatusText();
  const bool succeeded = window.LastUpgradeSucceeded();
  window.Close();
  SetTransfer(environment, false);
  if (stopped) {
    display.Line(Utf8Text(TextId::otaStopped));
    return 1;
  }
  const std::string text = status.empty() ? Utf8Text(TextId::otaEmptyStatus) : texts::Utf8(status);
  display.Line(Utf8Format(TextId::otaFinalStatus, {{"status", text}}));
  return succeeded ? 0 : 1;
}

std::string ClassOfDeviceAt(const std::string& node) {
  for (const DeviceRecord& record : DeviceTable.records) {
    if (record.inUse != 0 && texts::Utf8(record.otaPath) == node) {
      return DescribeDevice(record).kind;
    }
  }
  return Utf8Text(TextId::otaKindDevice);
}

int RunRecover(MainWindow& window, Environment& environment, SignalTarget& signals,
               RunRecord& record) {
  console::TerminalDisplay& display = *signals.display;
  SetTransfer(environment, true);
  headless::ClickButton(window.Window(), IDC_CHECK);
  headless::PumpUntilIdle();
  window.Close();
  SetTransfer(environment, false);
  std::lock_guard lock(record.mutex);
  if (!record.closingReportPath) {
    display.Line(Utf8Text(TextId::otaRecoverNothing));
    return 1;
  }
  const std::string& node = *record.closingReportPath;
  const std::string device = ClassOfDeviceAt(node);
  if (!record.closingReportDelivered) {
    display.Line(Utf8Format(TextId::otaRecoverNotDelivered, {{"device", device}, {"node", node}}));
    return 1;
  }
  display.Line(Utf8Format(TextId::otaRecoverSent, {{"device", device}, {"node", node}}));
  return 0;
}

void Observe(const transcript::TranscriptEvent& event, console::TerminalDisplay& display,
             RunRecord& record, std::ofstream& transcript) {
  if (event.ev == "status") {
    display.Line(Utf8Format(TextId::otaStatusLine, {{"text", event.Text("text")}}));
  } else if (event.ev == "message_box") {
    display.Line(Utf8Format(TextId::otaMessageBoxLine, {{"text", event.Text("text")}}));
  } else if (event.ev == "hid_open" && !event.Flag("ok") && event.Text("access") != "query") {
    std::lock_guard lock(record.mutex);
    record.failedOpens[hid::NodeOfPath(event.Text("path"))] = event.Text("path");
  } else if (event.ev == "set_feature" && event.Text("data").starts_with(kClosingReportPrefix)) {
    std::lock_guard lock(record.mutex);
    record.closingReportPath = event.Text("path");
    record.closingReportDelivered = event.Flag("ok");
  }
  if (transcript.is_open()) transcript << transcript::ToJsonLine(event) << '\n';
}

}  // namespace

int RunOrvikOta(const std::vector<std::string>& args, Environment& environment) {
  const auto parsed = ParseCommandLine(args);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    const std::string usage = UsageText();
    std::fputs(Utf8Format(TextId::otaArgumentError, {{"error", *error}, {"usage", usage}}).c_str(),
               environment.err);
    return 2;
  }
  const CommandLine& line = std::get<CommandLine>(parsed);
  if (line.command == Command::help) {
    std::fputs(UsageText().c_str(), environment.out);
    return 0;
  }
  if (environment.setPauseSpeed) environment.setPauseSpeed(line.pauseSpeed);

  auto signals = std::make_shared<SignalTarget>();
  signals->display = std::make_shared<console::TerminalDisplay>(
      environment.out, environment.terminal, /*progressLines=*/true, Utf8Text(TextId::otaProgress));
  if (environment.watchInterrupts) {
    environment.watchInterrupts([signals](SignalAction action) {
      switch (action) {
        case SignalAction::notice:
          signals->display->Line(Utf8Text(TextId::notice));
          break;
        case SignalAction::close:
          signals->closeRequested = true;
          break;
        case SignalAction::exitNow:
          std::fflush(nullptr);
          std::_Exit(1);
        case SignalAction::none:
          break;
      }
    });
  }

  // Another run's identity queries or reports would land in the middle of this one's.
  std::string lockError;
  const CommandLockGuard lockGuard;
  switch (os::TakeCommandLock(environment.lockName, lockError)) {
    case os::CommandLockOutcome::taken:
      break;
    case os::CommandLockOutcome::heldElsewhere:
      std::fprintf(environment.err, "%s\n", Utf8Text(TextId::otaLockHeld).c_str());
      return 1;
    case os::CommandLockOutcome::unavailable:
      std::fprintf(environment.err, "%s\n",
                   Utf8Format(TextId::otaLockUnavailable, {{"error", lockError}}).c_str());
      return 1;
  }

  std::ofstream transcript;
  if (!line.transcript.empty()) {
    transcript.open(line.transcript);
    if (!transcript) {
      std::fprintf(environment.err, "%s\n",
                   Utf8Format(TextId::otaCannotWrite, {{"file", line.transcript}}).c_str());
      return 1;
    }
  }
  RunRecord record;
  transcript::KeepTranscriptEvents(false);
  transcript::EnableTranscript(true);
  headless::TranscribeStatusControl(IDC_STATUS);
  transcript::ObserveTranscript([&](const transcript::TranscriptEvent& event) {
    Observe(event, *signals->display, record, transcript);
  });

  // Without the kernel's events a receiver's restart goes unannounced, and the boot-mode
  // stage finds it only by looking.
  if (!environment.deviceWatchFailure.empty()) {
    transcript::Record("device_watch", {{"ok", false}, {"error", environment.deviceWatchFailure}});
    if (line.command == Command::update) {
      std::fprintf(
          environment.err, "%s\n",
          Utf8Format(TextId::otaWatchFailed, {{"error", environment.deviceWatchFailure}}).c_str());
    }
  }

  int status = 0;
  if (line.command == Command::list) {
    PrintListing(ListDevices(), environment.out);
  } else if (MainWindow window(environment); !window.Opened()) {
    std::fprintf(environment.err, "%s\n", Utf8Text(TextId::otaWindowNotOpened).c_str());
    status = 1;
  } else if (line.command == Command::update) {
    status = RunUpdate(window, line.target, line.pauseSpeed, environment, *signals, record);
  } else {
    status = RunRecover(window, environment, *signals, record);
  }
  transcript::ObserveTranscript(nullptr);
  ExplainRefusedOpens(record, environment.err);
  if (transcript.is_open()) {
    transcript.close();
    if (transcript.fail()) {
      std::fprintf(environment.err, "%s\n",
                   Utf8Format(TextId::otaCannotWrite, {{"file", line.transcript}}).c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace orvik_ota
