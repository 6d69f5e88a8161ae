// Driving the headless dialogs as a user would (clicks, keys) and reading everything they
// show: their windows and controls, the taskbar button. The programs that run the window
// without a screen drive it through this, and so do the tests (which script the user's
// answers to boxes with headless/testing/test_controls.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/dialog_headless.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace headless {

// Input, queued.
void ClickButton(ui::WindowHandle window, int id);
void PressEnter(ui::WindowHandle window);
void PressEscape(ui::WindowHandle window);
void ClickCloseBox(ui::WindowHandle window);
void FocusControl(ui::WindowHandle window, int id);
// Minimised by other means than a minimise box, such as the taskbar.
void SetMinimised(ui::WindowHandle window, bool minimised);

struct ControlView {
  ui::WindowHandle handle;
  int id = 0;
  std::wstring className;
  std::wstring text;
  std::optional<std::uint16_t> textOrdinal;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  bool enabled = true;
  int rangeLow = 0;
  int rangeHigh = 100;
  int position = 0;
  ui::FontHandle fontHandle;
  std::optional<ui::FontSpec> font;  // nullopt without a font, or when it was deleted
  bool ownFont = false;              // kept when the window changes scale
  std::wstring screenReaderName;     // empty: a screen reader says the control's text
  bool liveRegion = false;
  int liveRegionAnnouncements = 0;
};

struct MenuItemView {
  bool separator = false;
  unsigned id = 0;
  std::wstring text;
  friend bool operator==(const MenuItemView&, const MenuItemView&) = default;
};

struct IconDrawView {
  int x = 0;
  int y = 0;
  ui::IconHandle icon;
  friend bool operator==(const IconDrawView&, const IconDrawView&) = default;
};

struct WindowView {
  ui::WindowHandle handle;
  int templateId = 0;
  std::wstring caption;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  ui::Rect client;
  std::vector<ControlView> controls;  // in template order
  int focus = 0;                      // id of the control with the focus, 0 for none
  bool enabled = true;
  bool minimised = false;
  ui::IconHandle bigIcon;
  ui::IconHandle smallIcon;
  bool hasSystemMenu = false;
  std::vector<MenuItemView> systemMenu;  // the items the program appended
  std::vector<int> boundControls;        // ids, in the order control objects took them
  std::vector<ui::Guid> deviceNotifications;
  std::vector<IconDrawView> iconDraws;
  int iconErasures = 0;
  int defaultPaints = 0;
};

// Nullopt when no such dialog window exists.
std::optional<WindowView> ViewWindow(ui::WindowHandle window);
std::optional<ControlView> ViewControl(ui::WindowHandle window, int id);

// What a window's taskbar button would show. Its ends (cleared, done, error) also go
// into the transcript; its progress does not, as the window's thread takes it at no
// fixed point of the worker's run.
struct TaskbarButton {
  enum class State { none, progress, done, error } state = State::none;
  int position = 0;
  int range = 0;
  int progressUpdates = 0;
};
TaskbarButton TaskbarButtonOf(ui::WindowHandle window);

// Text changes of controls with this id go into the transcript as "status" events.
void TranscribeStatusControl(int id);

}  // namespace headless
