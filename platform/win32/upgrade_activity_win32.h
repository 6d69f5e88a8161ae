// What the upgrade activity learns from the program's windows.
#pragma once

#include <windows.h>

namespace win32 {

// The window that holds off a shutdown or logoff during an upgrade, with the upgrade's
// reason: the main window as it comes (and null as it goes), told before any upgrade.
void SetShutdownBlockerWindow(HWND window);

// Told of every message of the program's dialogs: a suspend broadcast during an upgrade
// is remembered for the failure that follows.
void NotePowerBroadcast(UINT message, WPARAM event);

}  // namespace win32
