// The program's main window: the first dialog it shows without an owner. The message
// boxes of its thread belong to it, and its taskbar button mirrors the upgrade.
#pragma once

#include <windows.h>

namespace win32 {

// Null before the main window exists and after it is gone.
HWND MainWindow();

// The dialogs tell of their windows as they come and go.
void DialogWindowCreated(HWND window);
void DialogWindowDestroyed(HWND window);

}  // namespace win32
