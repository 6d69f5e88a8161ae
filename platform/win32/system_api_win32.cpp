/*
 * Builds the table of system calls that the backend reaches through SystemCalls, and keeps one
 * copy of it for the whole process. The first call to SystemCalls or detail::SystemApiInUse fills
 * that copy from TheSystemsApi. Both return the same object, so a table written through the second
 * is what the first hands out from then on. The taskbar entries wrap an ITaskbarList3 behind the
 * opaque TaskbarList, so callers hold only a void pointer.
 */
#include "platform/win32/system_api_win32.h"

#include "platform/win32/system_function_win32.h"

namespace win32 {
namespace {

// A function-local static, made from the system's functions on first use and never rebuilt. A
// replacement overwrites it in place.
SystemApi& TableInUse() {
  static SystemApi table = TheSystemsApi();
  return table;
}

// Returns null when COM cannot make the list or HrInit fails. On HrInit's failure the object
// already made is released first.
TaskbarList CreateSystemTaskbarList() {
  ITaskbarList3* list = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              reinterpret_cast<void**>(&list)))) {
    return nullptr;
  }
  if (FAILED(list->HrInit())) {
    list->Release();
    return nullptr;
  }
  return list;
}

// Drops the reference CreateSystemTaskbarList returned. The list must not be used afterwards.
void ReleaseSystemTaskbarList(TaskbarList list) {
  static_cast<ITaskbarList3*>(list)->Release();
}

HRESULT SetSystemProgressValue(TaskbarList list, HWND window, ULONGLONG completed,
                               ULONGLONG total) {
  return static_cast<ITaskbarList3*>(list)->SetProgressValue(window, completed, total);
}

HRESULT SetSystemProgressState(TaskbarList list, HWND window, TBPFLAG flags) {
  return static_cast<ITaskbarList3*>(list)->SetProgressState(window, flags);
}

}  // namespace

// Fills the table in its fields' order. The entries got through FindSystemFunction are null where
// kernel32 or user32 lacks the export, and must be tested before a call.
SystemApi TheSystemsApi() {
  return {
      ::timeBeginPeriod,
      ::timeEndPeriod,
      ::SetThreadExecutionState,
      ::ShutdownBlockReasonCreate,
      ::ShutdownBlockReasonDestroy,
      FindSystemFunction<decltype(SystemApi::PowerCreateRequest)>(L"kernel32.dll",
                                                                  "PowerCreateRequest"),
      FindSystemFunction<decltype(SystemApi::PowerSetRequest)>(L"kernel32.dll", "PowerSetRequest"),
      FindSystemFunction<decltype(SystemApi::PowerClearRequest)>(L"kernel32.dll",
                                                                 "PowerClearRequest"),
      ::CloseHandle,
      ::GetTickCount64,
      FindSystemFunction<decltype(SystemApi::QueryUnbiasedInterruptTime)>(
          L"kernel32.dll", "QueryUnbiasedInterruptTime"),
      FindSystemFunction<decltype(SystemApi::SetProcessInformation)>(L"kernel32.dll",
                                                                     "SetProcessInformation"),
      FindSystemFunction<decltype(SystemApi::ChangeWindowMessageFilterEx)>(
          L"user32.dll", "ChangeWindowMessageFilterEx"),
      ::FlashWindowEx,
      ::GetForegroundWindow,
      CreateSystemTaskbarList,
      ReleaseSystemTaskbarList,
      SetSystemProgressValue,
      SetSystemProgressState,
  };
}

const SystemApi& SystemCalls() {
  return TableInUse();
}

namespace detail {
SystemApi& SystemApiInUse() {
  return TableInUse();
}
}  // namespace detail

}  // namespace win32
