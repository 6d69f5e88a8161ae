// The three upgrade buttons over the simulated bus, up to the worker's result.
#include "update/upgrade_start.h"

#include <gtest/gtest.h>

#include "discovery/device_table.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"
#include "sim/bus/device_reach.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "sim/devices/output_report_device.h"
#include "sim/machine/resources_sim.h"
#include "support/embedded_image.h"
#include "support/recording_view.h"
#include "support/sim_machine.h"
#include "update/firmware_catalogue.h"
#include "update/ota_messages.h"
#include "update/ota_reports.h"

namespace {

const std::wstring kStandInText = L"此版本内置的是测试固件，不能用于升级真实设备";

using headless::PostedMessage;
using testing_support::EmbeddedImage;
using testing_support::EventsNamed;
using testing_support::RecordingView;

// Each test starts from an empty device table, reset simulated resources and devices that are not
// treated as real. It also records the worker count, so checks about started workers see only this
// test's workers.
class UpgradeStart : public testing_support::SimMachine {
 protected:
  // The base SetUp runs first, so the simulated machine exists before the table, the wanted ids
  // and the resource state are reset on top of it.
  void SetUp() override {
    SimMachine::SetUp();
    DeviceTable = DeviceTableRecord{};
    SetWantedIds(0x093A, 0x622C, 0x522C);
    sim::ResetResources();
    sim::PretendDevicesAreReal(false);
    // WorkersStartedHere subtracts this snapshot, so a test that expects no worker still passes
    // when earlier tests in the same process started some.
    workersBefore_ = sim::WorkersStarted();
  }
  // Clears the pretend-real switch and any forced resource failures before the base teardown, so
  // neither carries into the next test.
  void TearDown() override {
    sim::PretendDevicesAreReal(false);
    sim::ResetResources();
    DeviceTable = DeviceTableRecord{};
    SimMachine::TearDown();
  }

  // The handles a test keeps after plugging one device: its USB description for paths and open
  // counts, and the simulated endpoints whose received image and faults are checked afterwards.
  struct Plugged {
    sim::UsbDevice usb;
    std::shared_ptr<sim::OtaDevice> ota;
    std::shared_ptr<sim::OutputReportDevice> output;  // a receiver of model 2's
  };

  // Builds a mouse on its own hub at `port` whose identity answer carries `model` and
  // `sensorByte`. The mouse start reads that answer to choose the image or refuse, and `output` is
  // left null.
  Plugged PlugMouse(int port, std::uint8_t model, std::uint8_t sensorByte) {
    auto ota = std::make_shared<sim::OtaDevice>();
    auto usb = sim::MakeMouse(
        sim::OwnHub(port),
        {.ota = ota,
         .identity = std::make_shared<sim::IdentityDevice>(
             sim::IdentityDeviceOptions{.answer = sim::MouseIdentityAnswer(model, sensorByte)})});
    sim::PlugUsbDevice(usb);
    return {usb, ota};
  }

  // Receiver model 1: class 1; model 2: class 2 with 0xFA; model 3: class 2 with 0xF0.
  Plugged PlugReceiver(int port, std::uint8_t model) {
    auto ota = std::make_shared<sim::OtaDevice>();
    const auto answer = model == 1   ? sim::ReceiverIdentityAnswer(1, 0)
                        : model == 2 ? sim::ReceiverIdentityAnswer(2, 0xFA)
                                     : sim::ReceiverIdentityAnswer(2, 0xF0);
    // Only model 2 gets an output-report endpoint. The 8K upgrade of that model sends its second
    // image there, and the other models keep a null `output`.
    auto output = model == 2 ? std::make_shared<sim::OutputReportDevice>() : nullptr;
    auto usb =
        sim::MakeReceiver(sim::OwnHub(port), {.ota = ota,
                                              .identity = std::make_shared<sim::IdentityDevice>(
                                                  sim::IdentityDeviceOptions{.answer = answer}),
                                              .output = output});
    sim::PlugUsbDevice(usb);
    return {usb, ota, output};
  }

  // Opens for reading or writing reports; the scan's own query opens do neither.
  std::size_t DeviceOpens(const sim::UsbDevice& usb) {
    // The transcript stores paths as UTF-8 text, so the OTA interface path is converted before
    // comparing.
    const auto path = texts::Utf8(usb.Interface(sim::InterfaceRole::ota).path);
    std::size_t opens = 0;
    for (const auto& e : EventsNamed("hid_open")) {
      // The bool adds 0 or 1, so only opens made with read or write access are counted.
      opens +=
          e.Text("path") == path && (e.Text("access") == "read" || e.Text("access") == "write");
    }
    return opens;
  }

  // Workers are joined before draining, so the returned list holds everything the worker posted,
  // ending with its result message.
  std::vector<PostedMessage> Finish() {
    sim::JoinWorkers();
    return DrainPosted();
  }

  std::size_t WorkersStartedHere() const { return sim::WorkersStarted() - workersBefore_; }

  RecordingView view_;
  std::size_t workersBefore_ = 0;
};

// A model 2 mouse with sensor byte 0xF0 is traced from the click to the device. The start selects
// the 101704-byte image at a 40 ms packet pause and sets busy. The worker then posts success, and
// the device ends up holding the exact embedded image.
TEST_F(UpgradeStart, MouseEndToEnd) {
  const auto mouse = PlugMouse(1, 2, 0xF0);
  StartMouseUpgrade(view_);
  EXPECT_EQ(view_.statusText, L"T81-3395鼠标开始升级");
  // Only one change (disable) is recorded. A successful start leaves the button disabled, while
  // every refusal below records a disable followed by a re-enable.
  EXPECT_EQ(view_.buttonChanges, std::vector<bool>{false});
  EXPECT_EQ(UpgradeState.UpgradeTarget, kTargetMouse);
  EXPECT_EQ(UpgradeState.packetDelayMs, 40);
  EXPECT_EQ(UpgradeState.imageSize, 101704u);
  EXPECT_EQ(UpgradeState.busy.Load(), 1u);
  const auto posted = Finish();
  ASSERT_FALSE(posted.empty());
  // The worker's final message is WM_OTA_RESULT with wParam 1 and lParam 0.
  EXPECT_EQ(posted.back(), (PostedMessage{dialog_.Window(), WM_OTA_RESULT, 1, 0}));
  const auto image = LoadFirmwareImage(kImageMouseT81Sensor3395);
  ASSERT_TRUE(image);
  // The device's received bytes are compared with the embedded image as a whole, not just by size.
  EXPECT_EQ(mouse.ota->Image(), std::vector<std::uint8_t>(image->data, image->data + image->size));
  EXPECT_TRUE(mouse.ota->UpgradeComplete()) << testing_support::Joined(mouse.ota->Faults());
}

// `startText` null means the status text must stay as it was. `imageSize` 0 marks a refused case,
// whose single box text is `refusal`.
struct MouseCase {
  const char* name;
  std::uint8_t model;
  std::uint8_t sensorByte;
  const wchar_t* startText;  // null: unchanged
  std::uint32_t imageSize;   // 0: refused
  const wchar_t* refusal;
};

class MouseStartChoice : public UpgradeStart, public ::testing::WithParamInterface<MouseCase> {};

// An accepted case must show its start text, select the listed size, finish with wParam 1 and show
// no box. A refused case must show exactly one box, toggle the button off and on, clear busy,
// leave both handles invalid and start no worker.
TEST_P(MouseStartChoice, PicksTheImageOrRefuses) {
  const auto& c = GetParam();
  const auto mouse = PlugMouse(1, c.model, c.sensorByte);
  // A marker status text lets refused cases prove the start never wrote the status.
  view_.SetStatusText(L"before");
  StartMouseUpgrade(view_);
  EXPECT_EQ(view_.statusText, c.startText ? c.startText : L"before");
  if (c.imageSize != 0) {
    EXPECT_EQ(UpgradeState.imageSize, c.imageSize);
    EXPECT_EQ(Finish().back().wParam, 1u);
    EXPECT_TRUE(headless::MessageBoxesShown().empty());
    return;
  }
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{c.refusal});
  EXPECT_EQ(view_.buttonChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
  EXPECT_EQ(UpgradeState.readHandle, hid::kInvalidHandle);
  EXPECT_EQ(UpgradeState.writeHandle, hid::kInvalidHandle);
  EXPECT_EQ(WorkersStartedHere(), 0u);
}

// Models 2 and 3 with sensor byte 0xF0 or 0xF1 each select their own image. A sensor byte of 0x00
// selects the same image as 0xF0. Any other sensor byte under models 2 and 3 gets the not-found
// box, and models 1 and 5 get the unsupported-mouse box.
INSTANTIATE_TEST_SUITE_P(
    Cases, MouseStartChoice,
    ::testing::Values(MouseCase{"T81Sensor3395", 2, 0xF0, L"T81-3395鼠标开始升级", 101704, nullptr},
                      MouseCase{"T81Sensor3950", 2, 0xF1, L"T81-3950鼠标开始升级", 103484, nullptr},
                      MouseCase{"T82Sensor3395", 3, 0xF0, L"T82-3395鼠标开始升级", 101708, nullptr},
                      MouseCase{"T82Sensor3950", 3, 0xF1, L"T82-3950鼠标开始升级", 103484, nullptr},
                      MouseCase{"SensorByteZeroIs3395", 2, 0x00, L"T81-3395鼠标开始升级", 101704,
                                nullptr},
                      MouseCase{"T81OtherSensor", 2, 0xF3, nullptr, 0, L"没有找到资源 "},
                      MouseCase{"T82OtherSensor", 3, 0xF2, nullptr, 0, L"没有找到资源 "},
                      MouseCase{"Model1", 1, 0xF0, nullptr, 0, L"不支持此鼠标升级 "},
                      MouseCase{"Model5", 5, 0xF1, nullptr, 0, L"不支持此鼠标升级 "}),
    [](const auto& p) { return std::string(p.param.name); });

// `start` is the button's entry function. Mice are plugged first, then `receivers`, each on the
// next port.
struct CountCase {
  const char* name;
  void (*start)(UpgradeView&);
  std::vector<int> receivers;  // receiver models plugged besides `mice` mice
  int mice;
  const wchar_t* text;
};

class StartDeviceCount : public UpgradeStart, public ::testing::WithParamInterface<CountCase> {};

// Each button needs exactly one device of its own class. Zero or two such devices give that
// class's box, and the status is left untouched. The button is disabled then re-enabled, busy
// stays 0, no handle is left open and no worker starts.
TEST_P(StartDeviceCount, RefusesAnythingButOne) {
  const auto& c = GetParam();
  int port = 1;
  // Ports count up from 1, so every device sits on its own hub.
  for (int i = 0; i < c.mice; ++i) PlugMouse(port++, 2, 0xF0);
  for (const int model : c.receivers) PlugReceiver(port++, static_cast<std::uint8_t>(model));
  view_.SetStatusText(L"before");
  c.start(view_);
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{c.text});
  EXPECT_EQ(view_.statusText, L"before");
  EXPECT_EQ(view_.buttonChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
  EXPECT_EQ(sim::OpenHandleCount(), 0u);
  EXPECT_EQ(WorkersStartedHere(), 0u);
}

// No1K plugs an 8K model 2, an 8K model 3 and a mouse, and none of them counts as 1K. No8K plugs a
// model 1 and a mouse. Two8K pairs models 2 and 3, showing that both count as 8K.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartDeviceCount,
    ::testing::Values(
        CountCase{"NoMouse", StartMouseUpgrade, {1, 2}, 0, L"请插入鼠标"},
        CountCase{
            "TwoMice", StartMouseUpgrade, {}, 2, L"插入的鼠标超过2个，请拔出暂时不要升级的鼠标"},
        CountCase{"No1K", StartReceiver1KUpgrade, {2, 3}, 1, L"请插入1K接收器"},
        CountCase{"Two1K",
                  StartReceiver1KUpgrade,
                  {1, 1},
                  0,
                  L"插入的1K接收器超过2个，请拔出暂时不要升级的接收器"},
        CountCase{"No8K", StartReceiver8KUpgrade, {1}, 1, L"请插入8K接收器"},
        CountCase{"Two8K",
                  StartReceiver8KUpgrade,
                  {2, 3},
                  0,
                  L"插入的8K接收器超过2个，请拔出暂时不要升级的接收器"}),
    [](const auto& p) { return std::string(p.param.name); });

// With busy already set, none of the three buttons touches anything: the button is not changed,
// nothing is opened and no scan fills the device table. This shows the busy check comes before the
// scan.
TEST_F(UpgradeStart, ClickWhileBusyDoesNothing) {
  PlugMouse(1, 2, 0xF0);
  UpgradeState.busy = 1;
  for (auto start : {StartMouseUpgrade, StartReceiver1KUpgrade, StartReceiver8KUpgrade}) {
    start(view_);
  }
  EXPECT_TRUE(view_.buttonChanges.empty());
  EXPECT_TRUE(EventsNamed("hid_open").empty());
  EXPECT_EQ(DeviceTable.deviceCount, 0);
}

// With a 1K and an 8K receiver plugged, each button upgrades only its own class. The 1K start
// selects the 71836-byte image at 50 ms, and the 8K receiver never sees an init command.
TEST_F(UpgradeStart, EachReceiverButtonFindsItsOwn) {
  const auto oneK = PlugReceiver(1, 1);
  const auto eightK = PlugReceiver(2, 2);
  StartReceiver1KUpgrade(view_);
  EXPECT_EQ(view_.statusText, L"1K接收器开始升级");
  EXPECT_EQ(UpgradeState.UpgradeTarget, kTargetReceiver1K);
  EXPECT_EQ(UpgradeState.imageSize, 71836u);
  EXPECT_EQ(UpgradeState.packetDelayMs, 50);
  EXPECT_EQ(Finish().back().wParam, 1u);
  EXPECT_TRUE(oneK.ota->UpgradeComplete());
  // The 1K worker never sent an init to the 8K receiver's OTA interface, so the 8K upgrade below
  // starts from a device untouched by the first run.
  EXPECT_EQ(eightK.ota->CommandsReceived(CMD_FW_OTA_INIT_NEW), 0);

  // A finished worker leaves busy at 1 (the worker tests show this), so the test clears it by hand
  // before the second click.
  UpgradeState.busy = 0;
  StartReceiver8KUpgrade(view_);
  EXPECT_EQ(view_.statusText, L"8K接收器开始升级");
  EXPECT_EQ(UpgradeState.UpgradeTarget, kTargetReceiver8KOutput);
  EXPECT_EQ(UpgradeState.imageSize, 63576u);
  // For model 2 the upgrade path is the receiver's output interface, not its OTA interface.
  EXPECT_EQ(UpgradeState.currentDevicePath, eightK.usb.Interface(sim::InterfaceRole::output).path);
  EXPECT_EQ(Finish().back().wParam, 1u);
  EXPECT_TRUE(eightK.ota->UpgradeComplete());
  // The worker sends the second image before its result.
  EXPECT_EQ(eightK.output->Image(), EmbeddedImage(kImageReceiver8KModel2Second));
}

// An 8K receiver of model 3 selects the boot-mode target and the 64016-byte image.
TEST_F(UpgradeStart, Receiver8KModel3TakesImage250AndTarget4) {
  PlugReceiver(1, 3);
  StartReceiver8KUpgrade(view_);
  EXPECT_EQ(UpgradeState.UpgradeTarget, kTargetReceiver8KBootMode);
  EXPECT_EQ(UpgradeState.imageSize, 64016u);
}

// The first mouse refuses the identity request, yet it is still counted. Together with a normal
// mouse, the count is two and the start refuses.
TEST_F(UpgradeStart, MouseButtonCountsAnyKindWithTheMouseProductId) {
  // A mouse whose identity is not understood is still a mouse to count.
  auto usb =
      sim::MakeMouse(sim::OwnHub(1), {.identity = std::make_shared<sim::IdentityDevice>(
                                          sim::IdentityDeviceOptions{.refuseRequest = true})});
  sim::PlugUsbDevice(usb);
  PlugMouse(2, 2, 0xF0);
  StartMouseUpgrade(view_);
  EXPECT_EQ(headless::MessageBoxesShown(),
            std::vector<std::wstring>{L"插入的鼠标超过2个，请拔出暂时不要升级的鼠标"});
}

// Even though two 8K receivers make the start refuse, the scan has already stored the first
// receiver's output path in slot 0, and currentDevicePath is copied from that slot.
TEST_F(UpgradeStart, Two8KReceiversLeaveTheLowerSlotsOutputPath) {
  const auto first = PlugReceiver(1, 2);
  PlugReceiver(2, 3);
  StartReceiver8KUpgrade(view_);
  EXPECT_EQ(DeviceTable.records[0].outputPath,
            first.usb.Interface(sim::InterfaceRole::output).path);
  EXPECT_EQ(UpgradeState.currentDevicePath, DeviceTable.records[0].outputPath);
}

// `receiverModel` 0 plugs a model 2 mouse with sensor byte 0xF0. `imageId` is the resource made to
// fail, `box` is the box text shown, and `failureText` is the status set after the box.
struct LoadFailureCase {
  const char* name;
  void (*start)(UpgradeView&);
  int receiverModel;  // 0: a T81-3395 mouse
  std::uint16_t imageId;
  os::ResourceLookup failure;
  const wchar_t* box;
  const wchar_t* failureText;
};

class StartLoadFailures : public UpgradeStart,
                          public ::testing::WithParamInterface<LoadFailureCase> {};

// A firmware lookup that fails at any stage shows its box and then the class's failure text. It
// re-enables the button, leaves no handle open, clears busy and starts no worker.
TEST_P(StartLoadFailures, ShowTheBoxThenTheClassFailureText) {
  const auto& c = GetParam();
  if (c.receiverModel == 0) {
    PlugMouse(1, 2, 0xF0);
  } else {
    PlugReceiver(1, static_cast<std::uint8_t>(c.receiverModel));
  }
  // Only this image id's lookup fails, and it fails at the given stage.
  sim::FailResource(c.imageId, c.failure);
  c.start(view_);
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{c.box});
  EXPECT_EQ(view_.statusText, c.failureText);
  EXPECT_EQ(view_.buttonChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(UpgradeState.readHandle, hid::kInvalidHandle);
  EXPECT_EQ(UpgradeState.writeHandle, hid::kInvalidHandle);
  EXPECT_EQ(sim::OpenHandleCount(), 0u);
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
  EXPECT_EQ(WorkersStartedHere(), 0u);
}

// Each id is the image its device would select: 283 for this mouse, 276 for 1K, 255 for 8K model 2
// and 250 for 8K model 3. The three failure stages produce three different box texts.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartLoadFailures,
    ::testing::Values(
        LoadFailureCase{"MouseNotFound", StartMouseUpgrade, 0, 283, os::ResourceLookup::notFound,
                        L"没有找到资源 ", L"鼠标升级失败"},
        LoadFailureCase{"MouseNotLoaded", StartMouseUpgrade, 0, 283, os::ResourceLookup::notLoaded,
                        L"加载资源失败 ", L"鼠标升级失败"},
        LoadFailureCase{"Receiver1KNotLocked", StartReceiver1KUpgrade, 1, 276,
                        os::ResourceLookup::notLocked, L"不能加载内存 ", L"1K接收器升级失败"},
        LoadFailureCase{"Receiver8KModel2NotFound", StartReceiver8KUpgrade, 2, 255,
                        os::ResourceLookup::notFound, L"没有找到资源 ", L"8K接收器升级失败"},
        LoadFailureCase{"Receiver8KModel3NotLoaded", StartReceiver8KUpgrade, 3, 250,
                        os::ResourceLookup::notLoaded, L"加载资源失败 ", L"8K接收器升级失败"}),
    [](const auto& p) { return std::string(p.param.name); });

struct GuardCase {
  const char* name;
  void (*start)(UpgradeView&);
  int receiverModel;
  const wchar_t* failureText;
};

class StandInGuard : public UpgradeStart, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(StandInGuard, RefusesEveryClassBeforeOpeningAnything) {
  const auto& c = GetParam();
  const auto device = c.receiverModel == 0
                          ? PlugMouse(1, 2, 0xF0)
                          : PlugReceiver(1, static_cast<std::uint8_t>(c.receiverModel));
  // This is switched on after plugging, so the plugged device is the one reported as real.
  sim::PretendDevicesAreReal(true);
  ASSERT_TRUE(kStandInFirmwareEmbedded);
  c.start(view_);
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{kStandInText});
  EXPECT_EQ(view_.statusText, c.failureText);
  EXPECT_EQ(DeviceOpens(device.usb), 0u);
  EXPECT_EQ(view_.buttonChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(WorkersStartedHere(), 0u);
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, StandInGuard,
    ::testing::Values(GuardCase{"Mouse", StartMouseUpgrade, 0, L"鼠标升级失败"},
                      GuardCase{"Receiver1K", StartReceiver1KUpgrade, 1, L"1K接收器升级失败"},
                      GuardCase{"Receiver8KModel2", StartReceiver8KUpgrade, 2, L"8K接收器升级失败"},
                      GuardCase{"Receiver8KModel3", StartReceiver8KUpgrade, 3,
                                L"8K接收器升级失败"}),
    [](const auto& p) { return std::string(p.param.name); });

// The guard asks about the device chosen: a real one beside it changes nothing.
TEST_F(UpgradeStart, StandInGuardRefusesOnlyTheRealDevice) {
  ASSERT_TRUE(kStandInFirmwareEmbedded);
  const auto mouse = PlugMouse(1, 2, 0xF0);
  const auto receiver = PlugReceiver(2, 1);
  // Only the mouse's OTA path is reported as real, and the receiver stays simulated.
  sim::PretendDeviceIsReal(mouse.usb.Interface(sim::InterfaceRole::ota).path);

  StartReceiver1KUpgrade(view_);
  // The two opens are the read handle and the write handle of the receiver's upgrade. The real
  // mouse beside it does not stop the 1K upgrade.
  EXPECT_EQ(DeviceOpens(receiver.usb), 2u);
  ASSERT_EQ(Finish().back().wParam, 1u);
  EXPECT_TRUE(receiver.ota->UpgradeComplete()) << testing_support::Joined(receiver.ota->Faults());
  EXPECT_TRUE(headless::MessageBoxesShown().empty());

  // The worker left busy set, so it is cleared before the mouse click can start anything.
  UpgradeState.busy = 0;
  StartMouseUpgrade(view_);
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{kStandInText});
  EXPECT_EQ(view_.statusText, L"鼠标升级失败");
  EXPECT_EQ(DeviceOpens(mouse.usb), 0u);
}

// The start text is shown before the open fails. The open failure then sets the failure text
// directly, with no box, and the state returns to idle with no handles and no worker.
TEST_F(UpgradeStart, DeviceThatCannotBeOpenedFailsAtOnce) {
  auto mouse = PlugMouse(1, 2, 0xF0);
  sim::SetInterfaceFaults(mouse.usb.Interface(sim::InterfaceRole::ota).path, {.failOpen = true});
  StartMouseUpgrade(view_);
  // `statusTexts` records every status written, in order, so it shows both the start text and the
  // failure text that followed it.
  EXPECT_EQ(view_.statusTexts,
            (std::vector<std::wstring>{L"T81-3395鼠标开始升级", L"鼠标升级失败"}));
  EXPECT_TRUE(headless::MessageBoxesShown().empty());
  EXPECT_EQ(view_.buttonChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(WorkersStartedHere(), 0u);
  EXPECT_EQ(sim::OpenHandleCount(), 0u);
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
}

// The next thread start is made to fail after the handles are open. The start must set the failure
// text, clear busy, close the pair and re-enable the button.
TEST_F(UpgradeStart, WorkerThatCannotStartReturnsToIdle) {
  PlugReceiver(1, 1);
  sim::FailThreadStarts(1);
  StartReceiver1KUpgrade(view_);
  EXPECT_EQ(view_.statusText, L"1K接收器升级失败");
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
  EXPECT_EQ(UpgradeState.readHandle, hid::kInvalidHandle);
  EXPECT_EQ(sim::OpenHandleCount(), 0u);
  EXPECT_EQ(view_.buttonChanges, (std::vector<bool>{false, true}));
}

// Two handles are opened outside the upgrade and stored in UpgradeState as if an earlier upgrade
// had left them. Only the new pair remains open afterwards, so the start closes the old pair
// before opening its own.
TEST_F(UpgradeStart, HandlesOfAnEarlierUpgradeAreClosedFirst) {
  const auto mouse = PlugMouse(1, 2, 0xF0);
  const auto& path = mouse.usb.Interface(sim::InterfaceRole::ota).path;
  UpgradeState.readHandle = hid::Open(path, hid::Access::read);
  UpgradeState.writeHandle = hid::Open(path, hid::Access::write);
  StartMouseUpgrade(view_);
  Finish();
  EXPECT_EQ(sim::OpenHandleCount(), 2u);  // only the pair of this upgrade
}

}  // namespace
