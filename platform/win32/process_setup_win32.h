// What the process sets up on its user-interface thread before its window opens, the
// command before its run.
#pragma once

namespace win32 {

// Timer requests honoured while the window is hidden or minimised; COM for the
// taskbar button; the texts in the user's language.
void PrepareProcess();

}  // namespace win32
