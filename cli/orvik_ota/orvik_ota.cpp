#include "cli/orvik_ota/orvik_ota.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "app/orvik_ota_tools_dlg.h"
#include "cli/orvik_ota/command_line.h"
#include "cli/orvik_ota/device_listing.h"
#include "cli/orvik_ota/exit_status.h"
#include "cli/orvik_ota/remaining_time.h"
#include "cli/orvik_ota/run_report.h"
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
  // The upgrade's first report went out: from here on a failure leaves the device changed.
  bool upgradeWritten = false;
  std::optional<long long> resultCode;
};

// Shared with the interruption watch, which outlives the run.
struct RunShared {
  std::shared_ptr<RunReport> report;
  RunRecord record;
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

// The bars as the JSON names them, by the window's upgrade target.
std::string_view BarName(unsigned upgradeTarget) {
  switch (ProgressBarIdOf(upgradeTarget)) {
    case IDC_MOUSE_PROGRESS:
      return "mouse";
    case IDC_RECEIVER_1K_PROGRESS:
      return "receiver1K";
    default:
      break;
  }
  return "receiver8K";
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

  // The running target's bar, told when it changed.
  void TellBar(RunReport& report, double pauseSpeed) const {
    const unsigned target = UpgradeState.UpgradeTarget;
    const int bar = ProgressBarIdOf(target);
    if (bar == 0) return;
    if (const auto view = headless::ViewControl(window_, bar)) {
      // Set before the worker starts, on this thread; the device may announce other
      // packet parameters, which the prediction leaves out.
      const std::uint64_t pauses =
          UpgradePausesMs(UpgradeState.imageSize, kDefaultPacketSize, kDefaultPacketsPerBatch,
                          UpgradeState.packetDelayMs);
      report.Progress(BarName(target), view->rangeHigh, view->position,
                      RemainingSeconds(pauses, view->rangeHigh, view->position, pauseSpeed),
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

RunEnd EndOf(RunRecord& record, ExitStatus status) {
  std::lock_guard lock(record.mutex);
  return {status, record.upgradeWritten || record.closingReportDelivered, record.resultCode};
}

// A node the user may not open is named with its remedy, once; the program's own failure
// text alone would not tell them.
void ExplainRefusedNode(const std::string& node, RunShared& run) {
  {
    std::lock_guard lock(run.record.mutex);
    if (!run.record.explained.insert(node).second) return;
  }
  run.report->Problem(TextId::otaNoPermission, hid::RefusedNodeHint(node));
}

// A receiver in boot mode whose node was refused mid-update (its seat changed hands) is
// left there: the user learns how to bring it back.
void ExplainRefusedOpens(RunShared& run) {
  std::map<std::string, std::string> failed;
  {
    std::lock_guard lock(run.record.mutex);
    failed = run.record.failedOpens;
  }
  for (const auto& [node, path] : failed) {
    if (!hid::NodeRefused(node)) continue;
    ExplainRefusedNode(node, run);
    if (hid::ProductIdOfPath(path) == kBootModeProductId) {
      run.report->Problem(TextId::otaBootModeLeft, Utf8Text(TextId::otaBootModeLeft));
    }
  }
}

// Any program with one of the devices' nodes open could write into the stream: named,
// before a report goes out. False when there is none this user can see.
bool RefusedForOtherHolders(const std::vector<std::string>& nodes, RunReport& report) {
  const auto holders = hid::OtherHoldersOf(nodes);
  if (holders.empty()) return false;
  std::string programs;
  for (const auto& holder : holders) {
    if (!programs.empty()) programs += ", ";
    programs += Utf8Format(
        TextId::otaHolder,
        {{"name", holder.name}, {"pid", std::to_string(holder.pid)}, {"node", holder.node}});
  }
  report.Problem(TextId::otaNodesHeld, Utf8Format(TextId::otaNodesHeld, {{"programs", programs}}));
  if (hid::OtherUsersHoldersHidden())
    report.Problem(TextId::otaHoldersOfOthersHidden, Utf8Text(TextId::otaHoldersOfOthersHidden));
  return true;
}

ExitStatus RunUpdate(MainWindow& window, UpdateClass target, double pauseSpeed,
                     Environment& environment, RunShared& run) {
  RunReport& report = *run.report;
  // Without access the identity query read nothing, and the window would only say that
  // the device is not supported: the access is told instead, and nothing is pressed.
  const std::vector<std::string> nodes = NodesOfClass(target);
  bool refused = false;
  for (const std::string& node : nodes) {
    if (!hid::NodeRefused(node)) continue;
    ExplainRefusedNode(node, run);
    refused = true;
  }
  if (refused || RefusedForOtherHolders(nodes, report)) {
    window.Close();
    return ExitStatus::nothingWritten;
  }
  // Held before the click, so before the first report; released when the update ends, or
  // by the system when the process does.
  const MachineHoldGuard holdGuard;
  const os::MachineHold hold = os::HoldMachineForUpdate();
  transcript::Record("sleep_inhibitor",
                     {{"ok", hold.held}, {"lid", hold.lid}, {"error", hold.error}});
  if (!hold.held) {
    report.Problem(TextId::otaNotKeptAwake,
                   Utf8Format(TextId::otaNotKeptAwake, {{"error", hold.error}}));
  }
  SetTransfer(environment, true);
  headless::ClickButton(window.Window(), ButtonOf(target));
  headless::PumpUntilIdle();
  while (UpgradeState.busy.Load() != 0 && !run.closeRequested) {
    headless::PumpUntilMessage(window.Window(), WM_OTA_PROGRESS, kPumpSlice);
    window.TellBar(report, pauseSpeed);
  }
  const bool stopped = UpgradeState.busy.Load() != 0;
  if (!stopped) {
    headless::PumpUntilIdle();
    window.TellBar(report, pauseSpeed);
  }
  report.EndProgress();
  const std::wstring status = window.StatusText();
  const bool succeeded = window.LastUpgradeSucceeded();
  window.Close();
  SetTransfer(environment, false);
  if (stopped) {
    report.Note(TextId::otaStopped, Utf8Text(TextId::otaStopped));
    return ExitStatus::interrupted;
  }
  const std::string text = status.empty() ? Utf8Text(TextId::otaEmptyStatus) : texts::Utf8(status);
  report.Note(TextId::otaFinalStatus, Utf8Format(TextId::otaFinalStatus, {{"status", text}}));
  if (succeeded) return ExitStatus::success;
  std::lock_guard lock(run.record.mutex);
  return run.record.upgradeWritten ? ExitStatus::writtenIncomplete : ExitStatus::nothingWritten;
}

std::string ClassOfDeviceAt(const std::string& node) {
  for (const DeviceRecord& record : DeviceTable.records) {
    if (record.inUse != 0 && texts::Utf8(record.otaPath) == node) {
      return DescribeDevice(record).kind;
    }
  }
  return Utf8Text(TextId::otaKindDevice);
}

ExitStatus RunRecover(MainWindow& window, Environment& environment, RunShared& run) {
  SetTransfer(environment, true);
  headless::ClickButton(window.Window(), IDC_CHECK);
  headless::PumpUntilIdle();
  window.Close();
  SetTransfer(environment, false);
  std::optional<std::string> path;
  bool delivered = false;
  {
    std::lock_guard lock(run.record.mutex);
    path = run.record.closingReportPath;
    delivered = run.record.closingReportDelivered;
  }
  if (!path) {
    run.report->Note(TextId::otaRecoverNothing, Utf8Text(TextId::otaRecoverNothing));
    return ExitStatus::nothingWritten;
  }
  const std::string device = ClassOfDeviceAt(*path);
  const TextId said = delivered ? TextId::otaRecoverSent : TextId::otaRecoverNotDelivered;
  run.report->Note(said, Utf8Format(said, {{"device", device}, {"node", *path}}));
  return delivered ? ExitStatus::success : ExitStatus::nothingWritten;
}

void Observe(const transcript::TranscriptEvent& event, RunShared& run, std::ofstream& transcript) {
  RunRecord& record = run.record;
  if (event.ev == "status") {
    run.report->Status(event.Text("text"));
  } else if (event.ev == "message_box") {
    run.report->MessageBox(event.Text("text"));
  } else if (event.ev == "hid_open" && !event.Flag("ok") && event.Text("access") != "query") {
    std::lock_guard lock(record.mutex);
    record.failedOpens[hid::NodeOfPath(event.Text("path"))] = event.Text("path");
  } else if (event.ev == "set_feature" && event.Text("data").starts_with(kClosingReportPrefix)) {
    std::lock_guard lock(record.mutex);
    record.closingReportPath = event.Text("path");
    record.closingReportDelivered = event.Flag("ok");
  } else if ((event.ev == "set_feature" || event.ev == "set_output") && event.Flag("ok") &&
             event.thread == "worker") {
    // Only the upgrade's worker writes reports; the scan's identity queries run on the
    // window's thread.
    std::lock_guard lock(record.mutex);
    record.upgradeWritten = true;
  } else if (event.ev == "post" && event.Text("msg") == "WM_OTA_RESULT") {
    std::lock_guard lock(record.mutex);
    record.resultCode = event.Number("wparam") == 1 ? 0 : event.Number("lparam");
  }
  if (transcript.is_open()) transcript << transcript::ToJsonLine(event) << '\n';
}

// Before anything is opened: one run at a time, and the window program counts as one.
std::optional<ExitStatus> TakeTheLock(Environment& environment, RunReport& report) {
  const os::CommandLock lock = os::TakeCommandLock(environment.lockName);
  switch (lock.outcome) {
    case os::CommandLockOutcome::taken:
      return std::nullopt;
    case os::CommandLockOutcome::heldElsewhere: {
      const TextId said = lock.holder == os::CommandLockHolder::window ? TextId::otaLockHeldByWindow
                          : lock.holder == os::CommandLockHolder::unknown
                              ? TextId::otaLockHeldByAnother
                              : TextId::otaLockHeld;
      report.Problem(said, Utf8Text(said));
      break;
    }
    case os::CommandLockOutcome::unavailable:
      report.Problem(TextId::otaLockUnavailable,
                     Utf8Format(TextId::otaLockUnavailable, {{"error", lock.error}}));
      break;
  }
  return ExitStatus::nothingWritten;
}

ExitStatus RunCommand(const CommandLine& line, Environment& environment,
                      const std::shared_ptr<RunShared>& run) {
  RunReport& report = *run->report;
  const CommandLockGuard lockGuard;
  if (const auto refused = TakeTheLock(environment, report)) return *refused;

  std::ofstream transcript;
  if (!line.transcript.empty()) {
    transcript.open(line.transcript);
    if (!transcript) {
      report.Problem(TextId::otaCannotWrite,
                     Utf8Format(TextId::otaCannotWrite, {{"file", line.transcript}}));
      return ExitStatus::nothingWritten;
    }
  }
  transcript::KeepTranscriptEvents(false);
  transcript::EnableTranscript(true);
  headless::TranscribeStatusControl(IDC_STATUS);
  transcript::ObserveTranscript(
      [&](const transcript::TranscriptEvent& event) { Observe(event, *run, transcript); });

  // Without the system's device events a receiver's restart goes unannounced, and the
  // boot-mode stage finds it only by looking.
  if (!environment.deviceWatchFailure.empty()) {
    transcript::Record("device_watch", {{"ok", false}, {"error", environment.deviceWatchFailure}});
    if (line.command == Command::update) {
      report.Problem(
          TextId::otaWatchFailed,
          Utf8Format(TextId::otaWatchFailed, {{"error", environment.deviceWatchFailure}}));
    }
  }

  ExitStatus status = ExitStatus::success;
  if (line.command == Command::list) {
    const auto devices = ListDevices();
    if (devices.empty()) report.Note(TextId::otaNoDevice, Utf8Text(TextId::otaNoDevice));
    for (const ListedDevice& device : devices) report.Device(device);
  } else if (MainWindow window(environment); !window.Opened()) {
    report.Problem(TextId::otaWindowNotOpened, Utf8Text(TextId::otaWindowNotOpened));
    status = ExitStatus::nothingWritten;
  } else if (line.command == Command::update) {
    status = RunUpdate(window, line.target, line.pauseSpeed, environment, *run);
  } else {
    status = RunRecover(window, environment, *run);
  }
  transcript::ObserveTranscript(nullptr);
  ExplainRefusedOpens(*run);
  if (transcript.is_open()) {
    transcript.close();
    if (transcript.fail()) {
      report.Problem(TextId::otaCannotWrite,
                     Utf8Format(TextId::otaCannotWrite, {{"file", line.transcript}}));
      // The device's outcome stands; a run that wrote nothing failed for want of its file.
      if (status == ExitStatus::success && !EndOf(run->record, status).written)
        status = ExitStatus::nothingWritten;
    }
  }
  return status;
}

}  // namespace

int RunOrvikOta(const std::vector<std::string>& args, Environment& environment) {
  const auto parsed = ParseCommandLine(args);
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
    RunReport report(environment.out, environment.err, false, AsksForJson(args));
    if (report.Json()) {
      report.Problem(error->id, error->text);
    } else {
      environment.err(
          Utf8Format(TextId::otaArgumentError, {{"error", error->text}, {"usage", UsageText()}}));
    }
    report.Finished({ExitStatus::badArguments, false, std::nullopt});
    return static_cast<int>(ExitStatus::badArguments);
  }
  const CommandLine& line = std::get<CommandLine>(parsed);
  if (line.command == Command::help) {
    environment.out(UsageText());
    return static_cast<int>(ExitStatus::success);
  }
  if (environment.setPauseSpeed) environment.setPauseSpeed(line.pauseSpeed);

  auto run = std::make_shared<RunShared>();
  run->report = std::make_shared<RunReport>(environment.out, environment.err,
                                            environment.terminal && !line.json, line.json);
  if (environment.watchInterrupts) {
    environment.watchInterrupts([run](SignalAction action) {
      switch (action) {
        case SignalAction::notice:
          run->report->Note(TextId::notice, Utf8Text(TextId::notice));
          break;
        case SignalAction::close:
          run->closeRequested = true;
          break;
        case SignalAction::exitNow:
          run->report->Finished(EndOf(run->record, ExitStatus::interrupted));
          std::fflush(nullptr);
          std::_Exit(static_cast<int>(ExitStatus::interrupted));
        case SignalAction::none:
          break;
      }
    });
  }
  run->report->Started(CommandName(line.command),
                       line.command == Command::update ? ClassName(line.target) : "");
  const ExitStatus status = RunCommand(line, environment, run);
  run->report->Finished(EndOf(run->record, status));
  return static_cast<int>(status);
}

}  // namespace orvik_ota
