// The main window's taskbar button as a progress bar of the running upgrade, through
// the shell's taskbar list once the shell says the button exists. What the button shows
// is kept, so that a button the shell makes again after a restart of its own shows it.
#include "platform/win32/taskbar_win32.h"

#include "platform/ui.h"
#include "platform/win32/main_window_win32.h"
#include "platform/win32/system_api_win32.h"

namespace {

// Made and used on the user-interface thread only.
win32::TaskbarList taskbar = nullptr;

struct ButtonShows {
  enum class State { nothing, progress, error } state = State::nothing;
  ULONGLONG position = 0;
  ULONGLONG range = 0;  // 0: no progress shown yet
};
ButtonShows shown;

UINT TaskbarButtonCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

HWND TaskbarWindow(ui::WindowHandle window) {
  const auto hwnd = static_cast<HWND>(window.value);
  return taskbar != nullptr && hwnd != nullptr && hwnd == win32::MainWindow() ? hwnd : nullptr;
}

void ShowAgain(HWND hwnd) {
  const auto& system = win32::SystemCalls();
  if (shown.state == ButtonShows::State::nothing) return;
  if (shown.range > 0) system.SetProgressValue(taskbar, hwnd, shown.position, shown.range);
  if (shown.state == ButtonShows::State::error) system.SetProgressState(taskbar, hwnd, TBPF_ERROR);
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
  // The shell sends it again after a restart of its own: the old list served a button
  // that is gone.
  if (taskbar != nullptr) SystemCalls().ReleaseTaskbarList(taskbar);
  taskbar = SystemCalls().CreateTaskbarList();
  if (taskbar != nullptr) ShowAgain(window);
  return true;
}

void ForgetTaskbarButton() {
  shown = {};
  if (taskbar == nullptr) return;
  SystemCalls().ReleaseTaskbarList(taskbar);
  taskbar = nullptr;
}

}  // namespace win32

namespace ui {

void ClearTaskbarProgress(WindowHandle window) {
  shown = {};
  if (const HWND hwnd = TaskbarWindow(window)) {
    win32::SystemCalls().SetProgressState(taskbar, hwnd, TBPF_NOPROGRESS);
  }
}

void ShowTaskbarProgress(WindowHandle window, int position, int range) {
  if (range <= 0 || position < 0) return;
  shown = {ButtonShows::State::progress, static_cast<ULONGLONG>(position),
           static_cast<ULONGLONG>(range)};
  const HWND hwnd = TaskbarWindow(window);
  if (hwnd == nullptr) return;
  win32::SystemCalls().SetProgressValue(taskbar, hwnd, static_cast<ULONGLONG>(position),
                                        static_cast<ULONGLONG>(range));
}

void EndTaskbarProgress(WindowHandle window, bool succeeded) {
  const auto& system = win32::SystemCalls();
  shown.state = succeeded ? ButtonShows::State::nothing : ButtonShows::State::error;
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
