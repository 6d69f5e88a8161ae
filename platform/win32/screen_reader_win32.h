// The annotations that give screen readers the window's names and live region, kept until
// the main window goes.
#pragma once

namespace win32 {

// The main window is going: its controls' annotations with it.
void ForgetScreenReaderAnnotations();

}  // namespace win32
