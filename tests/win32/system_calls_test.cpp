// The calls around an upgrade, against a recording system table: the timer resolution,
// the execution state and the shutdown block in pairs, the power-throttling setting at start, the
// taskbar button once the shell has announced it, the flash of a window in the background.
#include "platform/win32/system_api_win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/ui.h"
#include "platform/win32/main_window_win32.h"
#include "platform/win32/process_setup_win32.h"
#include "platform/win32/taskbar_win32.h"
#include "platform/win32/testing/call_tables.h"
#include "platform/win32/upgrade_activity_win32.h"

namespace {

std::string Hex(unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%llx", value);
  return text;
}

// What the program asked of the system, one line per call, in order.
struct Recorder {
  std::vector<std::string> calls;
  HWND foreground = nullptr;
  bool taskbarAvailable = true;
  // The two clocks, read but not noted: the tick count goes on while the machine sleeps,
  // the unbiased interrupt time (in 100 ns units) does not.
  ULONGLONG tickMs = 5000;
  ULONGLONG interruptTime = 5000ull * 10000;
};

Recorder* recorder = nullptr;
int taskbarListObject = 0;

void Note(std::string call) {
  recorder->calls.push_back(std::move(call));
}

std::string Window(HWND window) {
  return window == win32::MainWindow() ? "main" : "other";
}

// The fakes have the system's calling convention, which 32-bit Windows tells apart.
MMRESULT WINAPI FakeTimeBeginPeriod(UINT ms) {
  Note("timeBeginPeriod " + std::to_string(ms));
  return TIMERR_NOERROR;
}

MMRESULT WINAPI FakeTimeEndPeriod(UINT ms) {
  Note("timeEndPeriod " + std::to_string(ms));
  return TIMERR_NOERROR;
}

EXECUTION_STATE WINAPI FakeSetThreadExecutionState(EXECUTION_STATE state) {
  Note("SetThreadExecutionState " + Hex(state));
  return ES_CONTINUOUS;
}

BOOL WINAPI FakeShutdownBlockReasonCreate(HWND window, LPCWSTR reason) {
  Note("ShutdownBlockReasonCreate " + Window(window) + " " +
       std::to_string(std::wstring(reason) == L"正在升级设备固件，请勿关机"));
  return TRUE;
}

BOOL WINAPI FakeShutdownBlockReasonDestroy(HWND window) {
  Note("ShutdownBlockReasonDestroy " + Window(window));
  return TRUE;
}

int powerRequestObject = 0;
const HANDLE kPowerRequest = &powerRequestObject;

std::string RequestType(POWER_REQUEST_TYPE type) {
  switch (type) {
    case PowerRequestSystemRequired:
      return "system";
    case PowerRequestDisplayRequired:
      return "display";
    default:
      return "other";
  }
}

HANDLE WINAPI FakePowerCreateRequest(PREASON_CONTEXT context) {
  Note("PowerCreateRequest version " + std::to_string(context->Version) + " flags " +
       Hex(context->Flags) + " " +
       std::to_string(std::wstring(context->Reason.SimpleReasonString) ==
                      L"正在升级设备固件，请勿关机"));
  return kPowerRequest;
}

BOOL WINAPI FakePowerSetRequest(HANDLE request, POWER_REQUEST_TYPE type) {
  Note("PowerSetRequest " + std::string(request == kPowerRequest ? "request " : "? ") +
       RequestType(type));
  return TRUE;
}

BOOL WINAPI FakePowerClearRequest(HANDLE request, POWER_REQUEST_TYPE type) {
  Note("PowerClearRequest " + std::string(request == kPowerRequest ? "request " : "? ") +
       RequestType(type));
  return TRUE;
}

BOOL WINAPI FakeCloseHandle(HANDLE handle) {
  Note(handle == kPowerRequest ? "CloseHandle request" : "CloseHandle ?");
  return TRUE;
}

ULONGLONG WINAPI FakeGetTickCount64() {
  return recorder->tickMs;
}

BOOL WINAPI FakeQueryUnbiasedInterruptTime(PULONGLONG time) {
  *time = recorder->interruptTime;
  return TRUE;
}

BOOL WINAPI FakeSetProcessInformation(HANDLE process, PROCESS_INFORMATION_CLASS kind, LPVOID data,
                                      DWORD size) {
  const auto* state = static_cast<const PROCESS_POWER_THROTTLING_STATE*>(data);
  Note("SetProcessInformation " + std::string(process == GetCurrentProcess() ? "self" : "?") + " " +
       std::to_string(kind == ProcessPowerThrottling) + " size " + std::to_string(size) +
       " version " + std::to_string(state->Version) + " control " + Hex(state->ControlMask) +
       " state " + Hex(state->StateMask));
  // Refused, as an older Windows does: the program carries on.
  return FALSE;
}

BOOL WINAPI FakeChangeWindowMessageFilterEx(HWND window, UINT message, DWORD action,
                                            PCHANGEFILTERSTRUCT) {
  Note("ChangeWindowMessageFilterEx " + Window(window) + " " +
       std::to_string(message == RegisterWindowMessageW(L"TaskbarButtonCreated")) + " " +
       std::to_string(action));
  return TRUE;
}

BOOL WINAPI FakeFlashWindowEx(PFLASHWINFO flash) {
  Note("FlashWindowEx " + Window(flash->hwnd) + " size " + std::to_string(flash->cbSize) +
       " flags " + Hex(flash->dwFlags));
  return TRUE;
}

HWND WINAPI FakeGetForegroundWindow() {
  return recorder->foreground;
}

win32::TaskbarList FakeCreateTaskbarList() {
  Note("CreateTaskbarList");
  return recorder->taskbarAvailable ? &taskbarListObject : nullptr;
}

void FakeReleaseTaskbarList(win32::TaskbarList) {
  Note("ReleaseTaskbarList");
}

HRESULT FakeSetProgressValue(win32::TaskbarList, HWND window, ULONGLONG done, ULONGLONG total) {
  Note("SetProgressValue " + Window(window) + " " + std::to_string(done) + "/" +
       std::to_string(total));
  return S_OK;
}

HRESULT FakeSetProgressState(win32::TaskbarList, HWND window, TBPFLAG flags) {
  Note("SetProgressState " + Window(window) + " " + Hex(static_cast<unsigned>(flags)));
  return S_OK;
}

// An older system lacks the calls found at run time.
win32::SystemApi RecordingApi(bool newerSystem) {
  return {FakeTimeBeginPeriod,
          FakeTimeEndPeriod,
          FakeSetThreadExecutionState,
          FakeShutdownBlockReasonCreate,
          FakeShutdownBlockReasonDestroy,
          newerSystem ? FakePowerCreateRequest : nullptr,
          newerSystem ? FakePowerSetRequest : nullptr,
          newerSystem ? FakePowerClearRequest : nullptr,
          FakeCloseHandle,
          FakeGetTickCount64,
          newerSystem ? FakeQueryUnbiasedInterruptTime : nullptr,
          newerSystem ? FakeSetProcessInformation : nullptr,
          FakeChangeWindowMessageFilterEx,
          FakeFlashWindowEx,
          FakeGetForegroundWindow,
          FakeCreateTaskbarList,
          FakeReleaseTaskbarList,
          FakeSetProgressValue,
          FakeSetProgressState};
}

class SystemCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder = &recorder_;
    win32::SetSystemApi(RecordingApi(true));
  }

  void TearDown() override {
    os::EndUpgradeActivity();
    if (window_ != nullptr) {
      win32::DialogWindowDestroyed(window_);
      DestroyWindow(window_);
    }
    win32::SetSystemApi(win32::TheSystemsApi());
    recorder = nullptr;
  }

  // A top-level window without an owner, told to the backend as a dialog's would be.
  HWND OpenMainWindow() {
    window_ = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(window_, nullptr);
    win32::DialogWindowCreated(window_);
    return window_;
  }

  std::vector<std::string> TakeCalls() {
    auto calls = std::move(recorder_.calls);
    recorder_.calls.clear();
    return calls;
  }

  Recorder recorder_;
  HWND window_ = nullptr;
};

using Calls = std::vector<std::string>;

constexpr wchar_t kReason[] = L"正在升级设备固件，请勿关机";

const Calls kPowerAskedFor = {
    "SetThreadExecutionState 80000001", "PowerCreateRequest version 0 flags 1 1",
    "PowerSetRequest request system", "PowerSetRequest request display", "timeBeginPeriod 1"};
const Calls kPowerGivenBack = {"timeEndPeriod 1", "PowerClearRequest request display",
                               "PowerClearRequest request system", "CloseHandle request",
                               "SetThreadExecutionState 80000000"};

Calls Joined(Calls calls, const Calls& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

TEST_F(SystemCalls, AnUpgradeAsksForTheFineTimerTheSystemAndTheSessionAndGivesAllBack) {
  OpenMainWindow();
  TakeCalls();
  os::BeginUpgradeActivity(kReason);
  EXPECT_EQ(TakeCalls(), Joined(kPowerAskedFor, {"ShutdownBlockReasonCreate main 1"}));
  os::BeginUpgradeActivity(kReason);
  EXPECT_EQ(TakeCalls(), Calls{});
  os::EndUpgradeActivity();
  EXPECT_EQ(TakeCalls(), Joined(kPowerGivenBack, {"ShutdownBlockReasonDestroy main"}));
  // A second result of the same upgrade, or a close after it ended: nothing more.
  os::EndUpgradeActivity();
  EXPECT_EQ(TakeCalls(), Calls{});
  os::BeginUpgradeActivity(kReason);
  os::EndUpgradeActivity();
  EXPECT_EQ(TakeCalls().size(), kPowerAskedFor.size() + kPowerGivenBack.size() + 2);
}

// Without a main window there is no window to hold a shutdown off with.
TEST_F(SystemCalls, WithoutAMainWindowOnlyTheTimerAndThePowerRequestsAreAskedFor) {
  os::BeginUpgradeActivity(kReason);
  os::EndUpgradeActivity();
  EXPECT_EQ(TakeCalls(), Joined(kPowerAskedFor, kPowerGivenBack));
}

// Windows before 7 has no power requests: the execution state alone keeps it awake.
TEST_F(SystemCalls, AnOlderSystemWithoutPowerRequestsKeepsTheRest) {
  win32::SetSystemApi(RecordingApi(false));
  os::BeginUpgradeActivity(kReason);
  os::EndUpgradeActivity();
  EXPECT_EQ(TakeCalls(), (Calls{"SetThreadExecutionState 80000001", "timeBeginPeriod 1",
                                "timeEndPeriod 1", "SetThreadExecutionState 80000000"}));
  EXPECT_FALSE(os::MachineSleptDuringUpgrade());
}

// A sleep the user chose shows in the suspend broadcast, or, where none came, in the tick
// count running ahead of the time the machine was awake.
TEST_F(SystemCalls, ASleepDuringTheUpgradeIsSeenByTheBroadcastOrTheClocks) {
  const auto awake = [this](ULONGLONG ms) {
    recorder_.tickMs += ms;
    recorder_.interruptTime += ms * 10000;
  };
  os::BeginUpgradeActivity(kReason);
  awake(180000);
  EXPECT_FALSE(os::MachineSleptDuringUpgrade());
  recorder_.tickMs += 45000;  // asleep, with no broadcast (Modern Standby)
  awake(1000);
  EXPECT_TRUE(os::MachineSleptDuringUpgrade());
  os::EndUpgradeActivity();
  // Still known after the upgrade ended, for the result that ended it.
  EXPECT_TRUE(os::MachineSleptDuringUpgrade());

  os::BeginUpgradeActivity(kReason);
  awake(1000);
  EXPECT_FALSE(os::MachineSleptDuringUpgrade());
  win32::NotePowerBroadcast(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
  EXPECT_FALSE(os::MachineSleptDuringUpgrade());
  win32::NotePowerBroadcast(WM_POWERBROADCAST, PBT_APMSUSPEND);
  EXPECT_TRUE(os::MachineSleptDuringUpgrade());
  os::EndUpgradeActivity();

  // Outside an upgrade a suspend counts for nothing, and the next upgrade starts afresh.
  win32::NotePowerBroadcast(WM_POWERBROADCAST, PBT_APMSUSPEND);
  os::BeginUpgradeActivity(kReason);
  EXPECT_FALSE(os::MachineSleptDuringUpgrade());
}

TEST_F(SystemCalls, TheProcessKeepsItsTimerRequestsWhenHidden) {
  win32::PrepareProcess();
  EXPECT_EQ(TakeCalls(), (Calls{"SetProcessInformation self 1 size " +
                                std::to_string(sizeof(PROCESS_POWER_THROTTLING_STATE)) +
                                " version 1 control 4 state 0"}));
  // Where the system has no such call, nothing is asked and nothing fails.
  win32::SetSystemApi(RecordingApi(false));
  win32::PrepareProcess();
  EXPECT_EQ(TakeCalls(), Calls{});
}

TEST_F(SystemCalls, TheTaskbarButtonMirrorsTheUpgradeOnceTheShellAnnouncedIt) {
  const HWND main = OpenMainWindow();
  const ui::WindowHandle window{main};
  const UINT created = RegisterWindowMessageW(L"TaskbarButtonCreated");
  EXPECT_EQ(TakeCalls(),
            (Calls{"ChangeWindowMessageFilterEx main 1 " + std::to_string(MSGFLT_ALLOW)}));
  // Before the shell's word there is no button to use; once it comes, the button shows
  // the upgrade's progress so far.
  ui::ClearTaskbarProgress(window);
  ui::ShowTaskbarProgress(window, 1, 10);
  EXPECT_EQ(TakeCalls(), Calls{});
  EXPECT_FALSE(win32::TakeTaskbarButtonCreated(main, WM_USER));
  EXPECT_TRUE(win32::TakeTaskbarButtonCreated(main, created));
  EXPECT_EQ(TakeCalls(), (Calls{"CreateTaskbarList", "SetProgressValue main 1/10"}));

  recorder_.foreground = nullptr;  // the user works in another program
  ui::ClearTaskbarProgress(window);
  ui::ShowTaskbarProgress(window, 0, 0);  // no range yet
  ui::ShowTaskbarProgress(window, 5, 150);
  ui::EndTaskbarProgress(window, false);
  EXPECT_EQ(
      TakeCalls(),
      (Calls{"SetProgressState main 0", "SetProgressValue main 5/150", "SetProgressState main 4",
             "FlashWindowEx main size " + std::to_string(sizeof(FLASHWINFO)) + " flags f"}));

  recorder_.foreground = main;
  ui::ClearTaskbarProgress(window);
  ui::ShowTaskbarProgress(window, 150, 150);
  ui::EndTaskbarProgress(window, true);
  EXPECT_EQ(TakeCalls(), (Calls{"SetProgressState main 0", "SetProgressValue main 150/150",
                                "SetProgressState main 0"}));

  // The shell restarted after a success: a new list, and a button that shows nothing.
  EXPECT_TRUE(win32::TakeTaskbarButtonCreated(main, created));
  EXPECT_EQ(TakeCalls(), (Calls{"ReleaseTaskbarList", "CreateTaskbarList"}));
  win32::DialogWindowDestroyed(main);
  EXPECT_EQ(TakeCalls(), Calls{"ReleaseTaskbarList"});
  EXPECT_EQ(win32::MainWindow(), nullptr);
}

// Explorer restarted: the new button gets back what the old one showed.
TEST_F(SystemCalls, ARestartedShellsButtonShowsTheProgressOrTheFailureAgain) {
  const HWND main = OpenMainWindow();
  const ui::WindowHandle window{main};
  const UINT created = RegisterWindowMessageW(L"TaskbarButtonCreated");
  recorder_.foreground = main;
  EXPECT_TRUE(win32::TakeTaskbarButtonCreated(main, created));
  ui::ClearTaskbarProgress(window);
  ui::ShowTaskbarProgress(window, 40, 96);
  TakeCalls();

  EXPECT_TRUE(win32::TakeTaskbarButtonCreated(main, created));
  EXPECT_EQ(TakeCalls(),
            (Calls{"ReleaseTaskbarList", "CreateTaskbarList", "SetProgressValue main 40/96"}));

  ui::EndTaskbarProgress(window, false);
  TakeCalls();
  EXPECT_TRUE(win32::TakeTaskbarButtonCreated(main, created));
  EXPECT_EQ(TakeCalls(), (Calls{"ReleaseTaskbarList", "CreateTaskbarList",
                                "SetProgressValue main 40/96", "SetProgressState main 4"}));

  // A failure before any progress: only the error state.
  ui::ClearTaskbarProgress(window);
  ui::EndTaskbarProgress(window, false);
  TakeCalls();
  EXPECT_TRUE(win32::TakeTaskbarButtonCreated(main, created));
  EXPECT_EQ(TakeCalls(),
            (Calls{"ReleaseTaskbarList", "CreateTaskbarList", "SetProgressState main 4"}));

  // The next upgrade starts: cleared, nothing to show again.
  ui::ClearTaskbarProgress(window);
  TakeCalls();
  EXPECT_TRUE(win32::TakeTaskbarButtonCreated(main, created));
  EXPECT_EQ(TakeCalls(), (Calls{"ReleaseTaskbarList", "CreateTaskbarList"}));
}

TEST_F(SystemCalls, WithoutATaskbarListOnlyTheFlashRemains) {
  recorder_.taskbarAvailable = false;
  const HWND main = OpenMainWindow();
  const ui::WindowHandle window{main};
  TakeCalls();
  EXPECT_TRUE(
      win32::TakeTaskbarButtonCreated(main, RegisterWindowMessageW(L"TaskbarButtonCreated")));
  ui::ClearTaskbarProgress(window);
  ui::ShowTaskbarProgress(window, 5, 150);
  ui::EndTaskbarProgress(window, false);
  EXPECT_EQ(TakeCalls(),
            (Calls{"CreateTaskbarList",
                   "FlashWindowEx main size " + std::to_string(sizeof(FLASHWINFO)) + " flags f"}));
}

TEST_F(SystemCalls, OnlyAWindowWithoutOwnerIsTheMainWindow) {
  const HWND main = OpenMainWindow();
  const HWND owned = CreateWindowExW(0, L"STATIC", L"about", WS_POPUP, 0, 0, 10, 10, main, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  win32::DialogWindowCreated(owned);
  EXPECT_EQ(win32::MainWindow(), main);
  win32::DialogWindowDestroyed(owned);
  EXPECT_EQ(win32::MainWindow(), main);
  DestroyWindow(owned);
  // The taskbar button's announcement counts for the main window alone.
  EXPECT_FALSE(
      win32::TakeTaskbarButtonCreated(owned, RegisterWindowMessageW(L"TaskbarButtonCreated")));
}

}  // namespace
