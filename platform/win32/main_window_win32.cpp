/*
 * Keeps the main window in an atomic: the first ownerless dialog claims it, and only that window's
 * destruction clears it. Compare-exchange makes claiming and clearing happen once per window, and
 * each drives the taskbar button, the published holder window, the shutdown blocker and
 * screen-reader cleanup.
 */
#include "platform/win32/main_window_win32.h"

#include <atomic>

#include "platform/win32/program_lock_win32.h"
#include "platform/win32/screen_reader_win32.h"
#include "platform/win32/taskbar_win32.h"
#include "platform/win32/upgrade_activity_win32.h"

namespace {

// Read by any thread that shows a message box.
std::atomic<HWND> mainWindow{nullptr};

}  // namespace

namespace win32 {

HWND MainWindow() {
  return mainWindow.load();
}

void DialogWindowCreated(HWND window) {
  if (GetWindow(window, GW_OWNER) != nullptr) return;
  HWND none = nullptr;
  if (mainWindow.compare_exchange_strong(none, window)) {
    AllowTaskbarButtonCreated(window);
    PublishProgramWindow(window);
    SetShutdownBlockerWindow(window);
  }
}

void DialogWindowDestroyed(HWND window) {
  HWND expected = window;
  if (mainWindow.compare_exchange_strong(expected, nullptr)) {
    ForgetTaskbarButton();
    ForgetScreenReaderAnnotations();
    PublishProgramWindow(nullptr);
    SetShutdownBlockerWindow(nullptr);
  }
}

}  // namespace win32
