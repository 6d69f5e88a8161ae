// Every device class updated end to end from a click on the main window: the real dialog
// on the headless backend, the worker on its own thread, devices on the simulated bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>

#include "main_dialog_fixture.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"
#include "sim/bus/hid_bus.h"
#include "sim/devices/boot_mode_device.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "sim/devices/output_report_device.h"
#include "sim/devices/restarting_receiver.h"
#include "sim/machine/resources_sim.h"
#include "support/embedded_image.h"
#include "update/boot_mode_stage.h"
#include "update/firmware_catalogue.h"
#include "update/ota_messages.h"
#include "update/ota_reports.h"

namespace {

using testing_support::EmbeddedImage;

using testing_support::Joined;

// The boot switch, written to the receiver's OTA interface.
bool IsBootSwitchTo(const transcript::TranscriptEvent& e, const std::string& otaPath) {
  // Matches a feature write to the given OTA path whose logged data carries "5050" in the four
  // characters after the first two.
  return e.ev == "set_feature" && e.Text("path") == otaPath &&
         e.Text("data").substr(2, 4) == "5050";
}

// Fixture driving the real dialog through button clicks, with the worker thread and simulated
// devices. It also offers helpers to wait for results and to plug common devices.
class UpgradeFlow : public app_testing::MainDialogTest {
 protected:
  // Clicks the button and pumps until the worker's last result has been handled.
  void ClickAndFinish(int button, int results = 1) {
    // Waits for `results` WM_OTA_RESULT messages, up to 60 s each. JoinWorkers then waits for the
    // worker thread to end, so its transcript events are all in, and a last pump handles anything
    // it posted. A failed ASSERT in the loop returns only from this helper; the calling test goes
    // on.
    headless::ClickButton(window_, button);
    for (int i = 0; i < results; ++i) {
      ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_RESULT, std::chrono::seconds(60)));
    }
    sim::JoinWorkers();
    headless::PumpUntilIdle();
  }

  // A full bar is one whose position equals a non-zero upper range.
  void ExpectSucceeded(int bar) {
    EXPECT_EQ(Control(IDC_STATUS).text, L"升级成功");
    EXPECT_TRUE(UpgradeButtonsEnabled());
    EXPECT_EQ(UpgradeState.busy.Load(), 0u);
    const auto progress = Control(bar);
    EXPECT_GT(progress.rangeHigh, 0);
    EXPECT_EQ(progress.position, progress.rangeHigh);
  }

  // Counts posted WM_OTA_RESULT messages whose LParam is 7 over the whole transcript. Each bool
  // match adds 0 or 1.
  static std::size_t SecondStageFailuresPosted() {
    std::size_t failures = 0;
    for (const auto& e : testing_support::EventsNamed("post")) {
      failures += e.Text("msg") == "WM_OTA_RESULT" && e.Number("lparam") == 7;
    }
    return failures;
  }

  // Plugs a mouse on its own hub, with an OTA interface and an identity interface answering
  // MouseIdentityAnswer(2, 0xF0). Returns the OTA device, so a test can check the image it
  // received.
  std::shared_ptr<sim::OtaDevice> PlugMouse(int port) {
    auto ota = std::make_shared<sim::OtaDevice>();
    sim::PlugUsbDevice(sim::MakeMouse(
        sim::OwnHub(port),
        {.ota = ota,
         .identity = std::make_shared<sim::IdentityDevice>(
             sim::IdentityDeviceOptions{.answer = sim::MouseIdentityAnswer(2, 0xF0)})}));
    return ota;
  }

  // The callback turns each simulated arrival or removal into a device-change broadcast to the
  // dialog. It reads window_ when it fires, so it must only fire after Open.
  sim::RestartingReceiver PlugReceiverModel3(int port, sim::RestartOptions options = {}) {
    // The window exists only once the test has opened the dialog.
    auto receiver = sim::MakeRestartingReceiver(
        sim::OwnHub(port), std::move(options),
        [this](std::uint32_t event, const std::wstring& name) {
          const auto bytes = sim::DeviceInterfaceBroadcast(name);
          headless::DeliverDeviceChange(window_, event, std::span<const std::uint8_t>(bytes));
        });
    sim::PlugUsbDevice(receiver.receiver);
    return receiver;
  }
};

// Full mouse flow: the mouse's OTA interface must hold the embedded mouse image and report the
// upgrade complete.
TEST_F(UpgradeFlow, Mouse) {
  const auto ota = PlugMouse(1);
  Open();
  ClickAndFinish(IDC_MOUSE_UPGRADE);
  ExpectSucceeded(IDC_MOUSE_PROGRESS);
  EXPECT_TRUE(ota->UpgradeComplete()) << Joined(ota->Faults());
  EXPECT_EQ(ota->Image(), EmbeddedImage(kImageMouseT81Sensor3395));
  // The mouse bar's upper range is expected to be 25 * 6 = 150.
  EXPECT_EQ(Control(IDC_MOUSE_PROGRESS).rangeHigh, 25 * 6);
}

// A 1K receiver whose identity answer is ReceiverIdentityAnswer(1, 0) gets the 1K image through
// its OTA interface.
TEST_F(UpgradeFlow, Receiver1K) {
  auto ota = std::make_shared<sim::OtaDevice>();
  sim::PlugUsbDevice(sim::MakeReceiver(
      sim::OwnHub(1), {.ota = ota,
                       .identity = std::make_shared<sim::IdentityDevice>(sim::IdentityDeviceOptions{
                           .answer = sim::ReceiverIdentityAnswer(1, 0)})}));
  Open();
  ClickAndFinish(IDC_RECEIVER_1K_UPGRADE);
  ExpectSucceeded(IDC_RECEIVER_1K_PROGRESS);
  EXPECT_EQ(ota->Image(), EmbeddedImage(kImageReceiver1K));
  EXPECT_TRUE(ota->UpgradeComplete()) << Joined(ota->Faults());
}

// The identity answer (2, 0xFA) selects the model-2 path. The OTA interface takes the first image,
// then the output-report interface takes the second.
TEST_F(UpgradeFlow, Receiver8KModel2TakesItsSecondImageOverOutputReport8) {
  auto ota = std::make_shared<sim::OtaDevice>();
  auto output = std::make_shared<sim::OutputReportDevice>();
  sim::PlugUsbDevice(sim::MakeReceiver(
      sim::OwnHub(1), {.ota = ota,
                       .identity = std::make_shared<sim::IdentityDevice>(sim::IdentityDeviceOptions{
                           .answer = sim::ReceiverIdentityAnswer(2, 0xFA)}),
                       .output = output}));
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  ExpectSucceeded(IDC_RECEIVER_8K_PROGRESS);
  EXPECT_EQ(ota->Image(), EmbeddedImage(kImageReceiver8KModel2));
  EXPECT_TRUE(output->TransferComplete()) << Joined(output->Faults());
  EXPECT_EQ(output->Image(), EmbeddedImage(kImageReceiver8KModel2Second));
  // The stage leaves its handles open on the output interface.
  EXPECT_NE(UpgradeState.writeHandle, hid::kInvalidHandle);
}

// Here the output interface refuses its 100th report. The count of 100 shows the worker stopped at
// the refusal, and the status ends on the 8K-specific failure text.
TEST_F(UpgradeFlow, Receiver8KModel2WhoseOutputInterfaceRefusesEndsInItsFailureText) {
  auto output = std::make_shared<sim::OutputReportDevice>(
      sim::OutputReportDeviceOptions{.refuseReport = 100});
  sim::PlugUsbDevice(sim::MakeReceiver(
      sim::OwnHub(1), {.identity = std::make_shared<sim::IdentityDevice>(sim::IdentityDeviceOptions{
                           .answer = sim::ReceiverIdentityAnswer(2, 0xFA)}),
                       .output = output}));
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  EXPECT_EQ(Control(IDC_STATUS).text, L"8K接收器升级失败");
  EXPECT_TRUE(UpgradeButtonsEnabled());
  EXPECT_EQ(output->ReportsReceived(), 100);
}

// A receiver that takes 20 ms to accept each of the ~510 output reports: the window
// would stop answering for ten seconds if it wrote them itself. The worker writes them,
// and the upgrade (busy, its sleep and shutdown hold) lasts until the last one is in.
TEST_F(UpgradeFlow, Receiver8KModel2SlowOutputInterfaceIsWrittenByTheWorkerWhileTheUpgradeHolds) {
  constexpr std::uint32_t kAcceptMs = 20;
  auto output = std::make_shared<sim::OutputReportDevice>(
      sim::OutputReportDeviceOptions{.acceptMs = kAcceptMs});
  sim::PlugUsbDevice(sim::MakeReceiver(
      sim::OwnHub(1), {.identity = std::make_shared<sim::IdentityDevice>(sim::IdentityDeviceOptions{
                           .answer = sim::ReceiverIdentityAnswer(2, 0xFA)}),
                       .output = output}));
  Open();
  const std::uint64_t start = sim::NowMs();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  ExpectSucceeded(IDC_RECEIVER_8K_PROGRESS);
  EXPECT_TRUE(output->TransferComplete()) << Joined(output->Faults());
  // The measured time must be at least 20 ms times the reports received, so the slow acceptance
  // really took place on the clock.
  EXPECT_GE(sim::NowMs() - start, std::uint64_t{kAcceptMs} * output->ReportsReceived());

  const auto events = transcript::TranscriptEvents();
  std::size_t lastReport = 0;
  std::size_t reports = 0;
  // Every output report in the transcript must come from the worker thread. lastReport ends as the
  // index of the last one.
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].ev != "set_output") continue;
    EXPECT_EQ(events[i].thread, "worker") << "output report " << reports + 1;
    lastReport = i;
    ++reports;
  }
  // The transcript count must match the device's count, so no report went unlogged.
  ASSERT_EQ(reports, static_cast<std::size_t>(output->ReportsReceived()));
  // Searches only the events after the last output report. Finding the success status, the
  // activity-off event and the success post there shows the upgrade held until the transfer ended.
  const auto after = [&](const std::string& ev, auto matches) {
    for (std::size_t i = lastReport + 1; i < events.size(); ++i) {
      if (events[i].ev == ev && matches(events[i])) return true;
    }
    return false;
  };
  EXPECT_TRUE(after("status", [](const auto& e) { return e.Text("text") == "升级成功"; }));
  EXPECT_TRUE(after("upgrade_activity", [](const auto& e) { return !e.Flag("on"); }));
  EXPECT_TRUE(after("post", [](const auto& e) {
    return e.Text("msg") == "WM_OTA_RESULT" && e.Number("wparam") == 1;
  }));
}

// One placement of a mouse beside a model-3 receiver that sits on port 5.
struct Model3Case {
  const char* name;
  int mousePort;  // 0: no mouse; below the receiver's port 5: enumerated first
};

class Receiver8KModel3 : public UpgradeFlow, public ::testing::WithParamInterface<Model3Case> {};

// The receiver takes the first image and the boot switch, restarts, and its boot device takes the
// second image in pass 1. The state must end on the boot device's OTA path with awaitingBootDevice
// cleared, and a mouse present must never have received an OTA init command.
TEST_P(Receiver8KModel3, RestartsIntoBootModeAndTakesImage278Twice) {
  const auto& c = GetParam();
  std::shared_ptr<sim::OtaDevice> mouse;
  // Plug order follows the port. A port below 5 plugs the mouse before the receiver, a port above
  // 5 after it, and 0 plugs none.
  if (c.mousePort != 0 && c.mousePort < 5) mouse = PlugMouse(c.mousePort);
  const auto receiver = PlugReceiverModel3(5);
  if (c.mousePort > 5) mouse = PlugMouse(c.mousePort);
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  ExpectSucceeded(IDC_RECEIVER_8K_PROGRESS);
  EXPECT_TRUE(receiver.ota->UpgradeComplete()) << Joined(receiver.ota->Faults());
  EXPECT_EQ(receiver.ota->Image(), EmbeddedImage(kImageReceiver8KModel3));
  EXPECT_TRUE(receiver.ota->BootSwitchReceived());
  EXPECT_TRUE(receiver.boot->TransferComplete()) << Joined(receiver.boot->Faults());
  EXPECT_EQ(receiver.boot->PassImage(1), EmbeddedImage(kImageReceiver8KModel3Second));
  EXPECT_EQ(UpgradeState.currentDevicePath,
            receiver.bootDevice.Interface(sim::InterfaceRole::ota).path);
  EXPECT_EQ(UpgradeState.awaitingBootDevice.Load(), 0u);
  if (mouse) {
    EXPECT_EQ(mouse->CommandsReceived(CMD_FW_OTA_INIT_NEW), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Receiver8KModel3,
                         ::testing::Values(Model3Case{"Alone", 0},
                                           Model3Case{"MouseEnumeratedFirst", 2},
                                           Model3Case{"MouseEnumeratedAfter", 7}),
                         [](const auto& p) { return std::string(p.param.name); });

// With comesBack false the boot device never appears. The wait ends in the generic failure, the
// boot device receives nothing, the read handle is closed and awaitingBootDevice is cleared.
TEST_F(UpgradeFlow, Receiver8KModel3ThatNeverComesBackFailsAfterTheWaitLimit) {
  const auto receiver = PlugReceiverModel3(5, {.comesBack = false});
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  EXPECT_EQ(Control(IDC_STATUS).text, L"升级失败");
  EXPECT_TRUE(UpgradeButtonsEnabled());
  EXPECT_EQ(UpgradeState.awaitingBootDevice.Load(), 0u);
  EXPECT_EQ(receiver.boot->ReportsReceived(), 0);
  EXPECT_EQ(UpgradeState.readHandle, hid::kInvalidHandle);
}

// The boot device refuses its 40th report. The stage must then send exactly one end report, and
// exactly one code-7 result must be posted.
TEST_F(UpgradeFlow, Receiver8KModel3RefusingADataReportEndsWithTheEndReportAndOneResult) {
  const auto receiver = PlugReceiverModel3(5, {.boot = {.refuseReport = 40}});
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  EXPECT_EQ(Control(IDC_STATUS).text, L"升级失败");
  EXPECT_EQ(receiver.boot->EndReports(), 1);
  EXPECT_EQ(SecondStageFailuresPosted(), 1u);
}

}  // namespace

namespace {

// One way the second image can be unavailable: its resource lookup fails at a given step, or it is
// served as zero bytes.
struct SecondImageCase {
  const char* name;
  int model;                                  // receiver model 2 or 3
  std::uint16_t imageId;                      // the second image
  std::optional<os::ResourceLookup> failure;  // nullopt: served as an empty image
  const wchar_t* box;                         // null: none
  const wchar_t* finalText;
};

class SecondImageFailures : public UpgradeFlow,
                            public ::testing::WithParamInterface<SecondImageCase> {};

// Whichever way the second image is missing, the status ends on a failure text, the buttons come
// back and busy is cleared. Model 2 must send no output report; model 3 sends only the end report,
// with nothing in pass 1.
TEST_P(SecondImageFailures, NeverEndInSuccess) {
  const auto& c = GetParam();
  std::shared_ptr<sim::OutputReportDevice> output;
  std::optional<sim::RestartingReceiver> restarting;
  // Model 2 is given an output-report interface; model 3 is the restarting receiver, on port 1.
  if (c.model == 2) {
    output = std::make_shared<sim::OutputReportDevice>();
    sim::PlugUsbDevice(sim::MakeReceiver(
        sim::OwnHub(1),
        {.identity = std::make_shared<sim::IdentityDevice>(
             sim::IdentityDeviceOptions{.answer = sim::ReceiverIdentityAnswer(2, 0xFA)}),
         .output = output}));
  } else {
    restarting = PlugReceiverModel3(1);
  }
  if (c.failure) {
    // FailResource makes the lookup of imageId fail at the given step, while ReplaceResource with
    // {} serves it as an empty image.
    sim::FailResource(c.imageId, *c.failure);
  } else {
    sim::ReplaceResource(c.imageId, {});
  }
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  EXPECT_EQ(Control(IDC_STATUS).text, c.finalText);
  // The message box texts are compared exactly, trailing space included. The empty-image rows
  // expect no box at all.
  EXPECT_EQ(headless::MessageBoxesShown(),
            c.box ? std::vector<std::wstring>{c.box} : std::vector<std::wstring>{});
  EXPECT_TRUE(UpgradeButtonsEnabled());
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
  if (output) {
    EXPECT_EQ(output->ReportsReceived(), 0);
  }
  if (restarting) {
    // The stage's end report, then a single failure result.
    EXPECT_EQ(restarting->boot->EndReports(), 1);
    EXPECT_EQ(restarting->boot->PassImage(1).size(), 0u);
  }
}

// Image 277 belongs to model 2, whose failures end on the 8K-specific text. Image 278 belongs to
// model 3, whose failures end on the generic text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecondImageFailures,
    ::testing::Values(SecondImageCase{"Image277NotFound", 2, 277, os::ResourceLookup::notFound,
                                      L"没有找到资源 ", L"8K接收器升级失败"},
                      SecondImageCase{"Image277NotLocked", 2, 277, os::ResourceLookup::notLocked,
                                      L"不能加载内存 ", L"8K接收器升级失败"},
                      SecondImageCase{"Image277Empty", 2, 277, std::nullopt, nullptr,
                                      L"8K接收器升级失败"},
                      SecondImageCase{"Image278NotLoaded", 3, 278, os::ResourceLookup::notLoaded,
                                      L"加载资源失败 ", L"升级失败"},
                      SecondImageCase{"Image278Empty", 3, 278, std::nullopt, nullptr, L"升级失败"}),
    [](const auto& p) { return std::string(p.param.name); });

class CheckButton : public UpgradeFlow {};

// When the Check scan finds no OTA interface, Check writes no feature report, leaves the status
// empty and opens no read handle.
TEST_F(CheckButton, DoesNothingWhenTheCheckScanSeesNoOtaInterface) {
  sim::PlugUsbDevice(sim::MakeOtherDevice(sim::OwnHub(1), 0x046D, 0xC077));
  Open();
  headless::ClickButton(window_, IDC_CHECK);
  headless::PumpUntilIdle();
  EXPECT_TRUE(testing_support::EventsNamed("set_feature").empty());
  EXPECT_EQ(Control(IDC_STATUS).text, L"");
  EXPECT_EQ(UpgradeState.readHandle, hid::kInvalidHandle);
}

// Check on a receiver already in boot mode sends it one report, the end report. It records that
// device's OTA path and leaves the write handle open, without touching the status.
TEST_F(CheckButton, SendsOneEndReportToTheBootDevice) {
  auto boot = std::make_shared<sim::BootModeDevice>();
  const auto device = sim::MakeBootModeReceiver(sim::OwnHub(1), {.ota = boot});
  sim::PlugUsbDevice(device);
  Open();
  headless::ClickButton(window_, IDC_CHECK);
  headless::PumpUntilIdle();
  EXPECT_EQ(boot->EndReports(), 1);
  EXPECT_EQ(boot->ReportsReceived(), 1);
  EXPECT_EQ(UpgradeState.currentDevicePath, device.Interface(sim::InterfaceRole::ota).path);
  EXPECT_NE(UpgradeState.writeHandle, hid::kInvalidHandle);  // left open
  EXPECT_TRUE(UpgradeButtonsEnabled());
  EXPECT_EQ(Control(IDC_STATUS).text, L"");
  // Nothing is read back.
  EXPECT_TRUE(testing_support::EventsNamed("get_feature").empty() ||
              testing_support::EventsNamed("get_feature").back().thread == "ui");
}

// The mouse on hub 1 is plugged first, yet the one end report must go to the boot device's OTA
// path. It must be 65 bytes long and start with the expected prefix.
TEST_F(CheckButton, TakesTheFirstDeviceWithAnOtaInterfacePastAMouse) {
  sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(1)));
  auto boot = std::make_shared<sim::BootModeDevice>();
  const auto device = sim::MakeBootModeReceiver(sim::OwnHub(2), {.ota = boot});
  sim::PlugUsbDevice(device);
  Open();
  headless::ClickButton(window_, IDC_CHECK);
  headless::PumpUntilIdle();
  EXPECT_EQ(boot->EndReports(), 1);
  const auto writes = testing_support::EventsNamed("set_feature");
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().Text("path"),
            texts::Utf8(device.Interface(sim::InterfaceRole::ota).path));
  EXPECT_EQ(writes.back().Number("len"), 65);
  EXPECT_EQ(writes.back().Text("data").substr(0, 6), "048300");
}

// While busy is set, Check must send no feature report at all.
TEST_F(CheckButton, DoesNothingWhileBusy) {
  sim::PlugUsbDevice(sim::MakeBootModeReceiver(sim::OwnHub(1)));
  Open();
  UpgradeState.busy = 1;
  headless::ClickButton(window_, IDC_CHECK);
  headless::PumpUntilIdle();
  EXPECT_TRUE(testing_support::EventsNamed("set_feature").empty());
  UpgradeState.busy = 0;
}

}  // namespace

namespace {

// Two code-7 results are expected, so ClickAndFinish waits for both. The current path ends empty
// and the boot device receives nothing.
TEST_F(UpgradeFlow, BootDeviceGoneBeforeTheCheckScanFailsTwiceWithoutAnEndReport) {
  // The boot device shows up and leaves again at once: the Check scan finds no boot
  // device, and the end report has no open handle to go through.
  std::optional<sim::UsbDevice> bootDevice;
  auto receiver = sim::MakeRestartingReceiver(
      sim::OwnHub(5), {}, [this, &bootDevice](std::uint32_t event, const std::wstring& name) {
        // bootDevice is set only after MakeRestartingReceiver returns, so the callback checks it
        // before unplugging. At arrival, the boot device is unplugged before the broadcast reaches
        // the window.
        if (event == sim::kDeviceArrival && bootDevice) sim::UnplugUsbDevice(*bootDevice);
        const auto bytes = sim::DeviceInterfaceBroadcast(name);
        headless::DeliverDeviceChange(window_, event, std::span<const std::uint8_t>(bytes));
      });
  bootDevice = receiver.bootDevice;
  sim::PlugUsbDevice(receiver.receiver);
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE, 2);
  EXPECT_EQ(Control(IDC_STATUS).text, L"升级失败");
  EXPECT_TRUE(UpgradeState.currentDevicePath.empty());
  EXPECT_EQ(receiver.boot->ReportsReceived(), 0);
  EXPECT_EQ(SecondStageFailuresPosted(), 2u);
  EXPECT_TRUE(UpgradeButtonsEnabled());
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
}

}  // namespace

namespace {

// The receiver that restarts into boot mode beside another boot device: one an earlier
// upgrade left there, or one plugged in as it restarts. Image 278 goes to the restarted
// receiver or nowhere.
struct RestartCase {
  // Where the receiver and the other boot device sit, when the other appears, and what the restart
  // looks like. The bools and the delay are filled by position in the table below.
  const char* name;
  sim::UsbPlace receiver;
  sim::UsbPlace other;
  bool otherArrivesWithIt = false;  // else it is in boot mode before the upgrade
  bool present = true;              // else the receiver is alone
  // Whether the receiver in boot mode shows the same serial number it had before the restart.
  bool bootKeepsSerial = true;
  // How long after its arrival the restarted receiver's HID interfaces appear.
  std::uint32_t hidDelayMs = 0;
  // When false, the case expects two code-7 results and no transfer to the receiver.
  bool succeeds = true;
  bool composite = false;
};

class RestartedReceiver : public UpgradeFlow, public ::testing::WithParamInterface<RestartCase> {};

// The other boot device refuses its 3rd report, so any report reaching it would also show up as a
// fault. The test asserts it received none and that no feature write targets its OTA path.
TEST_P(RestartedReceiver, TakesItsSecondImageAndNoOtherDeviceAReport) {
  const RestartCase& c = GetParam();
  auto otherBoot =
      std::make_shared<sim::BootModeDevice>(sim::BootModeDeviceOptions{.refuseReport = 3});
  const auto other = sim::MakeBootModeReceiver(c.other, {.ota = otherBoot});
  bool otherPlugged = false;
  auto receiver = sim::MakeRestartingReceiver(
      c.receiver,
      {.hidDelayMs = c.hidDelayMs, .bootKeepsSerial = c.bootKeepsSerial, .composite = c.composite},
      [&, this](std::uint32_t event, const std::wstring& name) {
        // When the other device arrives with the receiver, it is plugged during the first arrival
        // broadcast, before that broadcast reaches the window, so both are present when the dialog
        // looks.
        if (event == sim::kDeviceArrival && c.present && c.otherArrivesWithIt && !otherPlugged) {
          sim::PlugUsbDevice(other);
          otherPlugged = true;
        }
        const auto bytes = sim::DeviceInterfaceBroadcast(name);
        headless::DeliverDeviceChange(window_, event, std::span<const std::uint8_t>(bytes));
      });
  // Otherwise, with present set, it is plugged before the receiver, as if left in boot mode by an
  // earlier upgrade.
  if (c.present && !c.otherArrivesWithIt) sim::PlugUsbDevice(other);
  sim::PlugUsbDevice(receiver.receiver);
  Open();
  // A failing case posts two results, so the helper waits for both.
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE, c.succeeds ? 1 : 2);

  EXPECT_EQ(otherBoot->ReportsReceived(), 0);
  for (const auto& write : testing_support::EventsNamed("set_feature")) {
    EXPECT_NE(write.Text("path"), texts::Utf8(other.Interface(sim::InterfaceRole::ota).path));
  }
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
  if (c.succeeds) {
    ExpectSucceeded(IDC_RECEIVER_8K_PROGRESS);
    EXPECT_TRUE(receiver.boot->TransferComplete()) << Joined(receiver.boot->Faults());
    EXPECT_EQ(receiver.boot->PassImage(1), EmbeddedImage(kImageReceiver8KModel3Second));
  } else {
    EXPECT_EQ(Control(IDC_STATUS).text, L"升级失败");
    EXPECT_EQ(receiver.boot->ReportsReceived(), 0);
    EXPECT_TRUE(UpgradeState.currentDevicePath.empty());
    // The end report has no open handle to go through.
    EXPECT_EQ(SecondStageFailuresPosted(), 2u);
  }
}

// Only one row is expected to fail for lack of a serial number: no serial kept, another device
// arriving, same hub. For late interfaces a delay of 6000 or 58000 ms still succeeds, while 59000
// ms fails.
INSTANTIATE_TEST_SUITE_P(
    Places, RestartedReceiver,
    ::testing::Values(
        RestartCase{"LeftInBootModeOnAnotherHub", {.hub = 2}, {.hub = 1}},
        RestartCase{"LeftInBootModeOnTheSameHub", {.hub = 1, .port = 2}, {.hub = 1, .port = 1}},
        RestartCase{"SerialNumbered",
                    {.hub = 1, .port = 2, .serial = L"R2"},
                    {.hub = 1, .port = 1, .serial = L"R1"}},
        RestartCase{"BootModeWithoutSerialAlone",
                    {.hub = 1, .port = 2, .serial = L"R2"},
                    {},
                    false,
                    false,
                    false},
        // Both arrive: only the place could tie one of them to the receiver.
        RestartCase{"BootModeWithoutSerialWhileAnotherArrives",
                    {.hub = 1, .port = 2, .serial = L"R2"},
                    {.hub = 1, .port = 1},
                    true,
                    true,
                    false,
                    0,
                    false},
        RestartCase{"SerialNumberedWhileAnotherArrives",
                    {.hub = 1, .port = 2, .serial = L"R2"},
                    {.hub = 1, .port = 1},
                    true},
        RestartCase{
            "OnTheSameHubWhileAnotherArrives", {.hub = 1, .port = 2}, {.hub = 1, .port = 1}, true},
        // A composite receiver's grouping id is its interfaces' prefix, which its boot mode
        // never shows: among several arrivals it is tied by its USB device's place.
        RestartCase{"CompositeWhileAnotherArrives",
                    {.hub = 1, .port = 2},
                    {.hub = 1, .port = 1},
                    true,
                    true,
                    true,
                    0,
                    true,
                    true},
        RestartCase{"SerialNumberedCompositeWhileAnotherArrives",
                    {.hub = 1, .port = 2, .serial = L"R2"},
                    {.hub = 1, .port = 1, .serial = L"R1"},
                    true,
                    true,
                    true,
                    0,
                    true,
                    true},
        RestartCase{"CompositeLeftInBootModeBeside",
                    {.hub = 1, .port = 2},
                    {.hub = 1, .port = 1},
                    false,
                    true,
                    true,
                    0,
                    true,
                    true},
        // Its HID interfaces come after its arrival, as when Windows first installs their
        // drivers on a busy machine: looked for until 60 s after the switch.
        RestartCase{"LateInterfaces",
                    {.hub = 1, .port = 2},
                    {.hub = 1, .port = 1},
                    false,
                    true,
                    true,
                    6000},
        RestartCase{"LateInterfacesNearTheBound",
                    {.hub = 1, .port = 2},
                    {.hub = 1, .port = 1},
                    false,
                    true,
                    true,
                    58000},
        RestartCase{"LateInterfacesPastTheBound",
                    {.hub = 1, .port = 2},
                    {.hub = 1, .port = 1},
                    false,
                    true,
                    true,
                    59000,
                    false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// A receiver that restarts into boot mode while a mouse and a boot device an earlier
// upgrade left behind are plugged in; both answer identity queries.
class BootModeStage : public UpgradeFlow {
 protected:
  // Plugs the other boot receiver (hub 1, port 1, with an identity interface), a mouse on hub 3
  // and the restarting receiver (hub 1, port 2). It sends arrivalBroadcasts broadcasts on restart,
  // then opens the dialog and runs the 8K upgrade to its result.
  void Start(int arrivalBroadcasts) {
    otherIdentity_ = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(2, 0xF0));
    other_ = sim::MakeBootModeReceiver({.hub = 1, .port = 1},
                                       {.ota = otherBoot_, .identity = otherIdentity_});
    sim::PlugUsbDevice(other_);
    mouse_ = sim::MakeMouse(sim::OwnHub(3));
    sim::PlugUsbDevice(mouse_);
    receiver_ = sim::MakeRestartingReceiver(
        {.hub = 1, .port = 2}, {.arrivalBroadcasts = arrivalBroadcasts},
        [this](std::uint32_t event, const std::wstring& name) {
          const auto bytes = sim::DeviceInterfaceBroadcast(name);
          headless::DeliverDeviceChange(window_, event, std::span<const std::uint8_t>(bytes));
        });
    sim::PlugUsbDevice(receiver_.receiver);
    Open();
    ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);
  }

  void ExpectSecondImageArrived() {
    ExpectSucceeded(IDC_RECEIVER_8K_PROGRESS);
    EXPECT_TRUE(receiver_.boot->TransferComplete()) << Joined(receiver_.boot->Faults());
    EXPECT_EQ(receiver_.boot->PassImage(1), EmbeddedImage(kImageReceiver8KModel3Second));
    EXPECT_EQ(otherBoot_->ReportsReceived(), 0);
  }

  // UTF-8 OTA paths of the receiver before and after its restart, in the form the transcript logs
  // them.
  std::string ReceiverOta() const {
    return texts::Utf8(receiver_.receiver.Interface(sim::InterfaceRole::ota).path);
  }
  std::string BootOta() const {
    return texts::Utf8(receiver_.bootDevice.Interface(sim::InterfaceRole::ota).path);
  }

  // It refuses its 3rd report, so a stray report to it is caught by its own fault check as well.
  std::shared_ptr<sim::BootModeDevice> otherBoot_ =
      std::make_shared<sim::BootModeDevice>(sim::BootModeDeviceOptions{.refuseReport = 3});
  std::shared_ptr<sim::IdentityDevice> otherIdentity_;
  sim::UsbDevice mouse_;
  sim::UsbDevice other_;
  sim::RestartingReceiver receiver_;
};

// Any HID report traffic in the transcript: feature writes, feature reads and output reports.
bool IsReport(const transcript::TranscriptEvent& e) {
  return e.ev == "set_feature" || e.ev == "get_feature" || e.ev == "set_output";
}

// Only worker-thread events are examined. The boot switch to the receiver must exist and must not
// be the worker's first event.
TEST_F(BootModeStage, TheSwitchFollowsTheResetsAnswerAndOnlyOneCheckScanReachesOtherDevices) {
  Start(1);
  ExpectSecondImageArrived();

  const auto events = transcript::TranscriptEvents();
  std::vector<transcript::TranscriptEvent> worker;
  for (const auto& e : events) {
    if (e.thread == "worker") worker.push_back(e);
  }
  const auto switchAt = std::find_if(worker.begin(), worker.end(), [this](const auto& e) {
    return IsBootSwitchTo(e, ReceiverOta());
  });
  ASSERT_NE(switchAt, worker.end());
  ASSERT_NE(switchAt, worker.begin());
  // Right before it: the reset's answer, read from the receiver, with nothing between.
  const auto& answer = *(switchAt - 1);
  EXPECT_EQ(answer.ev, "get_feature");
  EXPECT_EQ(answer.Text("path"), ReceiverOta());
  // The same timestamp shows that the switch followed the reset's answer with no time passing in
  // between.
  EXPECT_EQ(answer.t, switchAt->t);

  // From the switch on, the worker reports only to the restarted receiver, besides one
  // identity query to each device with an identity interface: one Check scan's.
  std::map<std::string, int> others;
  // Counts, per path, every report after the switch that did not go to the restarted receiver's
  // boot OTA interface.
  for (auto e = switchAt + 1; e != worker.end(); ++e) {
    if (IsReport(*e) && e->Text("path") != BootOta()) ++others[e->Text("path")];
  }
  const std::map<std::string, int> oneCheckScan = {
      {texts::Utf8(other_.Interface(sim::InterfaceRole::identity).path), 2},
      {texts::Utf8(mouse_.Interface(sim::InterfaceRole::identity).path), 2}};
  EXPECT_EQ(others, oneCheckScan);  // each query and its answer
  // Normal scans never ask a boot device.
  EXPECT_EQ(otherIdentity_->RequestsTaken(), 1);
}

// One enumeration speed for the wait after the boot switch, and whether the receiver comes back.
struct SlowLookCase {
  const char* name;
  std::uint32_t enumerationMs;  // what each snapshot of the present interfaces takes
  bool comesBack;
};

class SlowLook : public UpgradeFlow, public ::testing::WithParamInterface<SlowLookCase> {};

// However long each enumeration takes, the wait ends 60 s after the switch (at most one
// look later), and while it lasts nothing but a boot device's interface is opened: not
// the mouse beside the receiver, not another vendor's device.
TEST_P(SlowLook, EndsSixtySecondsAfterTheSwitchAndOpensOnlyBootDevices) {
  const auto& c = GetParam();
  sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(1)));
  sim::PlugUsbDevice(sim::MakeOtherDevice(sim::OwnHub(2), 0x046D, 0xC52B));
  sim::PlugUsbDevice(sim::MakeOtherDevice(sim::OwnHub(3), 0x093A, 0x2510));
  const auto receiver = PlugReceiverModel3(5, {.comesBack = c.comesBack});
  // Makes each snapshot of the present interfaces take enumerationMs, so the wait's looks are
  // slow.
  sim::SlowInterfaceSets(c.enumerationMs);
  Open();
  ClickAndFinish(IDC_RECEIVER_8K_UPGRADE);

  const auto events = transcript::TranscriptEvents();
  const std::string receiverOta =
      texts::Utf8(receiver.receiver.Interface(sim::InterfaceRole::ota).path);
  // Events from all threads are searched, since the post of the result is compared with the
  // switch.
  const auto switchAt = std::find_if(events.begin(), events.end(),
                                     [&](const auto& e) { return IsBootSwitchTo(e, receiverOta); });
  ASSERT_NE(switchAt, events.end());
  // The first result posted after the switch is the one that ended the wait.
  const auto result = std::find_if(switchAt, events.end(), [](const auto& e) {
    return e.ev == "post" && e.Text("msg") == "WM_OTA_RESULT";
  });
  ASSERT_NE(result, events.end());

  if (c.comesBack) {
    ExpectSucceeded(IDC_RECEIVER_8K_PROGRESS);
    EXPECT_TRUE(receiver.boot->TransferComplete()) << Joined(receiver.boot->Faults());
    return;
  }
  EXPECT_EQ(Control(IDC_STATUS).text, L"升级失败");
  // The result must come no earlier than the limit and at most one enumeration later. For example,
  // at 5000 ms per look it must fall between limit and limit + 5000 after the switch.
  EXPECT_GE(result->t, switchAt->t + kBootDeviceWaitLimitMs);
  EXPECT_LE(result->t, switchAt->t + kBootDeviceWaitLimitMs + c.enumerationMs);
  std::set<std::string> opened;
  // Collects every interface opened between the switch and the result. With no boot device ever
  // appearing, the set must stay empty.
  for (auto e = switchAt; e != result; ++e) {
    if (e->ev == "hid_open") opened.insert(e->Text("path"));
  }
  EXPECT_TRUE(opened.empty()) << "opened " << opened.size() << " interfaces, first "
                              << (opened.empty() ? "" : *opened.begin());
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowLook,
                         ::testing::Values(SlowLookCase{"InstantNeverBack", 0, false},
                                           SlowLookCase{"SlowNeverBack", 700, false},
                                           SlowLookCase{"VerySlowNeverBack", 5000, false},
                                           SlowLookCase{"SlowComesBack", 700, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Nothing announces the boot device: the stage finds it by looking.
TEST_F(BootModeStage, SucceedsWhenTheArrivalBroadcastNeverComes) {
  // With no arrival broadcast, the stage must still find the boot device, complete the second
  // image and clear awaitingBootDevice, while asking the other identity interface only once.
  Start(0);
  ExpectSecondImageArrived();
  EXPECT_EQ(otherIdentity_->RequestsTaken(), 1);
  EXPECT_EQ(UpgradeState.awaitingBootDevice.Load(), 0u);
}

}  // namespace
