// What a screen reader says of the window's controls: the names of those whose text does
// not say what they are, and the control whose changes it reads out unasked.
#pragma once

#include <string_view>

#include "platform/ui/window.h"

namespace ui {

// The name a screen reader says for the control, in place of its text.
void NameForScreenReaders(WindowHandle control, std::wstring_view name);
// A control whose every change a screen reader reads out once it is told (politely: after
// what it is saying).
void MarkLiveRegion(WindowHandle control);
// Tells screen readers that the live region's text changed.
void AnnounceLiveRegion(WindowHandle control);

}  // namespace ui
