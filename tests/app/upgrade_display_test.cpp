// WM_OTA_PROGRESS and WM_OTA_RESULT: the bar of the target, the result text, the handle
// pair, the buttons and the catch-up scan.
#include <gtest/gtest.h>

#include <string>

#include "main_dialog_fixture.h"
#include "platform/headless/dialog_driver.h"
#include "sim/bus/usb_device.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "update/ota_messages.h"

namespace {

using app_testing::MainDialogTest;

// Used as the bar of cases where no bar should move; the three bar IDs are expected never to equal
// it, so each bar is then checked against its defaults, range 0 to 100 and position 0.
constexpr int kNoBar = 0;

// One row of the progress table: the target put into UpgradeTarget, the WM_OTA_PROGRESS messages
// sent in order, and the one bar expected to end at rangeHigh and position.
struct ProgressCase {
  const char* name;
  std::uint8_t target;
  // Each pair is (kind, value). As the rows use it, kind 0 sets the bar's upper range and kind 1
  // its position: Mouse sends {0, 96} then {1, 4} and expects range 96, position 4. Kinds 2 and 3
  // are expected to touch no bar.
  std::vector<std::pair<ui::WParam, ui::LParam>> messages;
  int bar;
  int rangeHigh;
  int position;
};

class Progress : public MainDialogTest, public ::testing::WithParamInterface<ProgressCase> {};

// Every message must be answered with 1, even one the dialog ignores. Afterwards the bar named by
// the case holds its values and the other two still show what Open left them.
TEST_P(Progress, MovesTheBarOfTheTargetOnly) {
  const auto& c = GetParam();
  Open();
  // Set by hand instead of through a button, so no worker runs and only the message handling is
  // exercised.
  UpgradeState.UpgradeTarget = c.target;
  for (const auto& [kind, value] : c.messages) {
    EXPECT_EQ(Send(WM_OTA_PROGRESS, kind, value), 1);
  }
  for (const int bar : {IDC_MOUSE_PROGRESS, IDC_RECEIVER_1K_PROGRESS, IDC_RECEIVER_8K_PROGRESS}) {
    SCOPED_TRACE(bar);
    const auto control = Control(bar);
    EXPECT_EQ(control.rangeLow, 0);
    // A bar no message reached keeps the upper range of 100 it had after Open.
    EXPECT_EQ(control.rangeHigh, bar == c.bar ? c.rangeHigh : 100);
    EXPECT_EQ(control.position, bar == c.bar ? c.position : 0);
  }
}

// The rows map targets to bars: 1 to the mouse bar, 2 to the 1K bar, 3 and 4 to the 8K bar, while
// 0 and 5 move none. The range keeps only its low 16 bits: 65536 + 120 gives 120, and 65536 gives
// 0, after which position 60 reads back as 0. Position 200 against range 96 reads back as 96. A
// position with no range sent first lands on the default range of 100.
INSTANTIATE_TEST_SUITE_P(
    Table, Progress,
    ::testing::Values(
        ProgressCase{"Mouse", 1, {{0, 96}, {1, 4}}, IDC_MOUSE_PROGRESS, 96, 4},
        ProgressCase{"Receiver1K", 2, {{0, 156}, {1, 90}}, IDC_RECEIVER_1K_PROGRESS, 156, 90},
        ProgressCase{
            "Receiver8KModel2", 3, {{0, 150}, {1, 150}}, IDC_RECEIVER_8K_PROGRESS, 150, 150},
        ProgressCase{"Receiver8KModel3", 4, {{0, 96}, {1, 10}}, IDC_RECEIVER_8K_PROGRESS, 96, 10},
        ProgressCase{"NoUpgradeYet", 0, {{0, 96}, {1, 4}}, kNoBar, 0, 0},
        ProgressCase{"UnknownTarget", 5, {{0, 96}, {1, 4}}, kNoBar, 0, 0},
        ProgressCase{
            "RangeCutTo16Bits", 1, {{0, 65536 + 120}, {1, 60}}, IDC_MOUSE_PROGRESS, 120, 60},
        ProgressCase{"RangeOf65536IsEmpty", 1, {{0, 65536}, {1, 60}}, IDC_MOUSE_PROGRESS, 0, 0},
        ProgressCase{"PositionPastTheRangeShowsFull",
                     2,
                     {{0, 96}, {1, 200}},
                     IDC_RECEIVER_1K_PROGRESS,
                     96,
                     96},
        ProgressCase{"PositionBeforeAnyRange", 1, {{1, 40}}, IDC_MOUSE_PROGRESS, 100, 40},
        ProgressCase{"KindTwoChangesNothing", 1, {{2, 96}, {3, 4}}, kNoBar, 0, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Fixture whose tests send WM_OTA_RESULT to a dialog put by hand into the state a started upgrade
// leaves.
class Results : public MainDialogTest {
 protected:
  // What the upgrade start leaves: a running upgrade with its pair open, buttons disabled.
  void StartedUpgrade(std::uint8_t target) {
    // The OTA device is plugged before both opens, so the pair gets real simulated handles. The
    // result handler either keeps them or closes them, and OpenHandleCount counts these two.
    PlugOtaDevice();
    UpgradeState.readHandle = hid::Open(kOtaPath, hid::Access::read);
    UpgradeState.writeHandle = hid::Open(kOtaPath, hid::Access::write);
    UpgradeState.UpgradeTarget = target;
    // A result with outcome 0 or 1 is expected to bring this back to 0. Other outcomes leave it at
    // 1.
    UpgradeState.busy = 1;
    // The buttons are disabled and a start text is set, so each test can see whether a result
    // re-enables the buttons and replaces the text.
    main_->EnableUpgradeButtons(false);
    main_->SetStatusText(L"8K接收器开始升级");
  }
};

// outcome travels as the WParam (1 success, 0 failure) and code as the LParam. In this table
// handlesOpen is true for the successes and false for the failures.
struct ResultCase {
  const char* name;
  std::uint8_t target;
  ui::WParam outcome;
  ui::LParam code;
  const wchar_t* text;
  bool handlesOpen;
};

class ResultTable : public Results, public ::testing::WithParamInterface<ResultCase> {};

// Whatever the row, the result must clear busy, enable the upgrade buttons and leave UpgradeTarget
// as it was. Only the text and the fate of the handle pair differ.
TEST_P(ResultTable, EndsTheUpgradeWithItsText) {
  const auto& c = GetParam();
  Open();
  StartedUpgrade(c.target);
  EXPECT_EQ(Send(WM_OTA_RESULT, c.outcome, c.code), 1);
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
  EXPECT_EQ(Control(IDC_STATUS).text, c.text);
  EXPECT_EQ(UpgradeState.readHandle != hid::kInvalidHandle, c.handlesOpen);
  EXPECT_EQ(UpgradeState.writeHandle != hid::kInvalidHandle, c.handlesOpen);
  // Counting the simulator's open handles shows that a failure really closed both handles, not
  // just that the fields were reset.
  EXPECT_EQ(sim::OpenHandleCount(), c.handlesOpen ? 2u : 0u);
  EXPECT_TRUE(UpgradeButtonsEnabled());
  EXPECT_EQ(UpgradeState.UpgradeTarget, c.target);
}

// The seven mouse failure codes all give the same generic failure text. Target 3 failing with
// kResultOutputReportStage gets the 8K-specific text, while target 4 failing with code 7 gets the
// generic one.
std::vector<ResultCase> ResultCases() {
  std::vector<ResultCase> cases;
  static const char* const kFailures[] = {"Code1", "Code2", "Code3", "Code4",
                                          "Code5", "Code6", "Code7"};
  // kFailures[code - 1] names each row, so code 1 becomes "Code1" and code 7 "Code7".
  for (int code = 1; code <= 7; ++code) {
    cases.push_back({kFailures[code - 1], kTargetMouse, 0, code, L"升级失败", false});
  }
  cases.push_back({"SuccessMouse", kTargetMouse, 1, 0, L"升级成功", true});
  cases.push_back({"SuccessReceiver1K", kTargetReceiver1K, 1, 0, L"升级成功", true});
  // Target 3's success comes once the worker has sent its second image too.
  cases.push_back({"SuccessReceiver8KModel2", kTargetReceiver8KOutput, 1, 0, L"升级成功", true});
  cases.push_back({"FailureOf8KModel2SecondImage", kTargetReceiver8KOutput, 0,
                   kResultOutputReportStage, L"8K接收器升级失败", false});
  cases.push_back({"SuccessReceiver8KModel3", kTargetReceiver8KBootMode, 1, 0, L"升级成功", true});
  cases.push_back({"FailureOf8KModel3", kTargetReceiver8KBootMode, 0, 7, L"升级失败", false});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ResultTable, ::testing::ValuesIn(ResultCases()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Outcomes 2, 3 and 0xFFFF are answered with 1 but change nothing. Busy stays 1, the status text
// stays the start text, the buttons stay disabled and both handles stay open.
TEST_F(Results, AnOutcomeOtherThanZeroOrOneChangesNothing) {
  Open();
  StartedUpgrade(kTargetMouse);
  // The flag is set so the test also shows that an unhandled outcome does not run the catch-up
  // scan or clear the flag.
  UpgradeState.deviceListChanged = 1;
  for (const ui::WParam outcome : {2u, 3u, 0xFFFFu}) EXPECT_EQ(Send(WM_OTA_RESULT, outcome, 0), 1);
  EXPECT_EQ(UpgradeState.busy.Load(), 1u);
  EXPECT_EQ(UpgradeState.deviceListChanged.Load(), 1u);
  EXPECT_EQ(Control(IDC_STATUS).text, L"8K接收器开始升级");
  EXPECT_FALSE(Control(IDC_MOUSE_UPGRADE).enabled);
  EXPECT_EQ(sim::OpenHandleCount(), 2u);
}

// An identity interface that notes whether the upgrade buttons were enabled when asked.
class ButtonWitness : public sim::IdentityDevice {
 public:
  // Keeps the dialog window so that each report can look up the 8K button's state at the moment it
  // arrives.
  explicit ButtonWitness(ui::WindowHandle window) : window_(window) {}
  // Records, for every feature report sent to this identity interface, whether the 8K upgrade
  // button was enabled at that moment. It then passes the report on, so the device still answers
  // the scan.
  bool SetFeature(std::span<const std::uint8_t> report) override {
    // The lookup may find no control; a missing button is recorded as disabled.
    const auto button = headless::ViewControl(window_, IDC_RECEIVER_8K_UPGRADE);
    enabledWhenAsked.push_back(button && button->enabled);
    return IdentityDevice::SetFeature(report);
  }
  std::vector<bool> enabledWhenAsked;

 private:
  ui::WindowHandle window_;
};

// With deviceListChanged set, a success result runs one scan. That scan clears the flag, lists the
// new mouse in DeviceTable and asks its identity interface exactly once, after the buttons were
// enabled.
TEST_F(Results, DevicesThatCameMeanwhileAreScannedAfterTheButtonsAreEnabled) {
  Open();
  StartedUpgrade(kTargetMouse);
  auto witness = std::make_shared<ButtonWitness>(window_);
  // The mouse is plugged after Open, so only the catch-up scan can find it.
  sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(2), {.identity = witness}));
  UpgradeState.deviceListChanged = 1;
  Send(WM_OTA_RESULT, 1, 0);
  EXPECT_EQ(UpgradeState.deviceListChanged.Load(), 0u);
  EXPECT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(witness->enabledWhenAsked, std::vector<bool>{true});
}

// A failure result, code 3, with the flag clear leaves the mouse unlisted, and its identity
// interface is never asked.
TEST_F(Results, WithoutADeviceChangeNoScanRuns) {
  Open();
  StartedUpgrade(kTargetMouse);
  auto witness = std::make_shared<ButtonWitness>(window_);
  sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(2), {.identity = witness}));
  Send(WM_OTA_RESULT, 0, 3);
  EXPECT_EQ(DeviceTable.deviceCount, 0);
  EXPECT_TRUE(witness->enabledWhenAsked.empty());
}

// The first code-7 failure, with the flag clear, scans nothing. A second identical result, sent
// after the buttons were disabled and the flag set, repeats the failure text, keeps both handles
// invalid, enables the buttons and runs one scan that sees them enabled.
TEST_F(Results, ARepeatedCode7RepeatsTheFailureAndScansOnlyIfAskedAgain) {
  Open();
  StartedUpgrade(kTargetReceiver8KBootMode);
  auto witness = std::make_shared<ButtonWitness>(window_);
  sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(2), {.identity = witness}));
  Send(WM_OTA_RESULT, 0, 7);
  EXPECT_TRUE(witness->enabledWhenAsked.empty());
  // Disabled again so that the second result is seen enabling them once more.
  main_->EnableUpgradeButtons(false);
  UpgradeState.deviceListChanged = 1;
  Send(WM_OTA_RESULT, 0, 7);
  EXPECT_EQ(Control(IDC_STATUS).text, L"升级失败");
  EXPECT_EQ(UpgradeState.readHandle, hid::kInvalidHandle);
  EXPECT_EQ(UpgradeState.writeHandle, hid::kInvalidHandle);
  EXPECT_TRUE(UpgradeButtonsEnabled());
  EXPECT_EQ(witness->enabledWhenAsked, std::vector<bool>{true});
  EXPECT_EQ(DeviceTable.deviceCount, 1);
}

// Three posted messages are handled in posting order. The range and position reach the mouse bar
// before the result ends the upgrade, and PumpUntilIdle reports all three handled.
TEST_F(Results, PostedProgressIsHandledBeforeTheResultInPostingOrder) {
  Open();
  StartedUpgrade(kTargetMouse);
  ui::PostToWindow(window_, WM_OTA_PROGRESS, 0, 12);
  ui::PostToWindow(window_, WM_OTA_PROGRESS, 1, 12);
  ui::PostToWindow(window_, WM_OTA_RESULT, 1, 0);
  EXPECT_EQ(headless::PumpUntilIdle(), 3u);
  EXPECT_EQ(Control(IDC_MOUSE_PROGRESS).position, 12);
  EXPECT_EQ(Control(IDC_STATUS).text, L"升级成功");
  // The last status event in the transcript must be the success text, so nothing handled after the
  // result overwrote it.
  const auto statuses = testing_support::EventsNamed("status");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back().Text("text"), "升级成功");
}

}  // namespace
