/*
 * Fills the table of window calls. It holds the per-window DPI and dialog scaling calls where
 * user32 has them, and a screen DPI read from GDI. It also wraps an IAccPropServices as the opaque
 * AccessibleProperties, which names controls and marks them as polite live regions. WindowCalls
 * and detail::WindowApiInUse return the same static copy, made on first use, so a test's
 * replacement reaches every later call.
 */
#include "platform/win32/window_api_win32.h"

// Both need the types of windows.h.
#include <ole2.h>
#include <oleacc.h>

#include "platform/win32/system_function_win32.h"

namespace win32 {
namespace {

// The accessibility interfaces' ids, defined here so that the program imports no DLL
// beyond those it has: the annotations are reached through COM alone.
constexpr GUID kAccPropServicesClass{
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID kAccPropServicesInterface{
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr GUID kNameProperty{
    0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};
// UI Automation's live setting, which screen readers read as MSAA annotations too.
constexpr GUID kLiveSettingProperty{
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
// The value stored as a control's live setting, passed as a VT_I4 variant by SetSystemLiveSetting.
constexpr LONG kPolite = 1;

WindowApi& TableInUse() {
  static WindowApi table = TheWindowsApi();
  return table;
}

// Reads the screen's vertical pixels per inch. With no screen DC, or a reported value of 0 or
// less, it falls back to USER_DEFAULT_SCREEN_DPI. The DC is released only when one was got.
int SystemDpiOfScreen() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// Only a pointer that CreateSystemProperties returned may be passed here and to the functions
// below.
IAccPropServices* Services(AccessibleProperties properties) {
  return static_cast<IAccPropServices*>(properties);
}

// Returns null when COM cannot create the services; the caller then goes without annotations.
AccessibleProperties CreateSystemProperties() {
  IAccPropServices* services = nullptr;
  if (FAILED(CoCreateInstance(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                              kAccPropServicesInterface, reinterpret_cast<void**>(&services)))) {
    return nullptr;
  }
  return services;
}

// Annotates the control's client object itself (OBJID_CLIENT with CHILDID_SELF), the object a
// screen reader asks for the name.
HRESULT SetSystemName(AccessibleProperties properties, HWND control, LPCWSTR name) {
  return Services(properties)
      ->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kNameProperty,
                       name);
}

HRESULT SetSystemLiveSetting(AccessibleProperties properties, HWND control) {
  VARIANT polite{};
  polite.vt = VT_I4;
  polite.lVal = kPolite;
  return Services(properties)
      ->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSettingProperty,
                    polite);
}

// Removes both annotations this file sets, in one call; the count 2 must match the array's length.
HRESULT ClearSystemProperties(AccessibleProperties properties, HWND control) {
  MSAAPROPID both[] = {kNameProperty, kLiveSettingProperty};
  return Services(properties)
      ->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, both, 2);
}

// Ends the caller's reference; the pointer must not be used after this.
void ReleaseSystemProperties(AccessibleProperties properties) {
  Services(properties)->Release();
}

}  // namespace

// The entries looked up in user32 are null on older systems; WindowDpi and KeepOwnFontAcrossScales
// test them before calling.
WindowApi TheWindowsApi() {
  return {
      FindSystemFunction<decltype(WindowApi::GetDpiForWindow)>(L"user32.dll", "GetDpiForWindow"),
      SystemDpiOfScreen,
      FindSystemFunction<decltype(WindowApi::SetDialogControlDpiChangeBehavior)>(
          L"user32.dll", "SetDialogControlDpiChangeBehavior"),
      ::NotifyWinEvent,
      CreateSystemProperties,
      SetSystemName,
      SetSystemLiveSetting,
      ClearSystemProperties,
      ReleaseSystemProperties,
  };
}

const WindowApi& WindowCalls() {
  return TableInUse();
}

namespace detail {
WindowApi& WindowApiInUse() {
  return TableInUse();
}
}  // namespace detail

}  // namespace win32
