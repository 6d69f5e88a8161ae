#include "platform/win32/process_setup_win32.h"

#include <windows.h>

#include "platform/win32/system_api_win32.h"
#include "platform/win32/user_language_win32.h"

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
