// The framework's window operations on Win32, one system call each.
#include <windows.h>

// Both need the types of windows.h.
#include <commctrl.h>
#include <dbt.h>

#include <string>

#include "platform/ui/window.h"
#include "platform/win32/ui_resources_win32.h"
#include "platform/win32/window_api_win32.h"

namespace {

// Recovers the HWND that a WindowHandle carries untyped.
HWND Native(ui::WindowHandle window) {
  return static_cast<HWND>(window.value);
}

// The executable's own module, whose resources the loaders below search.
HINSTANCE Module() {
  return GetModuleHandleW(nullptr);
}

}  // namespace

namespace ui {

// Synchronous: returns only after the window's procedure has handled the message, and passes on
// its result.
Result SendToWindow(WindowHandle window, Message message, WParam wParam, LParam lParam) {
  return SendMessageW(Native(window), message, static_cast<WPARAM>(wParam),
                      static_cast<LPARAM>(lParam));
}

WindowHandle ControlOf(WindowHandle dialog, int id) {
  return {GetDlgItem(Native(dialog), id)};
}

// Same lookup as ControlOf; nothing is attached or stored.
WindowHandle AttachControl(WindowHandle dialog, int id) {
  return ControlOf(dialog, id);
}

// Copied into a std::wstring because a string_view need not end in a terminator.
void SetText(WindowHandle window, std::wstring_view text) {
  SetWindowTextW(Native(window), std::wstring(text).c_str());
}

// Sizes the buffer as the text's length plus one for the terminator, then shrinks it to the count
// GetWindowTextW copied. A 5-character title gives a 6-unit buffer and a 5-unit result. If the
// text grows between the two calls, the copy is cut to the buffer.
std::wstring TextOf(WindowHandle window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(Native(window))) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(Native(window), text.data(), static_cast<int>(text.size()))));
  return text;
}

// Returns EnableWindow's answer, which tells whether the window was disabled before the call, not
// whether the call succeeded.
bool EnableInput(WindowHandle window, bool enable) {
  return EnableWindow(Native(window), enable ? TRUE : FALSE) != FALSE;
}

bool InputEnabled(WindowHandle window) {
  return IsWindowEnabled(Native(window)) != FALSE;
}

bool IsMinimised(WindowHandle window) {
  return IsIconic(Native(window)) != FALSE;
}

Rect ClientRect(WindowHandle window) {
  RECT rect{};
  GetClientRect(Native(window), &rect);
  return {rect.left, rect.top, rect.right, rect.bottom};
}

int SystemMetric(int index) {
  return GetSystemMetrics(index);
}

// The PAINTSTRUCT lives on the heap so the PaintContext can carry it to EndPainting, which ends
// the painting and frees it. Each BeginPainting needs exactly one EndPainting, or the struct
// leaks.
PaintContext BeginPainting(WindowHandle window) {
  auto* paint = new PAINTSTRUCT{};
  const HDC context = BeginPaint(Native(window), paint);
  return {context, paint};
}

void EndPainting(WindowHandle window, PaintContext context) {
  auto* paint = static_cast<PAINTSTRUCT*>(context.session);
  // A context without a session, such as a default one, is ignored.
  if (paint == nullptr) return;
  EndPaint(Native(window), paint);
  delete paint;
}

bool DrawIconAt(PaintContext context, int x, int y, IconHandle icon) {
  return DrawIcon(static_cast<HDC>(context.deviceContext), x, y, static_cast<HICON>(icon.value)) !=
         FALSE;
}

// Passes every FontSpec field straight to CreateFontW; the font is the caller's until
// DeleteFontObject.
FontHandle CreateFontObject(const FontSpec& spec) {
  return {CreateFontW(spec.height, spec.width, spec.escapement, spec.orientation, spec.weight,
                      spec.italic, spec.underline, spec.strikeOut, spec.charSet, spec.outPrecision,
                      spec.clipPrecision, spec.quality, spec.pitchAndFamily, spec.face.c_str())};
}

void DeleteFontObject(FontHandle font) {
  DeleteObject(static_cast<HGDIOBJ>(font.value));
}

// Asks for the window's own DPI where GetDpiForWindow exists and the handle is set. A 0 answer, a
// null handle or an older system falls back to the table's SystemDpi.
int WindowDpi(WindowHandle window) {
  const auto& system = win32::WindowCalls();
  if (system.GetDpiForWindow != nullptr && Native(window) != nullptr) {
    if (const UINT dpi = system.GetDpiForWindow(Native(window)); dpi != 0) {
      return static_cast<int>(dpi);
    }
  }
  return system.SystemDpi();
}

// Where the call exists, it stops the dialog resetting this control's font when the scale changes,
// so a font the program set survives. Elsewhere it does nothing.
void KeepOwnFontAcrossScales(WindowHandle control) {
  if (const auto keep = win32::WindowCalls().SetDialogControlDpiChangeBehavior;
      keep != nullptr && Native(control) != nullptr) {
    keep(Native(control), DCDC_DISABLE_FONT_UPDATE, DCDC_DISABLE_FONT_UPDATE);
  }
}

// With TRUE in lParam, WM_NEXTDLGCTL takes wParam as the control to focus, and lets the dialog
// manager update the default button as it moves.
void FocusDialogControl(WindowHandle dialog, WindowHandle control) {
  SendMessageW(Native(dialog), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Native(control)), TRUE);
}

// Only a focus inside the dialog counts: focus on another window of the thread gives a null
// handle.
WindowHandle FocusedControl(WindowHandle dialog) {
  const HWND focus = GetFocus();
  return {focus != nullptr && IsChild(Native(dialog), focus) ? focus : nullptr};
}

IconHandle LoadIconResource(int id) {
  return {LoadIconW(Module(), MAKEINTRESOURCEW(id))};
}

// Block numbers start at 1. Id 35 is in block 35/16+1 = 3, as its entry 35&15 = 3.
std::wstring LoadStringResource(int id) {
  // A block holds strings id & ~15 to id | 15, each its length in UTF-16 units, then them.
  const auto block = win32::FindUiResource(RT_STRING, (id >> 4) + 1);
  std::size_t at = 0;
  // Each entry is a little-endian 16-bit length followed by that many UTF-16 units. Entries before
  // the wanted index are skipped, and an empty one takes 2 bytes.
  for (int index = 0; at + 2 <= block.size(); ++index) {
    const std::size_t length = block[at] | (block[at + 1] << 8);
    at += 2;
    // An entry that runs past the block's end stops the walk, giving an empty string.
    if (at + length * 2 > block.size()) break;
    if (index == (id & 15)) {
      std::wstring text;
      for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<wchar_t>(block[at + 2 * i] | (block[at + 2 * i + 1] << 8));
      }
      return text;
    }
    at += length * 2;
  }
  // Empty both when the block or entry is absent and when the string itself is empty.
  return {};
}

// With revert true, GetSystemMenu restores the default menu and returns null. With false it
// returns the menu the caller appends to.
MenuHandle SystemMenuOf(WindowHandle window, bool revert) {
  return {GetSystemMenu(Native(window), revert ? TRUE : FALSE)};
}

bool AppendMenuSeparator(MenuHandle menu) {
  return AppendMenuW(static_cast<HMENU>(menu.value), MF_SEPARATOR, 0, nullptr) != FALSE;
}

bool AppendMenuString(MenuHandle menu, unsigned commandId, std::wstring_view text) {
  return AppendMenuW(static_cast<HMENU>(menu.value), MF_STRING, commandId,
                     std::wstring(text).c_str()) != FALSE;
}

// Copies the GUID field by field into the filter, so the recipient's window receives
// WM_DEVICECHANGE for interfaces of that class.
NotificationHandle RegisterDeviceInterfaceNotifications(WindowHandle recipient,
                                                        const Guid& interfaceClass) {
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid.Data1 = interfaceClass.data1;
  filter.dbcc_classguid.Data2 = interfaceClass.data2;
  filter.dbcc_classguid.Data3 = interfaceClass.data3;
  for (std::size_t i = 0; i < interfaceClass.data4.size(); ++i) {
    filter.dbcc_classguid.Data4[i] = interfaceClass.data4[i];
  }
  return {RegisterDeviceNotificationW(Native(recipient), &filter, DEVICE_NOTIFY_WINDOW_HANDLE)};
}

// The caller gives the struct size, normally sizeof(INITCOMMONCONTROLSEX), and the ICC_ class
// flags to register.
bool InitCommonControls(std::uint32_t structSize, std::uint32_t classes) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = structSize;
  controls.dwICC = classes;
  return InitCommonControlsEx(&controls) != FALSE;
}

}  // namespace ui
