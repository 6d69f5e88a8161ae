/*
 * Starts a firmware upgrade of a mouse, a 1K receiver or an 8K receiver. Each start calls
 * SelectOne, which turns away a start while busy, rescans and insists on exactly one matching
 * device. It then opens that device's handle pair and calls LoadAndStart, which loads the image
 * and runs UpgradeWorker on a new thread. DeviceClass supplies each class's texts, and the target,
 * pause and image size reach the worker through UpgradeState. A failure after selection goes
 * through CleanUp.
 */
#include "update/upgrade_start.h"

#include <optional>
#include <string>

#include "discovery/boot_device_look.h"
#include "discovery/device_scan.h"
#include "discovery/device_table.h"
#include "platform/hid.h"
#include "platform/os.h"
#include "platform/ui.h"
#include "state/upgrade_state.h"
#include "texts/texts.h"
#include "update/firmware_catalogue.h"
#include "update/upgrade_steps.h"
#include "update/upgrade_view.h"
#include "update/upgrade_worker.h"

namespace {

using texts::Text;
using texts::TextId;

// What one class of device differs in.
struct DeviceClass {
  // Shown when the walk finds several devices; noneText is shown when it finds none, and
  // failureText when a start fails after the choice.
  TextId tooManyText;
  TextId noneText;
  TextId failureText;
};

constexpr DeviceClass kMouse{TextId::tooManyMice, TextId::noMouse, TextId::mouseUpgradeFailed};
constexpr DeviceClass kReceiver1K{TextId::tooMany1KReceivers, TextId::no1KReceiver,
                                  TextId::receiver1KUpgradeFailed};
constexpr DeviceClass kReceiver8K{TextId::tooMany8KReceivers, TextId::no8KReceiver,
                                  TextId::receiver8KUpgradeFailed};

// The slot of the one device of the class, after the walk from the last slot down.
struct Selection {
  std::size_t slot = 0;
  // Matching records seen; only a count of exactly one lets a start go on.
  std::size_t count = 0;
};

template <class Matches>
Selection Walk(Matches matches) {
  Selection selection;
  // The countdown visits kDeviceSlots-1 down to 0 without unsigned wraparound, and each match
  // overwrites slot, so it ends on the lowest matching slot.
  for (std::size_t slot = kDeviceSlots; slot-- > 0;) {
    const auto& record = DeviceTable.records[slot];
    if (record.inUse != 0 && record.vendorId == DeviceTable.wantedVendorId && matches(slot)) {
      selection.slot = slot;
      ++selection.count;
    }
  }
  return selection;
}

// Both model bounds are inclusive: the 1K start passes 1 and 1, and the 8K start passes 2 and 3.
bool IsReceiverOfModel(std::size_t slot, std::uint8_t lowest, std::uint8_t highest) {
  const auto& record = DeviceTable.records[slot];
  return record.productId == DeviceTable.wantedReceiverProductId &&
         record.deviceKind == kKindReceiver && record.model >= lowest && record.model <= highest;
}

// Closes any opened handles and gives the buttons back that SelectOne disabled.
void CleanUp(UpgradeView& view) {
  CloseHandlePair();
  view.EnableUpgradeButtons(true);
}

// Stand-in images must never reach a device the program cannot be sure is simulated.
bool RefuseStandIns(const std::wstring& path) {
  return kStandInFirmwareEmbedded && hid::ReachesRealDevice(path);
}

void OpenSelected(const std::wstring& path) {
  // Handles an earlier upgrade left open belong to no one any more.
  CloseHandlePair();
  // A refused path returns with no handles open; LoadAndStart repeats the test to show the message
  // and fail.
  if (RefuseStandIns(path)) return;
  OpenHandlePair(path);
}

// The end of every class's start: the image, the opened pair, the worker.
void LoadAndStart(UpgradeView& view, const DeviceClass& deviceClass, const std::wstring& path,
                  std::uint16_t imageId, std::uint8_t target, std::uint8_t delayMs) {
  const std::optional<FirmwareImage> image = LoadFirmwareImage(imageId);
  if (!image) {
    view.SetStatusText(std::wstring(Text(deviceClass.failureText)));
    return CleanUp(view);
  }
  if (RefuseStandIns(path)) {
    ui::ShowMessageBox(std::wstring(Text(TextId::standInFirmware)));
    view.SetStatusText(std::wstring(Text(deviceClass.failureText)));
    return CleanUp(view);
  }
  // A device that cannot be opened fails at once, not after ten silent seconds.
  if (path.empty() || UpgradeState.readHandle == hid::kInvalidHandle ||
      UpgradeState.writeHandle == hid::kInvalidHandle) {
    view.SetStatusText(std::wstring(Text(deviceClass.failureText)));
    return CleanUp(view);
  }
  // The worker reads these fields, so they are set before the thread starts.
  UpgradeState.imageSize = image->size;
  UpgradeState.UpgradeTarget = target;
  view.UpgradeStarting();
  os::BeginUpgradeActivity(Text(TextId::upgradeBlocksShutdown));
  // Set before the thread starts, so that a click in between is turned away by SelectOne. A failed
  // start clears it and ends the activity again.
  UpgradeState.busy = 1;
  UpgradeState.packetDelayMs = delayMs;
  // The worker reads imageSize bytes from this pointer after the function returns, so that data
  // must outlive the local optional.
  if (!os::StartThread(UpgradeWorker, const_cast<std::uint8_t*>(image->data))) {
    UpgradeState.busy = 0;
    os::EndUpgradeActivity();
    view.SetStatusText(std::wstring(Text(deviceClass.failureText)));
    CleanUp(view);
  }
}

// The beginning of every class's start: the busy test, the scan, the walk, the refusals.
template <class Matches>
std::optional<Selection> SelectOne(UpgradeView& view, const DeviceClass& deviceClass,
                                   Matches matches) {
  // A start during a running upgrade returns quietly and leaves the buttons as they are.
  if (UpgradeState.busy) return std::nullopt;
  ScanDevices(ScanMode::Normal);
  // From here on, each return either re-enables the buttons or leaves them off for a worker that
  // has started.
  view.EnableUpgradeButtons(false);
  const Selection selection = Walk(matches);
  if (selection.count != 1) {
    ui::ShowMessageBox(
        std::wstring(Text(selection.count == 0 ? deviceClass.noneText : deviceClass.tooManyText)));
    view.EnableUpgradeButtons(true);
    return std::nullopt;
  }
  return selection;
}

// Only the four mice the program has images for are named.
std::optional<std::wstring> MouseStartText(std::uint8_t model, std::uint8_t sensor) {
  const auto name = MouseName(model, sensor);
  if (!name) return std::nullopt;
  return texts::Format(TextId::mouseUpgradeStarting, {{L"model", *name}});
}

}  // namespace

void StartMouseUpgrade(UpgradeView& view) {
  const auto selection = SelectOne(view, kMouse, [](std::size_t slot) {
    return DeviceTable.records[slot].productId == DeviceTable.wantedMouseProductId;
  });
  if (!selection) return;
  const DeviceRecord& mouse = DeviceTable.records[selection->slot];
  const std::wstring path = mouse.otaPath;
  const std::uint8_t model = mouse.model;
  const std::uint8_t sensor = mouse.sensor;
  // An unnamed mouse leaves the status box unchanged, but its start still goes on to the image
  // choice.
  if (const auto text = MouseStartText(model, sensor)) view.SetStatusText(*text);
  OpenSelected(path);
  const MouseImageChoice choice = SelectMouseImage(model, sensor);
  // An id of 0 means no image fits this model and sensor; the choice carries its own refusal text.
  if (choice.id == 0) {
    ui::ShowMessageBox(std::wstring(choice.refusalText));
    return CleanUp(view);
  }
  LoadAndStart(view, kMouse, path, choice.id, kTargetMouse, kMouseDataReportPauseMs);
}

void StartReceiver1KUpgrade(UpgradeView& view) {
  const auto selection =
      SelectOne(view, kReceiver1K, [](std::size_t slot) { return IsReceiverOfModel(slot, 1, 1); });
  if (!selection) return;
  const std::wstring path = DeviceTable.records[selection->slot].otaPath;
  view.SetStatusText(std::wstring(Text(TextId::receiver1KUpgradeStarting)));
  OpenSelected(path);
  LoadAndStart(view, kReceiver1K, path, kImageReceiver1K, kTargetReceiver1K,
               kReceiverDataReportPauseMs);
}

void StartReceiver8KUpgrade(UpgradeView& view) {
  const auto selection = SelectOne(view, kReceiver8K, [](std::size_t slot) {
    const bool matches = IsReceiverOfModel(slot, 2, 3);
    // The second image goes to the output interface; taken at every match.
    if (matches) UpgradeState.currentDevicePath = DeviceTable.records[slot].outputPath;
    return matches;
  });
  // With exactly one match, currentDevicePath holds that receiver's output path, because the walk
  // ends on the lowest matching slot.
  if (!selection) return;
  const DeviceRecord& receiver = DeviceTable.records[selection->slot];
  const std::wstring path = receiver.otaPath;
  const std::uint8_t model = receiver.model;
  UpgradeState.upgradedGroupId = receiver.groupId;
  // Only model 3 records its USB place; for model 2 the field is emptied.
  UpgradeState.upgradedUsbPlace = model == 3 ? UsbPlaceOf(path) : std::wstring{};
  view.SetStatusText(std::wstring(Text(TextId::receiver8KUpgradeStarting)));
  OpenSelected(path);
  // Model 3 gets the boot-mode target, so the worker goes to its boot-mode stage after the reset.
  // Model 2 gets the output target, so the worker follows with RunOutputReportStage on the stored
  // output path.
  LoadAndStart(view, kReceiver8K, path, SelectReceiver8KImage(model),
               model == 3 ? kTargetReceiver8KBootMode : kTargetReceiver8KOutput,
               kReceiverDataReportPauseMs);
}
