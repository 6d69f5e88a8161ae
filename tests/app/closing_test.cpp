// Every way of closing the main window ends it at once, during an upgrade only once the
// user confirms, and leaves a running worker posting to nobody.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "discovery/device_scan.h"
#include "main_dialog_fixture.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"
#include "platform/os.h"
#include "sim/bus/usb_device.h"
#include "sim/devices/device_layouts.h"
#include "sim/machine/os_sim.h"
#include "update/ota_messages.h"
#include "update/upgrade_worker.h"

namespace {

// The exact text of the question the window asks before closing during an upgrade. Every busy case
// compares the shown message boxes against it.
const std::wstring kCloseQuestion =
    L"升级尚未完成，现在关闭会中断升级，设备可能无法使用。确定要关闭吗？";

using app_testing::MainDialogTest;

struct CloseCase {
  const char* name;
  void (*close)(ui::WindowHandle window);
  // The dialog result that closing this way is expected to leave.
  std::intptr_t result;
};

class Closing : public MainDialogTest,
                public ::testing::WithParamInterface<std::tuple<CloseCase, bool>> {};

// Idle, every way of closing ends the window at once. During an upgrade each asks first:
// No, the default, keeps the window and the upgrade; Yes closes as when idle.
TEST_P(Closing, EndsTheDialogAtOnceWhenIdleAndAsksFirstDuringAnUpgrade) {
  const auto& [c, busy] = GetParam();
  Open();
  // The busy flag is set directly, without a device or worker, so only the close path is
  // exercised.
  UpgradeState.busy = busy ? 1 : 0;
  c.close(window_);
  headless::PumpUntilIdle();
  if (busy) {
    EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{kCloseQuestion});
    // The question holds the window open: no dialog result yet, and the published dialog is still
    // readable.
    EXPECT_FALSE(headless::DialogResult(window_).has_value());
    EXPECT_NE(UpgradeState.dialog.Get(), nullptr);
    // The answer is queued before the second close, so that close's question is answered Yes.
    headless::AnswerNextQuestion(true);
    c.close(window_);
    headless::PumpUntilIdle();
    // Two boxes in all: the second close asked again rather than remembering the first No.
    EXPECT_EQ(headless::MessageBoxesShown().size(), 2u);
  } else {
    EXPECT_TRUE(headless::MessageBoxesShown().empty());
  }
  EXPECT_EQ(headless::DialogResult(window_), c.result);
  // Ending the dialog withdraws the published dialog, so a later post from the worker finds no
  // window and fails.
  headless::CloseDialog(*main_);
  EXPECT_EQ(UpgradeState.dialog.Get(), nullptr);
  EXPECT_FALSE(ui::PostToWindow(window_, WM_OTA_RESULT, 1, 0));
}

// Six ways crossed with busy and idle give twelve tests, named like "EscapeBusy" or
// "CloseBoxIdle".
INSTANTIATE_TEST_SUITE_P(Ways, Closing,
                         ::testing::Combine(::testing::Values(CloseCase{"CancelButton",
                                                                        [](ui::WindowHandle w) {
                                                                          headless::ClickButton(
                                                                              w, ui::kIdCancel);
                                                                        },
                                                                        ui::kIdCancel},
                                                              CloseCase{"Escape",
                                                                        [](ui::WindowHandle w) {
                                                                          headless::PressEscape(w);
                                                                        },
                                                                        ui::kIdCancel},
                                                              CloseCase{"CloseBox",
                                                                        [](ui::WindowHandle w) {
                                                                          headless::ClickCloseBox(
                                                                              w);
                                                                        },
                                                                        ui::kIdCancel},
                                                              CloseCase{"EnterInTheStatusBox",
                                                                        [](ui::WindowHandle w) {
                                                                          headless::FocusControl(
                                                                              w, IDC_STATUS);
                                                                          // Enter from a box that is not a button gives the OK
                                                                          // result, unlike Enter while the focus is on Cancel.
                                                                          headless::PressEnter(w);
                                                                        },
                                                                        ui::kIdOk},
                                                              CloseCase{"EnterInTheNoticeBox",
                                                                        [](ui::WindowHandle w) {
                                                                          headless::FocusControl(
                                                                              w, IDC_NOTICE);
                                                                          headless::PressEnter(w);
                                                                        },
                                                                        ui::kIdOk},
                                                              CloseCase{"EnterOnCancel",
                                                                        [](ui::WindowHandle w) {
                                                                          // With no control focused first, the focus is on
                                                                          // Cancel after opening, so Enter presses it.
                                                                          headless::PressEnter(w);
                                                                        },
                                                                        ui::kIdCancel}),
                                            ::testing::Bool()),
                         [](const auto& testCase) {
                           return std::string(std::get<0>(testCase.param).name) +
                                  (std::get<1>(testCase.param) ? "Busy" : "Idle");
                         });

TEST_F(MainDialogTest, EnterOnAnUpgradeButtonPressesItAndLeavesTheWindowOpen) {
  Open();
  headless::FocusControl(window_, IDC_MOUSE_UPGRADE);
  headless::PressEnter(window_);
  headless::PumpUntilIdle();
  // No mouse is plugged here, so the click is refused; whether or not it is refused, the window
  // gets no result.
  EXPECT_FALSE(headless::DialogResult(window_).has_value());
}

// A running worker keeps going after the window is gone; its posts reach nobody.
TEST_F(MainDialogTest, ClosingDuringATransferLeavesTheWorkerPostingToNobody) {
  Open();
  const auto image = testing_support::MakeImage(40000);
  const auto device = PlugOtaDevice();
  PrepareUpgrade(image, kTargetMouse, 40);
  // The worker takes an untyped pointer, hence the const_cast. The image must outlive the thread,
  // which sim::JoinWorkers below ensures.
  ASSERT_TRUE(os::StartThread(UpgradeWorker, const_cast<std::uint8_t*>(image.data())));
  // Waiting for the first progress message makes sure the transfer is under way before the close.
  ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_PROGRESS, std::chrono::seconds(60)));
  headless::AnswerNextQuestion(true);
  headless::ClickButton(window_, ui::kIdCancel);
  headless::PumpUntilIdle();
  ASSERT_EQ(headless::DialogResult(window_), ui::kIdCancel);
  headless::CloseDialog(*main_);
  // Destroying the dialog object before joining means the worker's remaining posts have no window
  // to reach.
  main_.reset();
  sim::JoinWorkers();
  // The device still finishes, so closing the window does not stop the transfer.
  EXPECT_TRUE(device->UpgradeComplete());
  EXPECT_EQ(UpgradeState.dialog.Get(), nullptr);
  // The worker's final post is still its result message, attempted although nobody receives it.
  EXPECT_EQ(testing_support::EventsNamed("post").back().Text("msg"), "WM_OTA_RESULT");
}

// Runs a device scan on a worker thread, then posts a result, as the upgrade worker would.
void ScanOnTheWorker(void*) {
  ScanDevices(ScanMode::Check);
  PostToMainDialog(WM_OTA_RESULT, 0, kResultSecondStage);
}

TEST_F(MainDialogTest, ClosingDuringAWorkerSideScanIsClean) {
  // Four mice on four separate hubs, so the scan has several devices to find.
  for (int port = 1; port <= 4; ++port) sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(port)));
  Open();
  UpgradeState.busy = 1;
  ASSERT_TRUE(os::StartThread(ScanOnTheWorker, nullptr));
  headless::AnswerNextQuestion(true);
  headless::PressEscape(window_);
  headless::PumpUntilIdle();
  headless::CloseDialog(*main_);
  main_.reset();
  sim::JoinWorkers();
  // The scan ran to completion on the worker after the window ended.
  EXPECT_EQ(DeviceTable.deviceCount, 4);
  // Exactly one post is recorded in all, and it is the one ScanOnTheWorker makes after its scan.
  EXPECT_EQ(testing_support::EventsNamed("post").size(), 1u);
}

}  // namespace

namespace {

// A whole mouse upgrade through its button, closed in the middle: the question holds
// the window, the session's end and a shutdown off until the upgrade is over.
class ClosingMidUpgrade : public MainDialogTest {
 protected:
  void StartAndReachTheTransfer() {
    sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(1)));
    Open();
    headless::ClickButton(window_, IDC_MOUSE_UPGRADE);
    ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_PROGRESS, std::chrono::seconds(60)));
    // busy is already 1 once the first progress has arrived, so the close questions below apply.
    ASSERT_EQ(UpgradeState.busy.Load(), 1u);
  }
};

TEST_F(ClosingMidUpgrade, NoKeepsTheUpgradeRunningToItsEnd) {
  StartAndReachTheTransfer();
  EXPECT_EQ(sim::ShutdownBlockReason(), L"正在升级设备固件，请勿关机");
  // While busy, the window refuses the session's end by answering 0.
  EXPECT_EQ(main_->Dispatch(ui::kWmQueryEndSession, 0, 0), 0);
  // No answer is queued, so the question gets its default No and the window stays.
  headless::PressEscape(window_);
  // The upgrade still runs to its result after the refused close.
  ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_RESULT, std::chrono::seconds(60)));
  sim::JoinWorkers();
  headless::PumpUntilIdle();
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{kCloseQuestion});
  EXPECT_FALSE(headless::DialogResult(window_).has_value());
  EXPECT_EQ(headless::ViewControl(window_, IDC_STATUS)->text, L"升级成功");
  // Over: the session may end, and a close needs no answer.
  EXPECT_EQ(sim::ShutdownBlockReason(), L"");
  // With the upgrade over, the shutdown reason is cleared and the session's end is allowed again.
  EXPECT_EQ(main_->Dispatch(ui::kWmQueryEndSession, 0, 0), 1);
  headless::ClickCloseBox(window_);
  headless::PumpUntilIdle();
  EXPECT_EQ(headless::DialogResult(window_), ui::kIdCancel);
  // Still one message box: this idle close asked nothing.
  EXPECT_EQ(headless::MessageBoxesShown().size(), 1u);
}

TEST_F(ClosingMidUpgrade, YesEndsTheWindowAndGivesTheSessionBack) {
  StartAndReachTheTransfer();
  headless::AnswerNextQuestion(true);
  headless::ClickCloseBox(window_);
  headless::PumpUntilIdle();
  EXPECT_EQ(headless::DialogResult(window_), ui::kIdCancel);
  headless::CloseDialog(*main_);
  main_.reset();
  // Ending the window during the upgrade clears the shutdown block even though the worker may
  // still be running.
  EXPECT_EQ(sim::ShutdownBlockReason(), L"");
  // Joined so the worker does not outlive the test and touch the next test's state.
  sim::JoinWorkers();
}

}  // namespace
