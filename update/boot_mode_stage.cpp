#include "update/boot_mode_stage.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "discovery/device_scan.h"
#include "discovery/device_table.h"
#include "platform/hid.h"
#include "platform/os.h"
#include "update/boot_mode_stream.h"
#include "update/firmware_catalogue.h"
#include "update/ota_messages.h"
#include "update/ota_reports.h"
#include "update/upgrade_state.h"

namespace {

void SendBootSwitch() {
  UpgradeState.sendBuffer[1] = 0x50;
  UpgradeState.sendBuffer[2] = 0x50;
  hid::SetFeature(UpgradeState.writeHandle,
                  std::span(UpgradeState.sendBuffer).first(kOtaReportLength));
}

// True once the arrival watch has seen the boot device; false when it never came.
bool WaitForBootDevice() {
  os::Sleep(kBootSwitchSettleMs);
  std::uint32_t waited = kBootSwitchSettleMs;
  while (UpgradeState.awaitingBootDevice) {
    if (waited >= kBootDeviceWaitLimitMs) return false;
    os::Sleep(kBootDevicePollMs);
    waited += kBootDevicePollMs;
  }
  return true;
}

using PathList = std::vector<std::wstring>;

bool Listed(const PathList& paths, const std::wstring& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// A boot device the stage could write to: one with an OTA interface.
bool IsBootDevice(const DeviceRecord& record) {
  return record.inUse != 0 && record.productId == kBootModeProductId && !record.otaPath.empty();
}

PathList BootDevicePaths() {
  PathList paths;
  for (const DeviceRecord& record : DeviceTable.records) {
    if (IsBootDevice(record)) paths.push_back(record.otaPath);
  }
  return paths;
}

// Receivers an earlier upgrade left in boot mode: none of them is the receiver about to
// restart. The switch report goes out as the reset left the buffer, which the scan's
// identity queries reuse.
PathList BootDevicesBeforeTheSwitch() {
  const ReportBuffer resetReport = UpgradeState.sendBuffer;
  ScanDevices(ScanMode::Check);
  UpgradeState.sendBuffer = resetReport;
  return BootDevicePaths();
}

// The OTA interface of the receiver that restarted: the one boot device that arrived,
// or among several the one back on the upgraded receiver's place. Empty when no boot
// device can be tied to it; an empty grouping id ties to nothing. Slot 0 alone could be
// a mouse plugged in beside the receiver, which has no OTA interface after a Check scan.
std::wstring RestartedReceiverPath(const PathList& before) {
  const DeviceRecord* first = nullptr;
  const DeviceRecord* samePlace = nullptr;
  int arrived = 0;
  for (const DeviceRecord& record : DeviceTable.records) {
    if (!IsBootDevice(record) || Listed(before, record.otaPath)) continue;
    ++arrived;
    if (first == nullptr) first = &record;
    if (samePlace == nullptr && !record.groupId.empty() &&
        record.groupId == UpgradeState.upgradedGroupId) {
      samePlace = &record;
    }
  }
  if (arrived == 1) return first->otaPath;
  return samePlace != nullptr ? samePlace->otaPath : std::wstring{};
}

// Check scans until the restarted receiver's HID interfaces are there, or the rescans
// are used up.
std::wstring FindRestartedReceiver(const PathList& before) {
  UpgradeState.deviceListChanged = 0;
  ScanDevices(ScanMode::Check);
  for (int rescan = 0;; ++rescan) {
    std::wstring path = RestartedReceiverPath(before);
    if (!path.empty() || rescan == kBootDeviceRescans) return path;
    os::Sleep(kBootDeviceRescanPauseMs);
    ScanDevices(ScanMode::Check);
  }
}

// The end report goes out before the result, so the window never closes a handle or
// rebuilds the send buffer under the worker.
void Fail() {
  const bool endReportWritten = SendBootModeEndReport();
  PostToMainDialog(WM_OTA_RESULT, 0, kResultSecondStage);
  if (!endReportWritten) PostToMainDialog(WM_OTA_RESULT, 0, kResultSecondStage);
}

}  // namespace

void RunBootModeStage() {
  const PathList before = BootDevicesBeforeTheSwitch();
  UpgradeState.awaitingBootDevice = 1;
  SendBootSwitch();
  if (!WaitForBootDevice()) {
    UpgradeState.awaitingBootDevice = 0;
    CloseHandlePair();
    PostToMainDialog(WM_OTA_RESULT, 0, kResultSecondStage);
    return;
  }
  std::wstring path = FindRestartedReceiver(before);
  CloseHandlePair();
  UpgradeState.currentDevicePath = std::move(path);
  if (UpgradeState.currentDevicePath.empty()) return Fail();
  OpenHandlePair(UpgradeState.currentDevicePath);
  const std::optional<FirmwareImage> image = LoadFirmwareImage(kImageReceiver8KModel3Second);
  if (!image || image->size == 0) return Fail();

  BootAnswerBuffer answer{};
  if (!SendBootModeImage({image->data, image->size}, answer)) return Fail();
  SendBootModeEndReport();
  PostToMainDialog(WM_OTA_PROGRESS, 1, std::intptr_t{UpgradeState.objectCount} * 6);
  PostToMainDialog(WM_OTA_RESULT, 1, 0);
}
