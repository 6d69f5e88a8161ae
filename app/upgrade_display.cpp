// The worker's progress on the bar of the running upgrade's target, and its result in
// the status box; the end of every upgrade on the user-interface side.
#include "app/orvik_ota_tools_dlg.h"
#include "discovery/device_scan.h"
#include "platform/os.h"
#include "platform/ui.h"
#include "state/upgrade_state.h"
#include "texts/texts.h"
#include "update/ota_messages.h"

int ProgressBarIdOf(unsigned target) {
  switch (target) {
    case kTargetMouse:
      return IDC_MOUSE_PROGRESS;
    case kTargetReceiver1K:
      return IDC_RECEIVER_1K_PROGRESS;
    case kTargetReceiver8KOutput:
    case kTargetReceiver8KBootMode:
      return IDC_RECEIVER_8K_PROGRESS;
    default:
      return 0;
  }
}

ui::ProgressBar* CORVIKOTATOOLSDlg::ProgressBarOf(unsigned target) {
  switch (ProgressBarIdOf(target)) {
    case IDC_MOUSE_PROGRESS:
      return &mouseProgress_;
    case IDC_RECEIVER_1K_PROGRESS:
      return &receiver1KProgress_;
    case IDC_RECEIVER_8K_PROGRESS:
      return &receiver8KProgress_;
    default:
      return nullptr;
  }
}

// wParam 0: the range 0 .. the low 16 bits of lParam; 1: the position lParam.
ui::Result CORVIKOTATOOLSDlg::OnOtaProgress(ui::WParam kind, ui::LParam value) {
  ui::ProgressBar* bar = ProgressBarOf(UpgradeState.UpgradeTarget);
  if (bar == nullptr) return 1;
  if (kind == 0) {
    progressRange_ = static_cast<std::uint16_t>(value & 0xFFFF);
    bar->SetRange(0, static_cast<std::uint16_t>(progressRange_));
  } else if (kind == 1) {
    bar->SetPos(static_cast<int>(value));
    ui::ShowTaskbarProgress(Window(), static_cast<int>(value), progressRange_);
  }
  return 1;
}

// wParam 1: success; 0: failure, the 8K receiver's own text for its output-report stream and
// the general one for every other step. Any other value changes nothing.
ui::Result CORVIKOTATOOLSDlg::OnOtaResult(ui::WParam outcome, ui::LParam stepCode) {
  // A second failure result of the same upgrade finds it ended already.
  const bool ending = UpgradeState.busy.Load() != 0;
  bool succeeded = false;
  if (outcome == 0) {
    UpgradeState.busy = 0;
    const texts::TextId failure = stepCode == kResultOutputReportStage
                                      ? texts::TextId::receiver8KUpgradeFailed
                                      : texts::TextId::upgradeFailed;
    SetStatusText(std::wstring(texts::Text(failure)));
    CloseHandlePair();
  } else if (outcome == 1) {
    UpgradeState.busy = 0;
    SetStatusText(std::wstring(texts::Text(texts::TextId::upgradeSucceeded)));
    succeeded = true;
    lastUpgradeSucceeded_ = true;
  } else {
    return 1;
  }
  if (ending) {
    os::EndUpgradeActivity();
    ui::EndTaskbarProgress(Window(), succeeded);
  }
  EnableUpgradeButtons(true);
  // Devices came or went during the upgrade: the next click must find the rebuilt table.
  if (UpgradeState.deviceListChanged) {
    UpgradeState.deviceListChanged = 0;
    ScanDevices(ScanMode::Normal);
  }
  // Told last, once the window shows its outcome: the machine slept, which nothing could
  // hold off, and the user learns what cut the upgrade and what to do now.
  if (ending && !succeeded && os::MachineSleptDuringUpgrade()) {
    ui::ShowMessageBox(std::wstring(texts::Text(texts::TextId::sleepCutUpgrade)));
  }
  return 1;
}
