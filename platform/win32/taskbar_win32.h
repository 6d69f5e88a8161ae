// The main window's taskbar button; ui.h's taskbar calls use it once it exists.
#pragma once

#include <windows.h>

namespace win32 {

// Lets the shell's word that the button exists reach the window, also when the program
// runs elevated.
void AllowTaskbarButtonCreated(HWND window);

// True when the message is that word for the main window: the button can be used.
bool TakeTaskbarButtonCreated(HWND window, UINT message);

// The main window is going: its button with it.
void ForgetTaskbarButton();

}  // namespace win32
