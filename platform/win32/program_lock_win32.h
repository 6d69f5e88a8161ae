// The window a later copy of the program in this session brings forward.
#pragma once

#include <windows.h>

namespace win32 {

// The main window as it comes (the window) and goes (null); nothing while this process
// does not hold the program's lock.
void PublishProgramWindow(HWND window);

}  // namespace win32
