// The system calls behind the window's scale and what screen readers say of it, as one
// table of function pointers like the system calls around an upgrade: the calls newer
// Windows versions added are found at run time, and a test program can record what the
// window asks.
#pragma once

#include <windows.h>

namespace win32 {

// An IAccPropServices of the user-interface thread; the table's own functions make and
// use it.
using AccessibleProperties = void*;

struct WindowApi {
  // Windows 10 1607 and later; before it, every window has the system's scale.
  UINT(WINAPI* GetDpiForWindow)(HWND);
  int (*SystemDpi)();
  // Windows 10 1703 and later: dialogs rescale themselves there only.
  BOOL(WINAPI* SetDialogControlDpiChangeBehavior)
  (HWND, DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS, DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS);
  decltype(&::NotifyWinEvent) NotifyWinEvent;
  // Null where the system offers no accessibility annotations.
  AccessibleProperties (*CreateAccessibleProperties)();
  HRESULT (*SetAccessibleName)(AccessibleProperties properties, HWND control, LPCWSTR name);
  HRESULT (*SetPoliteLiveSetting)(AccessibleProperties properties, HWND control);
  HRESULT (*ClearAccessibleProperties)(AccessibleProperties properties, HWND control);
  void (*ReleaseAccessibleProperties)(AccessibleProperties properties);
};

// The functions of the system the program runs on.
WindowApi TheWindowsApi();

// The table in use: the system's functions until a test replaces it. Swapped only
// while no window of the program exists.
const WindowApi& WindowCalls();
namespace detail {
// The table itself, which only the test controls (win32/testing) replace.
WindowApi& WindowApiInUse();
}  // namespace detail

}  // namespace win32
