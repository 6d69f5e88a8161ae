// The system calls around an upgrade (the timer, the machine's sleep, a shutdown held
// off, the taskbar button, the window's flash), as one table of function pointers like the device
// calls: the backend calls only through it, so that a test program can record what it asks.
#pragma once

#include <windows.h>

#include <mmsystem.h>
#include <shobjidl.h>

namespace win32 {

// An ITaskbarList3, initialised; the table's own functions make and use it.
using TaskbarList = void*;

struct SystemApi {
  decltype(&::timeBeginPeriod) timeBeginPeriod;
  decltype(&::timeEndPeriod) timeEndPeriod;
  decltype(&::SetThreadExecutionState) SetThreadExecutionState;
  decltype(&::ShutdownBlockReasonCreate) ShutdownBlockReasonCreate;
  decltype(&::ShutdownBlockReasonDestroy) ShutdownBlockReasonDestroy;
  // Found at run time: null on a system that lacks it.
  BOOL(WINAPI* SetProcessInformation)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
  BOOL(WINAPI* ChangeWindowMessageFilterEx)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
  decltype(&::FlashWindowEx) FlashWindowEx;
  decltype(&::GetForegroundWindow) GetForegroundWindow;
  // Null where the system offers no taskbar list.
  TaskbarList (*CreateTaskbarList)();
  void (*ReleaseTaskbarList)(TaskbarList list);
  HRESULT (*SetProgressValue)(TaskbarList list, HWND window, ULONGLONG completed, ULONGLONG total);
  HRESULT (*SetProgressState)(TaskbarList list, HWND window, TBPFLAG flags);
};

// The functions of the system the program runs on.
SystemApi TheSystemsApi();

// The table in use: the system's functions until SetSystemApi replaces it. Swapped only
// while no window of the program exists.
const SystemApi& SystemCalls();
void SetSystemApi(const SystemApi& api);

}  // namespace win32
