// The system calls around an upgrade (the timer, the machine's sleep and the power
// requests that name the program, a shutdown held off, the clocks that tell a sleep, the
// taskbar button, the window's flash), as one table of function pointers like the device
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
  // Windows 7 and later, found at run time.
  HANDLE(WINAPI* PowerCreateRequest)(PREASON_CONTEXT);
  BOOL(WINAPI* PowerSetRequest)(HANDLE, POWER_REQUEST_TYPE);
  BOOL(WINAPI* PowerClearRequest)(HANDLE, POWER_REQUEST_TYPE);
  decltype(&::CloseHandle) CloseHandle;
  // The time since start-up with and without the time the machine slept.
  decltype(&::GetTickCount64) GetTickCount64;
  BOOL(WINAPI* QueryUnbiasedInterruptTime)(PULONGLONG);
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

// The table in use: the system's functions until a test replaces it. Swapped only
// while no window of the program exists.
const SystemApi& SystemCalls();
namespace detail {
// The table itself, which only the test controls (win32/testing) replace.
SystemApi& SystemApiInUse();
}  // namespace detail

}  // namespace win32
