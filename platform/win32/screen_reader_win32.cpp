// Names and the live region as annotations of the system's accessibility layer, which
// every screen reader asks for a control's name and live setting; the live region's
// change is told as the system's own event for it (Windows 8 and later hear it).
#include "platform/win32/screen_reader_win32.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/ui/screen_reader.h"
#include "platform/win32/window_api_win32.h"

namespace {

// Made and used on the user-interface thread only.
win32::AccessibleProperties properties = nullptr;
std::vector<HWND> annotated;

HWND Native(ui::WindowHandle window) {
  return static_cast<HWND>(window.value);
}

// Null where the system has no annotations to offer: the controls keep their own names.
win32::AccessibleProperties Properties() {
  if (properties == nullptr) properties = win32::WindowCalls().CreateAccessibleProperties();
  return properties;
}

void Annotated(HWND control) {
  for (const HWND known : annotated) {
    if (known == control) return;
  }
  annotated.push_back(control);
}

}  // namespace

namespace ui {

void NameForScreenReaders(WindowHandle control, std::wstring_view name) {
  if (Native(control) == nullptr || Properties() == nullptr) return;
  if (SUCCEEDED(win32::WindowCalls().SetAccessibleName(properties, Native(control),
                                                       std::wstring(name).c_str()))) {
    Annotated(Native(control));
  }
}

void MarkLiveRegion(WindowHandle control) {
  if (Native(control) == nullptr || Properties() == nullptr) return;
  if (SUCCEEDED(win32::WindowCalls().SetPoliteLiveSetting(properties, Native(control)))) {
    Annotated(Native(control));
  }
}

void AnnounceLiveRegion(WindowHandle control) {
  if (Native(control) == nullptr) return;
  win32::WindowCalls().NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, Native(control), OBJID_CLIENT,
                                      CHILDID_SELF);
}

}  // namespace ui

namespace win32 {

void ForgetScreenReaderAnnotations() {
  if (properties == nullptr) return;
  const auto& system = WindowCalls();
  for (const HWND control : annotated) system.ClearAccessibleProperties(properties, control);
  annotated.clear();
  system.ReleaseAccessibleProperties(properties);
  properties = nullptr;
}

}  // namespace win32
