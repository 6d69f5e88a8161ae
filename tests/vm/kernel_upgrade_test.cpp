// Whole upgrades from the main window's buttons through the kernel: every report a
// hidraw ioctl or write, every answer a uhid reply, the 8K receiver's restart real
// uevents. Each device model rebuilds what it was sent and checks every byte.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"
#include "platform/linux/hidraw_nodes.h"
#include "sim/devices/boot_mode_device.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "sim/devices/ota_device.h"
#include "sim/devices/output_report_device.h"
#include "sim/devices/restarting_receiver.h"
#include "tests/support/embedded_image.h"
#include "tests/support/fault_text.h"
#include "tests/vm/kernel_machine.h"
#include "update/firmware_catalogue.h"
#include "update/ota_messages.h"

namespace {

using testing_support::EmbeddedImage;
using testing_support::Joined;

using vm::KernelMachine;

class KernelUpgrade : public KernelMachine {
 protected:
  std::shared_ptr<sim::OtaDevice> PlugMouse(const sim::UsbPlace& place,
                                            sim::OtaDeviceOptions options = {}) {
    auto ota = std::make_shared<sim::OtaDevice>(std::move(options));
    sim::PlugUsbDevice(sim::MakeMouse(
        place,
        {.ota = ota, .identity = sim::IdentityAnswering(sim::MouseIdentityAnswer(2, 0xF0))}));
    return ota;
  }

  void ExpectSucceeded() {
    EXPECT_EQ(StatusText(), L"升级成功");
    EXPECT_EQ(UpgradeState.busy.Load(), 0u);
    EXPECT_FALSE(sim::UpgradeActivityOn());
  }
};

TEST_F(KernelUpgrade, Mouse) {
  const auto ota = PlugMouse({.hub = 1, .port = 1});
  Open();
  ClickAndFinish(IDC_MOUSE_UPGRADE);
  ExpectSucceeded();
  EXPECT_TRUE(ota->UpgradeComplete()) << Joined(ota->Faults());
  EXPECT_EQ(ota->Image(), EmbeddedImage(kImageMouseT81Sensor3395));
  EXPECT_TRUE(ota->Faults().empty()) << Joined(ota->Faults());
}

TEST_F(KernelUpgrade, Receiver1KBesideAMouseOnOneHub) {
  PlugMouse({.hub = 1, .port = 1});
  auto ota = std::make_shared<sim::OtaDevice>();
  sim::PlugUsbDevice(sim::MakeReceiver(
      {.hub = 1, .port = 2},
      {.ota = ota, .identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(1, 0))}));
  Open();
  ClickAndFinish(IDC_RECEIVER_1K_UPGRADE);
  ExpectSucceeded();
  EXPECT_EQ(ota->Image(), EmbeddedImage(kImageReceiver1K));
  EXPECT_TRUE(ota->Faults().empty()) << Joined(ota->Faults());
}

TEST_F(KernelUpgrade, Receiver8KModel2TakesItsSecondImageOverOutputReport8) {
  auto ota = std::make_shared<sim::OtaDevice>();
  auto output = std::make_shared<sim::OutputReportDevice>();
  sim::PlugUsbDevice(
      sim::MakeReceiver({.hub = 1, .port = 3},
                        {.ota = ota,
                         .identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(2, 0xFA)),
                         .output = output}));
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  ExpectSucceeded();
  EXPECT_EQ(ota->Image(), EmbeddedImage(kImageReceiver8KModel2));
  EXPECT_TRUE(output->TransferComplete()) << Joined(output->Faults());
  EXPECT_EQ(output->Image(), EmbeddedImage(kImageReceiver8KModel2Second));
}

// The receiver leaves and comes back as 0x9999 on its port: the kernel removes its node
// and makes the boot device's. Its uevent, or a look at the present nodes when the event
// is lost, ends the worker's wait. A receiver an earlier upgrade left in boot mode beside
// it hears only one Check scan, and never the image.
struct RestartCase {
  const char* name;
  bool arrivalEventLost;
  bool bootDeviceLeftBehind;
};

class KernelRestart : public KernelUpgrade, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(KernelRestart, TakesTheSecondImageInBootMode) {
  const RestartCase& c = GetParam();
  loseBootModeArrivals_ = c.arrivalEventLost;
  auto otherBoot = std::make_shared<sim::BootModeDevice>();
  const auto otherIdentity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(2, 0xF0));
  if (c.bootDeviceLeftBehind) {
    sim::PlugUsbDevice(sim::MakeBootModeReceiver({.hub = 1, .port = 1},
                                                 {.ota = otherBoot, .identity = otherIdentity}));
  }
  const auto receiver = sim::MakeRestartingReceiver({.hub = 1, .port = 4}, {},
                                                    [](std::uint32_t, const std::wstring&) {});
  sim::PlugUsbDevice(receiver.receiver);
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  ExpectSucceeded();
  EXPECT_EQ(receiver.ota->Image(), EmbeddedImage(kImageReceiver8KModel3));
  EXPECT_TRUE(receiver.boot->TransferComplete()) << Joined(receiver.boot->Faults());
  EXPECT_EQ(receiver.boot->PassImage(1), EmbeddedImage(kImageReceiver8KModel3Second));
  EXPECT_EQ(receiver.boot->EndReports(), 1);
  EXPECT_EQ(otherBoot->ReportsReceived(), 0);
  EXPECT_EQ(otherIdentity->RequestsTaken(), c.bootDeviceLeftBehind ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelRestart,
                         ::testing::Values(RestartCase{"ThroughRealUevents", false, false},
                                           RestartCase{"WhoseArrivalEventIsLost", true, false},
                                           RestartCase{"BesideABootDeviceLeftBehind", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A boot device left behind leaves during the wait, and the restarted receiver gets its
// node number: the path names the new appearance, so the receiver is still told apart.
TEST_F(KernelUpgrade, ARecycledNodeNumberDuringTheRestartIsNotTakenForTheOldDevice) {
  const auto other = sim::MakeBootModeReceiver({.hub = 1, .port = 1});
  sim::PlugUsbDevice(other);
  const auto receiver = sim::MakeRestartingReceiver(
      {.hub = 1, .port = 4}, {}, [&other](std::uint32_t event, const std::wstring&) {
        if (event == sim::kDeviceRemoveComplete) sim::UnplugUsbDevice(other);
      });
  sim::PlugUsbDevice(receiver.receiver);
  std::string otherNode;
  for (const auto& node : hidraw::ListNodes()) {
    if (node.ids.product == 0x9999) otherNode = node.devicePath;
  }
  ASSERT_FALSE(otherNode.empty());
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  ExpectSucceeded();
  EXPECT_TRUE(receiver.boot->TransferComplete()) << Joined(receiver.boot->Faults());
  std::string bootNode;
  for (const auto& node : hidraw::ListNodes()) {
    if (node.ids.product == 0x9999) bootNode = node.devicePath;
  }
  EXPECT_EQ(bootNode, otherNode);
}

// The kernel's answer to a read the device cannot give is an error, as Windows' failed
// HidD_GetFeature: the stage fails, and the end report still reaches the device.
TEST_F(KernelUpgrade, ABootModeAnswerTheDeviceCannotGiveFailsTheStage) {
  const auto receiver =
      sim::MakeRestartingReceiver({.hub = 1, .port = 4}, {.boot = {.failAnswerRead = 3}},
                                  [](std::uint32_t, const std::wstring&) {});
  sim::PlugUsbDevice(receiver.receiver);
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  EXPECT_EQ(StatusText(), L"升级失败");
  EXPECT_FALSE(receiver.boot->TransferComplete());
  EXPECT_EQ(receiver.boot->EndReports(), 1);
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
}

// The device leaves mid-transfer: the kernel fails every call on its node (ENODEV); the
// worker's unanswered command ends the upgrade with its box, and nothing hangs.
TEST_F(KernelUpgrade, AMouseUnpluggedMidTransferFailsCleanly) {
  const sim::UsbPlace place{.hub = 1, .port = 1};
  const auto ota = PlugMouse(place);
  Open();
  headless::ClickButton(window_, IDC_MOUSE_UPGRADE);
  ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_PROGRESS, std::chrono::seconds(60)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ota->DataReportsReceived() < 50 && std::chrono::steady_clock::now() < deadline) {
    headless::PumpUntilIdle();
  }
  ASSERT_GE(ota->DataReportsReceived(), 50);
  sim::UnplugUsbDevice(sim::MakeMouse(place));
  ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_RESULT, std::chrono::seconds(120)));
  sim::JoinWorkers();
  headless::PumpUntilIdle();
  EXPECT_EQ(StatusText(), L"升级失败");
  EXPECT_FALSE(ota->UpgradeComplete());
  EXPECT_EQ(headless::MessageBoxesShown().size(), 1u);
  EXPECT_FALSE(sim::UpgradeActivityOn());
}

// A second mouse arrives during a receiver's upgrade: its uevent marks the device list
// changed, and the window rescans once the upgrade ends.
TEST_F(KernelUpgrade, AMouseArrivingDuringAnUpgradeIsSeenAfterIt) {
  auto ota = std::make_shared<sim::OtaDevice>();
  sim::PlugUsbDevice(sim::MakeReceiver(
      {.hub = 1, .port = 2},
      {.ota = ota, .identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(1, 0))}));
  Open();
  headless::ClickButton(window_, IDC_RECEIVER_1K_UPGRADE);
  ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_PROGRESS, std::chrono::seconds(60)));
  PlugMouse({.hub = 1, .port = 1});
  ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_RESULT, std::chrono::seconds(120)));
  sim::JoinWorkers();
  headless::PumpUntilIdle();
  ExpectSucceeded();
  EXPECT_EQ(ota->Image(), EmbeddedImage(kImageReceiver1K));
  ASSERT_EQ(DeviceTable.deviceCount, 2);
  EXPECT_EQ(DeviceTable.records[1].deviceKind, kKindMouse);
}

}  // namespace
