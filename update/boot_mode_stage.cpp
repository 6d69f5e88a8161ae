#include "update/boot_mode_stage.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "discovery/boot_device_look.h"
#include "discovery/device_ids.h"
#include "discovery/device_scan.h"
#include "discovery/device_table.h"
#include "platform/hid.h"
#include "platform/os.h"
#include "state/upgrade_state.h"
#include "update/boot_mode_stream.h"
#include "update/firmware_catalogue.h"
#include "update/ota_messages.h"
#include "update/ota_reports.h"

namespace {

using PathList = std::vector<std::wstring>;
using Sightings = std::vector<BootDeviceSighting>;

void SendBootSwitch() {
  UpgradeState.sendBuffer[1] = 0x50;
  UpgradeState.sendBuffer[2] = 0x50;
  hid::SetFeature(UpgradeState.writeHandle,
                  std::span(UpgradeState.sendBuffer).first(kOtaReportLength));
}

bool Listed(const PathList& paths, const std::wstring& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The boot devices present now that were not there before the switch.
Sightings Arrivals(const PathList& before) {
  Sightings arrived = LookForBootDevices();
  std::erase_if(arrived,
                [&before](const BootDeviceSighting& s) { return Listed(before, s.otaPath); });
  return arrived;
}

// A boot device the stage could write to: one with an OTA interface.
bool IsBootDevice(const DeviceRecord& record) {
  return record.inUse != 0 && record.productId == kBootModeProductId && !record.otaPath.empty();
}

bool SameAndKnown(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && a == b;
}

std::wstring PlaceOf(const Sightings& arrived, const std::wstring& otaPath) {
  for (const auto& sighting : arrived) {
    if (sighting.otaPath == otaPath) return sighting.usbPlace;
  }
  return {};
}

// The OTA interface of the receiver that restarted, from the table of the last Check
// scan: the one boot device that arrived, or among several the one back on the
// upgraded receiver's place (its grouping id, or for a composite receiver the place of
// its USB device). Empty when no boot device can be tied to it. Slot 0 alone could be a
// mouse plugged in beside the receiver, which has no OTA interface after a Check scan.
std::wstring RestartedReceiverPath(const PathList& before, const Sightings& arrived) {
  const DeviceRecord* first = nullptr;
  const DeviceRecord* samePlace = nullptr;
  int count = 0;
  for (const DeviceRecord& record : DeviceTable.records) {
    if (!IsBootDevice(record) || Listed(before, record.otaPath)) continue;
    ++count;
    if (first == nullptr) first = &record;
    if (samePlace == nullptr &&
        (SameAndKnown(record.groupId, UpgradeState.upgradedGroupId) ||
         SameAndKnown(PlaceOf(arrived, record.otaPath), UpgradeState.upgradedUsbPlace))) {
      samePlace = &record;
    }
  }
  if (count == 1) return first->otaPath;
  return samePlace != nullptr ? samePlace->otaPath : std::wstring{};
}

enum class Wait { tied, untied, nothingCame };

struct WaitResult {
  Wait outcome = Wait::nothingCame;
  std::wstring path;
};

// Looks every 100 ms, by enumeration alone, until 60 s after the switch on the monotonic
// clock, however long the looks and scans themselves take. The wait for the receiver
// ends when the arrival broadcast clears awaitingBootDevice or when a boot device that
// was not there before shows its OTA collection, whichever comes first; then one Check
// scan gives the table to tie it by. Should its HID interfaces come after the
// broadcast, or a device that cannot be tied arrive first, the look goes on, and a new
// Check scan runs only when the boot devices that arrived change.
WaitResult WaitForRestartedReceiver(const PathList& before, std::uint64_t switchedAtMs) {
  const std::uint64_t deadline = switchedAtMs + kBootDeviceWaitLimitMs;
  os::Sleep(kBootSwitchSettleMs);
  std::optional<Sightings> scanned;
  for (;;) {
    const Sightings arrived = Arrivals(before);
    const bool announced = !UpgradeState.awaitingBootDevice;
    if ((announced || !arrived.empty()) && scanned != arrived) {
      UpgradeState.deviceListChanged = 0;
      ScanDevices(ScanMode::Check);
      scanned = arrived;
      std::wstring path = RestartedReceiverPath(before, arrived);
      if (!path.empty()) return {Wait::tied, std::move(path)};
    }
    const std::uint64_t now = os::MonotonicMs();
    if (now >= deadline) return {scanned ? Wait::untied : Wait::nothingCame, {}};
    // The last look falls on the deadline itself.
    os::Sleep(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kBootDevicePollMs, deadline - now)));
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

std::vector<std::wstring> ListBootDevicesBeforeTheReset() {
  PathList paths;
  for (const auto& sighting : LookForBootDevices()) paths.push_back(sighting.otaPath);
  return paths;
}

void RunBootModeStage(const std::vector<std::wstring>& bootDevicesBefore) {
  UpgradeState.awaitingBootDevice = 1;
  SendBootSwitch();
  const std::uint64_t switchedAtMs = os::MonotonicMs();
  WaitResult found = WaitForRestartedReceiver(bootDevicesBefore, switchedAtMs);
  UpgradeState.awaitingBootDevice = 0;
  CloseHandlePair();
  if (found.outcome == Wait::nothingCame) {
    PostToMainDialog(WM_OTA_RESULT, 0, kResultSecondStage);
    return;
  }
  UpgradeState.currentDevicePath = std::move(found.path);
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
