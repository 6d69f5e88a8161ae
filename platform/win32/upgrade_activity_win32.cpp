// An upgrade's pauses on Windows: Sleep wakes on the system timer's tick, 15.625 ms apart
// unless the program asks for a finer one, which would stretch every 40 ms pause to up
// to 47 ms. And a machine that idles into sleep, shuts down or logs off mid-transfer
// leaves the device half written: the program asks for the system and the display with
// power requests that name it and its reason (powercfg /requests lists them), and the
// main window, where the program has one, holds off a shutdown or logoff with a reason
// Windows shows, and answers the session's end query itself. A user may still choose sleep or close
// the lid: the suspend broadcast says so, or, where Modern Standby sends it late or not at all, the
// tick count (which counts the time asleep) running ahead of the unbiased interrupt time (which
// does not).
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "platform/os.h"
#include "platform/win32/system_api_win32.h"
#include "platform/win32/upgrade_activity_win32.h"

namespace {

constexpr UINT kTimerResolutionMs = 1;
// More than the two clocks drift apart over an upgrade's minutes, less than any sleep.
constexpr LONGLONG kSleepSlackMs = 2000;
constexpr ULONGLONG kInterruptTicksPerMs = 10000;

// Touched on the user-interface thread only.
bool upgradeActive = false;
HWND shutdownBlocker = nullptr;
HANDLE powerRequest = nullptr;
std::wstring powerRequestReason;  // the request points at it while it stands
bool suspendAnnounced = false;
// The program's main window, where it has one: the system asks it before a shutdown.
std::atomic<HWND> blockerWindow{nullptr};
std::optional<LONGLONG> asleepMsAtBegin;

void RequestPower(const win32::SystemApi& system, std::wstring_view reason) {
  if (system.PowerCreateRequest == nullptr || system.PowerSetRequest == nullptr) return;
  powerRequestReason = reason;
  REASON_CONTEXT context{};
  context.Version = POWER_REQUEST_CONTEXT_VERSION;
  context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
  context.Reason.SimpleReasonString = powerRequestReason.data();
  powerRequest = system.PowerCreateRequest(&context);
  if (powerRequest == INVALID_HANDLE_VALUE) powerRequest = nullptr;
  if (powerRequest == nullptr) return;
  system.PowerSetRequest(powerRequest, PowerRequestSystemRequired);
  system.PowerSetRequest(powerRequest, PowerRequestDisplayRequired);
}

void ClearPowerRequest(const win32::SystemApi& system) {
  if (powerRequest == nullptr) return;
  if (system.PowerClearRequest != nullptr) {
    system.PowerClearRequest(powerRequest, PowerRequestDisplayRequired);
    system.PowerClearRequest(powerRequest, PowerRequestSystemRequired);
  }
  system.CloseHandle(powerRequest);
  powerRequest = nullptr;
}

// The time the machine spent asleep since it started; nullopt where the system cannot
// tell the time it was awake.
std::optional<LONGLONG> AsleepMs(const win32::SystemApi& system) {
  ULONGLONG interruptTime = 0;
  if (system.QueryUnbiasedInterruptTime == nullptr ||
      !system.QueryUnbiasedInterruptTime(&interruptTime)) {
    return std::nullopt;
  }
  return static_cast<LONGLONG>(system.GetTickCount64()) -
         static_cast<LONGLONG>(interruptTime / kInterruptTicksPerMs);
}

}  // namespace

namespace os {

void BeginUpgradeActivity(std::wstring_view shutdownBlockReason) {
  if (upgradeActive) return;
  upgradeActive = true;
  const auto& system = win32::SystemCalls();
  suspendAnnounced = false;
  asleepMsAtBegin = AsleepMs(system);
  system.SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  RequestPower(system, shutdownBlockReason);
  system.timeBeginPeriod(kTimerResolutionMs);
  shutdownBlocker = blockerWindow.load();
  if (shutdownBlocker != nullptr) {
    system.ShutdownBlockReasonCreate(shutdownBlocker, std::wstring(shutdownBlockReason).c_str());
  }
}

void EndUpgradeActivity() {
  if (!upgradeActive) return;
  upgradeActive = false;
  const auto& system = win32::SystemCalls();
  system.timeEndPeriod(kTimerResolutionMs);
  ClearPowerRequest(system);
  system.SetThreadExecutionState(ES_CONTINUOUS);
  if (shutdownBlocker != nullptr) system.ShutdownBlockReasonDestroy(shutdownBlocker);
  shutdownBlocker = nullptr;
}

bool MachineSleptDuringUpgrade() {
  if (suspendAnnounced) return true;
  const std::optional<LONGLONG> asleepMs = AsleepMs(win32::SystemCalls());
  return asleepMsAtBegin && asleepMs && *asleepMs - *asleepMsAtBegin > kSleepSlackMs;
}

}  // namespace os

namespace win32 {

void SetShutdownBlockerWindow(HWND window) {
  blockerWindow = window;
}

void NotePowerBroadcast(UINT message, WPARAM event) {
  if (message == WM_POWERBROADCAST && event == PBT_APMSUSPEND && upgradeActive) {
    suspendAnnounced = true;
  }
}

}  // namespace win32
