/*
 * Builds the table of system calls that SystemCalls hands out, and keeps one static copy made on
 * first use. SetSystemApi overwrites that copy, so later calls go to the replacement. The entries
 * newer Windows versions add are looked up by name in DLLs already loaded. The taskbar entries
 * wrap an ITaskbarList3 behind the opaque TaskbarList.
 */
#include "platform/win32/win32_system_api.h"

namespace win32 {
namespace {

// Made from the system's functions on first use and never rebuilt; SetSystemApi writes over it in
// place.
SystemApi& Table() {
  static SystemApi table = TheSystemsApi();
  return table;
}

// Returns null when the module is not already loaded in the process or lacks the export;
// GetModuleHandleW loads nothing.
template <typename Function>
Function Find(const wchar_t* module, const char* name) {
  const HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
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

// Entries got through Find are null on a system without that export, and must be tested before a
// call.
SystemApi TheSystemsApi() {
  return {
      ::timeBeginPeriod,
      ::timeEndPeriod,
      ::SetThreadExecutionState,
      ::ShutdownBlockReasonCreate,
      ::ShutdownBlockReasonDestroy,
      Find<decltype(SystemApi::PowerCreateRequest)>(L"kernel32.dll", "PowerCreateRequest"),
      Find<decltype(SystemApi::PowerSetRequest)>(L"kernel32.dll", "PowerSetRequest"),
      Find<decltype(SystemApi::PowerClearRequest)>(L"kernel32.dll", "PowerClearRequest"),
      ::CloseHandle,
      ::GetTickCount64,
      Find<decltype(SystemApi::QueryUnbiasedInterruptTime)>(L"kernel32.dll",
                                                            "QueryUnbiasedInterruptTime"),
      Find<decltype(SystemApi::SetProcessInformation)>(L"kernel32.dll", "SetProcessInformation"),
      Find<decltype(SystemApi::ChangeWindowMessageFilterEx)>(L"user32.dll",
                                                             "ChangeWindowMessageFilterEx"),
      ::FlashWindowEx,
      ::GetForegroundWindow,
      CreateSystemTaskbarList,
      ReleaseSystemTaskbarList,
      SetSystemProgressValue,
      SetSystemProgressState,
  };
}

const SystemApi& SystemCalls() {
  return Table();
}

// Copies the whole table. A reference from SystemCalls held across this call sees the new entries.
void SetSystemApi(const SystemApi& api) {
  Table() = api;
}

}  // namespace win32
