#include "platform/ui.h"

#include <windows.h>

#include "platform/win32/main_window_win32.h"

namespace {

std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer size means the path was cut short.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The file name without its extension. Cut by hand: the path library would pull the
// runtime's locale and stream code into the static link.
std::wstring ProgramName() {
  std::wstring name = ExecutablePath();
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) {
    name.erase(0, slash + 1);
  }
  if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0) {
    name.resize(dot);
  }
  return name;
}

// The owner is disabled while its box waits. A box of the user-interface thread belongs
// to the main window, also while the user works in another program and the thread has
// no active window. A worker's box stands alone: the window goes on taking the worker's
// posts meanwhile.
HWND BoxOwner() {
  const HWND main = win32::MainWindow();
  if (main != nullptr && GetWindowThreadProcessId(main, nullptr) == GetCurrentThreadId()) {
    return main;
  }
  return GetActiveWindow();
}

}  // namespace

namespace ui {

bool PostToWindow(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                  std::intptr_t lParam) {
  if (window.value == nullptr) {
    return false;
  }
  return PostMessageW(static_cast<HWND>(window.value), message, static_cast<WPARAM>(wParam),
                      static_cast<LPARAM>(lParam)) != FALSE;
}

void ShowMessageBox(const std::wstring& text) {
  MessageBoxW(BoxOwner(), text.c_str(), ProgramName().c_str(), MB_OK | MB_ICONEXCLAMATION);
}

bool AskYesNo(WindowHandle owner, const std::wstring& text) {
  return MessageBoxW(static_cast<HWND>(owner.value), text.c_str(), ProgramName().c_str(),
                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

}  // namespace ui
