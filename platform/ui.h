// What any thread may ask of the user interface: post to a window, show a message box.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// Opaque window identity: a native window on Windows, a headless window in the simulation.
struct WindowHandle {
  void* value = nullptr;
  friend bool operator==(WindowHandle, WindowHandle) = default;
};

// Queues a message for the window's thread and returns at once. A null window
// reaches nobody and yields false, as does a window that is gone.
bool PostToWindow(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                  std::intptr_t lParam);

// A modal box with the OK button and the exclamation icon, captioned with the
// program's name. Returns only once the user has dismissed it.
void ShowMessageBox(const std::wstring& text);

// A modal question owned by the window, with Yes and No and the warning icon, No the
// default, captioned as every box of the program. True when the user answers Yes.
bool AskYesNo(WindowHandle owner, const std::wstring& text);

// The window's taskbar button mirrors the running upgrade for a user who switched away:
// cleared as an upgrade starts, its progress, and at its end an error state for a failure
// (kept until the next upgrade starts) and a flash when the window is not in the
// foreground. Where the system offers no taskbar button nothing changes.
void ClearTaskbarProgress(WindowHandle window);
void ShowTaskbarProgress(WindowHandle window, int position, int range);
void EndTaskbarProgress(WindowHandle window, bool succeeded);

}  // namespace ui
