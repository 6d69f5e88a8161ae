// The main window's taskbar button as a progress bar of the running upgrade, through
// the shell's taskbar list once the shell says the button exists.
#include "platform/win32/taskbar_win32.h"

#include "platform/ui.h"
#include "platform/win32/main_window_win32.h"
#include "platform/win32/win32_system_api.h"

namespace {

// Made and used on the user-interface thread only.
win32::TaskbarList taskbar = nullptr;

UINT TaskbarButtonCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

HWND TaskbarWindow(ui::WindowHandle window) {
  const auto hwnd = static_cast<HWND>(window.value);
  return taskbar != nullptr && hwnd != nullptr && hwnd == win32::MainWindow() ? hwnd : nullptr;
}

}  // namespace

namespace win32 {

void AllowTaskbarButtonCreated(HWND window) {
  // A program run as administrator takes no registered message from the shell unless it
  // lets it through.
  if (const auto allow = SystemCalls().ChangeWindowMessageFilterEx) {
    allow(window, TaskbarButtonCreatedMessage(), MSGFLT_ALLOW, nullptr);
  }
}

bool TakeTaskbarButtonCreated(HWND window, UINT message) {
  if (message != TaskbarButtonCreatedMessage() || window != MainWindow()) return false;
  // The shell sends it again after a restart of its own; the list stays good.
  if (taskbar == nullptr) taskbar = SystemCalls().CreateTaskbarList();
  return true;
}

void ForgetTaskbarButton() {
  if (taskbar == nullptr) return;
  SystemCalls().ReleaseTaskbarList(taskbar);
  taskbar = nullptr;
}

}  // namespace win32

namespace ui {

void ClearTaskbarProgress(WindowHandle window) {
  if (const HWND hwnd = TaskbarWindow(window)) {
    win32::SystemCalls().SetProgressState(taskbar, hwnd, TBPF_NOPROGRESS);
  }
}

void ShowTaskbarProgress(WindowHandle window, int position, int range) {
  const HWND hwnd = TaskbarWindow(window);
  if (hwnd == nullptr || range <= 0 || position < 0) return;
  win32::SystemCalls().SetProgressValue(taskbar, hwnd, static_cast<ULONGLONG>(position),
                                        static_cast<ULONGLONG>(range));
}

void EndTaskbarProgress(WindowHandle window, bool succeeded) {
  const auto& system = win32::SystemCalls();
  if (const HWND hwnd = TaskbarWindow(window)) {
    // A failure stays red on the button until the next upgrade starts.
    system.SetProgressState(taskbar, hwnd, succeeded ? TBPF_NOPROGRESS : TBPF_ERROR);
  }
  const auto hwnd = static_cast<HWND>(window.value);
  if (hwnd == nullptr || system.GetForegroundWindow() == hwnd) return;
  FLASHWINFO flash{};
  flash.cbSize = sizeof(flash);
  flash.hwnd = hwnd;
  flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
  system.FlashWindowEx(&flash);
}

}  // namespace ui
