// An upgrade keeps the system's timer fine and the machine awake from its start to its
// result, whatever the outcome, and mirrors itself on the window's taskbar button.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "main_dialog_fixture.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"
#include "platform/headless/ui_headless.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "sim/devices/output_report_device.h"
#include "sim/devices/restarting_receiver.h"
#include "sim/machine/os_sim.h"
#include "update/ota_messages.h"
#include "update/ota_reports.h"

namespace {

using Button = headless::TaskbarButton;
using UpgradeActivityEdges = app_testing::MainDialogTest;

// Where an event stands in the transcript; -1 when none matches.
long long IndexOf(const std::function<bool(const transcript::TranscriptEvent&)>& matches,
                  bool last = false) {
  const auto events = transcript::TranscriptEvents();
  long long found = -1;
  // With last false the loop stops at the first match. With last true it runs on and keeps the
  // final match.
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!matches(events[i])) continue;
    found = static_cast<long long>(i);
    if (!last) break;
  }
  return found;
}

// Matches the start (on true) or the end (on false) of the upgrade activity.
bool Activity(const transcript::TranscriptEvent& e, bool on) {
  return e.ev == "upgrade_activity" && e.Flag("on") == on;
}

// Taskbar states in transcript order, for example {"clear", "done"} after a successful upgrade.
std::vector<std::string> TaskbarStates() {
  std::vector<std::string> states;
  for (const auto& e : testing_support::EventsNamed("taskbar")) states.push_back(e.Text("state"));
  return states;
}

// One outcome: how to plug the device, which button starts the upgrade, how many results to wait
// for, and the expected status text and taskbar state.
struct ActivityCase {
  const char* name;
  std::function<void(ui::WindowHandle)> plug;
  int button;
  int results;  // WM_OTA_RESULT messages the worker posts
  const wchar_t* status;
  Button::State taskbar;
};

class UpgradeActivity : public app_testing::MainDialogTest,
                        public ::testing::WithParamInterface<ActivityCase> {};

TEST_P(UpgradeActivity, SpansTheUpgradeFromItsStartToItsResult) {
  const ActivityCase& c = GetParam();
  Open();
  c.plug(window_);
  headless::ClickButton(window_, c.button);
  // Waits for each expected result in turn. In the two-result case, stopping after the first would
  // miss the worker's second post.
  for (int i = 0; i < c.results; ++i) {
    ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_RESULT, std::chrono::seconds(60)));
  }
  // Joining the workers before the transcript is read makes sure the workers' last events are in
  // it.
  sim::JoinWorkers();
  headless::PumpUntilIdle();
  EXPECT_EQ(Control(IDC_STATUS).text, c.status);

  const auto on = IndexOf([](const auto& e) { return Activity(e, true); });
  const auto off = IndexOf([](const auto& e) { return Activity(e, false); });
  const auto firstWorkerPause =
      IndexOf([](const auto& e) { return e.ev == "sleep" && e.thread == "worker"; });
  // A second failure result may come after the window ended the upgrade on the first.
  const auto result =
      IndexOf([](const auto& e) { return e.ev == "post" && e.Text("msg") == "WM_OTA_RESULT"; });
  const auto lastReport =
      IndexOf([](const auto& e) { return e.ev == "set_feature" || e.ev == "set_output"; }, true);
  // The ordering checks compare indexes, so both must exist. A -1 would compare as earlier than
  // everything.
  ASSERT_GE(on, 0);
  ASSERT_GE(firstWorkerPause, 0);
  // Activity begins before the worker first pauses, so it covers the whole transfer.
  EXPECT_LT(on, firstWorkerPause);
  EXPECT_GT(off, result);
  EXPECT_GT(off, lastReport);  // the second stage from the window included
  // Exactly one start and one end, even in the case with two results.
  EXPECT_EQ(testing_support::EventsNamed("upgrade_activity").size(), 2u);
  EXPECT_FALSE(sim::UpgradeActivityOn());

  // Cleared as it started, ended once, even when the worker reports its failure twice.
  const std::string end = c.taskbar == Button::State::done ? "done" : "error";
  EXPECT_EQ(TaskbarStates(), (std::vector<std::string>{"clear", end}));
  const Button button = headless::TaskbarButtonOf(window_);
  EXPECT_EQ(button.state, c.taskbar);
  EXPECT_GT(button.progressUpdates, 0);
  EXPECT_GT(button.range, 0);
  // Only a finished upgrade must have its taskbar position reach the range. The failure cases
  // check no position.
  if (c.taskbar == Button::State::done) {
    EXPECT_EQ(button.position, button.range);
  }
}

// The window argument is unused, which lets MachineSleep plug the mouse before Open. The mouse
// runs the upgrade through an OtaDevice built from the options.
void PlugMouse(ui::WindowHandle, sim::OtaDeviceOptions options) {
  sim::PlugUsbDevice(sim::MakeMouse(
      sim::OwnHub(1), {.ota = std::make_shared<sim::OtaDevice>(std::move(options)),
                       .identity = sim::IdentityAnswering(sim::MouseIdentityAnswer(2, 0xF0))}));
}

// This receiver takes its second image through output reports. refuseReport in the options makes
// it refuse one, as in the refused case.
void PlugReceiverModel2(ui::WindowHandle, sim::OutputReportDeviceOptions output) {
  sim::PlugUsbDevice(sim::MakeReceiver(
      sim::OwnHub(1), {.identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(2, 0xFA)),
                       .output = std::make_shared<sim::OutputReportDevice>(output)}));
}

// Kept alive past the plug: its restart runs later on the clock.
void PlugReceiverModel3(ui::WindowHandle window, sim::BootModeDeviceOptions boot) {
  const auto receiver = sim::MakeRestartingReceiver(
      sim::OwnHub(1), {.boot = boot}, [window](std::uint32_t event, const std::wstring& name) {
        const auto bytes = sim::DeviceInterfaceBroadcast(name);
        headless::DeliverDeviceChange(window, event, std::span<const std::uint8_t>(bytes));
      });
  sim::PlugUsbDevice(receiver.receiver);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpgradeActivity,
    ::testing::Values(
        ActivityCase{"MouseSucceeds", [](ui::WindowHandle w) { PlugMouse(w, {}); },
                     IDC_MOUSE_UPGRADE, 1, L"升级成功", Button::State::done},
        ActivityCase{"MouseVerifyNeverAnswered",
                     [](ui::WindowHandle w) {
                       // Under this fault the verify command goes unanswered, so the upgrade ends
                       // in failure.
                       PlugMouse(w, {.answerFaults = {{CMD_FW_OBJECT_VERIFY, 2,
                                                       sim::AnswerFault::Kind::never, 1}}});
                     },
                     IDC_MOUSE_UPGRADE, 1, L"升级失败", Button::State::error},
        ActivityCase{"Receiver8KModel2SecondImage",
                     [](ui::WindowHandle w) { PlugReceiverModel2(w, {}); }, IDC_RECEIVER_8K_UPGRADE,
                     1, L"升级成功", Button::State::done},
        ActivityCase{"Receiver8KModel2SecondImageRefused",
                     [](ui::WindowHandle w) { PlugReceiverModel2(w, {.refuseReport = 20}); },
                     IDC_RECEIVER_8K_UPGRADE, 1, L"8K接收器升级失败", Button::State::error},
        ActivityCase{"Receiver8KModel3SecondImage",
                     [](ui::WindowHandle w) { PlugReceiverModel3(w, {}); }, IDC_RECEIVER_8K_UPGRADE,
                     1, L"升级成功", Button::State::done},
        // The end report after the refusal is not delivered: two failure results.
        ActivityCase{"Receiver8KModel3VanishesInBootMode",
                     [](ui::WindowHandle w) { PlugReceiverModel3(w, {.vanishAtReport = 5}); },
                     IDC_RECEIVER_8K_UPGRADE, 2, L"升级失败", Button::State::error}),
    [](const auto& p) { return std::string(p.param.name); });

// sleeps and fails choose the scenario, and toldOfTheSleep is whether the sleep box must be the
// last box shown.
struct SleepCase {
  const char* name;
  bool sleeps;  // the user chooses sleep mid-upgrade, and the machine wakes again
  bool fails;
  bool toldOfTheSleep;
};

class MachineSleep : public app_testing::MainDialogTest,
                     public ::testing::WithParamInterface<SleepCase> {};

// Only a failure that follows a sleep is explained by it, in a box after the window shows
// the failure; the wire and the status text stay those of any failure.
TEST_P(MachineSleep, ExplainsAFailureThatFollowsIt) {
  const SleepCase& c = GetParam();
  sim::OtaDeviceOptions options;
  if (c.fails) {
    options.answerFaults = {{CMD_FW_OBJECT_VERIFY, 2, sim::AnswerFault::Kind::never, 1}};
  }
  // Plugged in before Open, so the first scan finds the mouse. This works because PlugMouse
  // ignores the not-yet-set window.
  PlugMouse(window_, std::move(options));
  Open();
  headless::ClickButton(window_, IDC_MOUSE_UPGRADE);
  // The machine sleeps only after the first progress message, that is, mid-transfer.
  ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_PROGRESS, std::chrono::seconds(60)));
  if (c.sleeps) sim::SleepTheMachine();
  ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_RESULT, std::chrono::seconds(60)));
  sim::JoinWorkers();
  headless::PumpUntilIdle();
  EXPECT_EQ(Control(IDC_STATUS).text, c.fails ? L"升级失败" : L"升级成功");
  const auto boxes = headless::MessageBoxesShown();
  const std::wstring told =
      L"升级过程中电脑进入了休眠，升级被中断。请保持电脑唤醒，再次点击升级按钮；停留在启动模式的"
      L"接收器可用“check”按钮恢复。";
  // The sleep box must be the last box shown only when a sleep is followed by failure. A sleep
  // followed by success, or a failure while awake, must not end on it.
  EXPECT_EQ(!boxes.empty() && boxes.back() == told, c.toldOfTheSleep);
  // Whatever the outcome, all three upgrade buttons are enabled again.
  EXPECT_TRUE(UpgradeButtonsEnabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, MachineSleep,
                         ::testing::Values(SleepCase{"SleptAndFailed", true, true, true},
                                           SleepCase{"SleptAndSucceeded", true, false, false},
                                           SleepCase{"FailedAwake", false, true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(UpgradeActivityEdges, ARefusedClickAsksForNothing) {
  Open();
  // With nothing plugged in, the click is refused before any activity or taskbar change is made.
  headless::ClickButton(window_, IDC_MOUSE_UPGRADE);
  headless::PumpUntilIdle();
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{L"请插入鼠标"});
  EXPECT_TRUE(testing_support::EventsNamed("upgrade_activity").empty());
  EXPECT_TRUE(testing_support::EventsNamed("taskbar").empty());
}

TEST_F(UpgradeActivityEdges, AWorkerThatCannotStartGivesTheActivityBack) {
  PlugMouse(window_, {});
  Open();
  // Makes the next thread start fail, so the click turns the activity on, then finds no worker and
  // turns it off again: two events in all.
  sim::FailThreadStarts(1);
  headless::ClickButton(window_, IDC_MOUSE_UPGRADE);
  headless::PumpUntilIdle();
  EXPECT_EQ(testing_support::EventsNamed("upgrade_activity").size(), 2u);
  EXPECT_FALSE(sim::UpgradeActivityOn());
  // Cleared for the upgrade that was to start, and left without progress.
  EXPECT_EQ(TaskbarStates(), std::vector<std::string>{"clear"});
}

TEST_F(UpgradeActivityEdges, ClosingMidUpgradeGivesTheActivityBack) {
  PlugMouse(window_, {});
  Open();
  headless::ClickButton(window_, IDC_MOUSE_UPGRADE);
  ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_PROGRESS, std::chrono::seconds(60)));
  ASSERT_TRUE(sim::UpgradeActivityOn());
  // Cancel is clicked mid-transfer, then the dialog is closed and destroyed. The activity must
  // already be off before the workers are joined.
  headless::ClickButton(window_, ui::kIdCancel);
  headless::PumpUntilIdle();
  headless::CloseDialog(*main_);
  main_.reset();
  EXPECT_FALSE(sim::UpgradeActivityOn());
  sim::JoinWorkers();
  // Counted after the join, so any activity events added by the worker after the window gave the
  // activity back would appear here.
  EXPECT_EQ(testing_support::EventsNamed("upgrade_activity").size(), 2u);
}

}  // namespace
