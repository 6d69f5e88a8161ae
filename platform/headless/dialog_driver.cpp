// Driving the headless dialogs as a user would, and reading what they show.
#include "platform/headless/dialog_driver.h"

#include "platform/headless/headless_state.h"

namespace sim {
namespace headless {
namespace {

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
}  // namespace headless

using headless::EventKind;
using headless::TheState;

void ClickButton(ui::WindowHandle window, int id) {
  headless::QueueInput(window, EventKind::click, id);
}

void PressEnter(ui::WindowHandle window) {
  headless::QueueInput(window, EventKind::enter);
}

void PressEscape(ui::WindowHandle window) {
  headless::QueueInput(window, EventKind::escape);
}

void ClickCloseBox(ui::WindowHandle window) {
  headless::QueueInput(window, EventKind::closeBox);
}

void FocusControl(ui::WindowHandle window, int id) {
  headless::QueueInput(window, EventKind::focus, id);
}

void SetMinimised(ui::WindowHandle window, bool minimised) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  if (auto* record = headless::FindDialog(state, window)) record->minimised = minimised;
}

void AnswerNextQuestion(bool yes) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  state.questionAnswers.push_back(yes);
}

void AnswerNextModal(std::function<void()> whileOpen) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  state.modalSteps.push_back(std::move(whileOpen));
}

std::vector<int> DialogsShown() {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  return state.dialogsShown;
}

std::optional<WindowView> ViewWindow(ui::WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  const auto* record = headless::FindDialog(state, window);
  if (record == nullptr) return std::nullopt;
  WindowView view;
  view.handle = window;
  view.templateId = record->templateId;
  view.caption = record->caption;
  view.style = record->style;
  view.exStyle = record->exStyle;
  view.client = record->client;
  for (const auto& control : record->controls)
    view.controls.push_back(headless::View(state, control));
  view.focus = record->focus;
  view.enabled = record->enabled;
  view.minimised = record->minimised;
  view.bigIcon = {record->bigIcon};
  view.smallIcon = {record->smallIcon};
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
  auto* record = headless::FindDialog(state, window);
  auto* control = record != nullptr ? record->FindControl(id) : nullptr;
  if (control == nullptr) return std::nullopt;
  return headless::View(state, *control);
}

std::vector<CommonControlsCall> CommonControlsInitialisations() {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  return state.commonControls;
}

void OverrideString(int id, std::wstring text) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  state.stringOverrides[id] = std::move(text);
}

void TranscribeStatusControl(int id) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  state.statusControl = id;
}

TaskbarButton TaskbarButtonOf(ui::WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  const auto found = state.taskbarButtons.find(window.value);
  return found == state.taskbarButtons.end() ? TaskbarButton{} : found->second;
}

void HoldMessageBoxes(bool hold) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  state.holdBoxes = hold;
  state.changed.notify_all();
}

std::vector<std::wstring> MessageBoxesShown() {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  return state.boxesShown;
}

bool WaitForHeldMessageBox(std::chrono::milliseconds timeout) {
  auto& state = TheState();
  std::unique_lock lock(state.mutex);
  return state.changed.wait_for(lock, timeout, [&] { return state.boxesHeld > 0; });
}

void DismissMessageBox() {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  if (state.boxesHeld == 0) return;
  --state.boxesHeld;
  ++state.dismissals;
  state.changed.notify_all();
}

}  // namespace sim
