// What the upgrade activity learns from the program's windows.
#pragma once

#include <windows.h>

namespace win32 {

// Told of every message of the program's dialogs: a suspend broadcast during an upgrade
// is remembered for the failure that follows.
void NotePowerBroadcast(UINT message, WPARAM event);

}  // namespace win32
