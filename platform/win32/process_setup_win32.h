// What the process sets up on its user-interface thread before its window opens.
#pragma once

#include <windows.h>

namespace win32 {

// Timer requests honoured while the window is hidden or minimised; COM for the
// taskbar button; the texts in the user's language.
void PrepareProcess();

// Told of every message of the program's dialogs: a suspend broadcast during an upgrade
// is remembered for the failure that follows.
void NotePowerBroadcast(UINT message, WPARAM event);

}  // namespace win32
