// An upgrade's pauses on Windows: Sleep wakes on the system timer's tick, 15.625 ms apart
// unless the program asks for a finer one, which would stretch every 40 ms pause to up
// to 47 ms. And a machine that idles into sleep, shuts down or logs off mid-transfer
// leaves the device half written: the main window holds off the last two with a reason
// Windows shows, and answers the session's end query itself.
#include <windows.h>

#include <string>

#include "platform/os.h"
#include "platform/win32/main_window_win32.h"
#include "platform/win32/process_setup_win32.h"
#include "platform/win32/ui_resources_win32.h"
#include "platform/win32/win32_system_api.h"

namespace {

constexpr UINT kTimerResolutionMs = 1;

// Touched on the user-interface thread only.
bool upgradeActive = false;
HWND shutdownBlocker = nullptr;

}  // namespace

namespace win32 {

void PrepareProcess() {
  const auto& system = SystemCalls();
  // Windows 11 drops a hidden or minimised program's timer request unless it opts out;
  // older systems have no such setting, and a refusal changes nothing else.
  if (system.SetProcessInformation != nullptr) {
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    system.SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state,
                                 sizeof(state));
  }
  // The taskbar list is a COM object of this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ChooseUserLanguage();
}

}  // namespace win32

namespace os {

void BeginUpgradeActivity(std::wstring_view shutdownBlockReason) {
  if (upgradeActive) return;
  upgradeActive = true;
  const auto& system = win32::SystemCalls();
  system.SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  system.timeBeginPeriod(kTimerResolutionMs);
  shutdownBlocker = win32::MainWindow();
  if (shutdownBlocker != nullptr) {
    system.ShutdownBlockReasonCreate(shutdownBlocker, std::wstring(shutdownBlockReason).c_str());
  }
}

void EndUpgradeActivity() {
  if (!upgradeActive) return;
  upgradeActive = false;
  const auto& system = win32::SystemCalls();
  system.timeEndPeriod(kTimerResolutionMs);
  system.SetThreadExecutionState(ES_CONTINUOUS);
  if (shutdownBlocker != nullptr) system.ShutdownBlockReasonDestroy(shutdownBlocker);
  shutdownBlocker = nullptr;
}

}  // namespace os
