// Driving the headless dialogs as a user would, and reading what they show.
#include "platform/headless/dialog_driver.h"

#include "platform/headless/state_headless.h"

namespace headless {
namespace detail {
namespace {

// Copies a control record into a snapshot; the caller holds state.mutex. The font is looked up by
// handle, so a handle with no entry in state.fonts leaves font nullopt while fontHandle still
// carries the handle.
ControlView View(State& state, const Control& control) {
  ControlView view;
  view.handle = control.handle;
  view.id = control.id;
  view.className = control.className;
  view.text = control.text;
  view.textOrdinal = control.textOrdinal;
  view.style = control.style;
  view.exStyle = control.exStyle;
  view.x = control.x;
  view.y = control.y;
  view.cx = control.cx;
  view.cy = control.cy;
  view.enabled = control.enabled;
  view.rangeLow = control.rangeLow;
  view.rangeHigh = control.rangeHigh;
  view.position = control.position;
  view.fontHandle = {control.font};
  if (const auto font = state.fonts.find(control.font); font != state.fonts.end()) {
    view.font = font->second;
  }
  view.ownFont = control.ownFont;
  view.screenReaderName = control.screenReaderName;
  view.liveRegion = control.liveRegion;
  view.liveRegionAnnouncements = control.liveRegionAnnouncements;
  return view;
}

}  // namespace
}  // namespace detail

using headless::detail::EventKind;
using headless::detail::TheState;

// The input functions only queue an event. Nothing happens until the thread that opened the window
// pumps, and at that point a disabled control or a window that takes no input can still drop it.
void ClickButton(ui::WindowHandle window, int id) {
  headless::detail::QueueInput(window, EventKind::click, id);
}

void PressEnter(ui::WindowHandle window) {
  headless::detail::QueueInput(window, EventKind::enter);
}

void PressEscape(ui::WindowHandle window) {
  headless::detail::QueueInput(window, EventKind::escape);
}

void ClickCloseBox(ui::WindowHandle window) {
  headless::detail::QueueInput(window, EventKind::closeBox);
}

void FocusControl(ui::WindowHandle window, int id) {
  headless::detail::QueueInput(window, EventKind::focus, id);
}

// Changes the record at once under the lock rather than through the queue; an unknown window is
// ignored.
void SetMinimised(ui::WindowHandle window, bool minimised) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  if (auto* record = headless::detail::FindDialog(state, window)) record->minimised = minimised;
}

// The whole snapshot is built under one lock, so controls, focus and counters all come from the
// same moment.
std::optional<WindowView> ViewWindow(ui::WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  const auto* record = headless::detail::FindDialog(state, window);
  if (record == nullptr) return std::nullopt;
  WindowView view;
  view.handle = window;
  view.templateId = record->templateId;
  view.caption = record->caption;
  view.style = record->style;
  view.exStyle = record->exStyle;
  view.client = record->client;
  for (const auto& control : record->controls)
    view.controls.push_back(headless::detail::View(state, control));
  view.focus = record->focus;
  view.enabled = record->enabled;
  view.minimised = record->minimised;
  view.bigIcon = {record->bigIcon};
  view.smallIcon = {record->smallIcon};
  // Tells whether a system menu handle was made at opening; systemMenu holds only the items
  // appended since.
  view.hasSystemMenu = record->systemMenu != nullptr;
  view.systemMenu = record->systemMenuItems;
  view.boundControls = record->bound;
  view.deviceNotifications = record->notifications;
  view.iconDraws = record->iconDraws;
  view.iconErasures = record->iconErasures;
  view.defaultPaints = record->defaultPaints;
  return view;
}

std::optional<ControlView> ViewControl(ui::WindowHandle window, int id) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  auto* record = headless::detail::FindDialog(state, window);
  // A missing window and a missing control both give nullopt.
  auto* control = record != nullptr ? record->FindControl(id) : nullptr;
  if (control == nullptr) return std::nullopt;
  return headless::detail::View(state, *control);
}

// Only one id is kept: a later call replaces the earlier one.
void TranscribeStatusControl(int id) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  state.statusControl = id;
}

TaskbarButton TaskbarButtonOf(ui::WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  // A window whose button never changed gets a default TaskbarButton: state none, all counts zero.
  const auto found = state.taskbarButtons.find(window.value);
  return found == state.taskbarButtons.end() ? TaskbarButton{} : found->second;
}

}  // namespace headless
