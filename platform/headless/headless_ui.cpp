/*
 * Keeps the headless window system in one process-wide State behind one mutex, which the public
 * calls here take before touching it. Bare windows exist between OpenWindow and CloseWindow.
 * PostToWindow records each post in the transcript and queues it as an event for an existing
 * window, and a test takes or waits for those events in arrival order. Message boxes record their
 * text and either run the nested loop on a dialog thread or, with boxes held, block on the changed
 * condition until dismissed. Taskbar calls keep each window's button state, and ResetUi empties it
 * all between tests.
 */
#include "platform/headless/headless_ui.h"

#include <algorithm>

#include "platform/headless/headless_state.h"
#include "transcript/transcript.h"

namespace sim {
namespace headless {

// A function-local static, so it is built on first use, thread-safely, and every caller shares it.
State& TheState() {
  static State state;
  return state;
}

// Each call moves 0x10 past the last handle, so handles are distinct and never reuse an earlier
// value.
void* NewHandle(State& state) {
  state.nextHandle += 0x10;
  return reinterpret_cast<void*>(state.nextHandle);
}

Window* FindDialog(State& state, ui::WindowHandle window) {
  const auto found = state.dialogs.find(window.value);
  // The pointer stays valid until that dialog's entry is erased, as std::map never moves its
  // nodes.
  return found == state.dialogs.end() ? nullptr : &found->second;
}

bool ThreadRunsDialogs(State& state) {
  const auto self = std::this_thread::get_id();
  for (const auto& [handle, window] : state.dialogs) {
    if (window.thread == self) return true;
  }
  return false;
}

bool WindowExists(State& state, ui::WindowHandle window) {
  // A null handle never exists; otherwise a window counts whether it was opened bare or as a
  // dialog.
  return window.value != nullptr &&
         (state.rawWindows.count(window.value) != 0 || state.dialogs.count(window.value) != 0);
}

}  // namespace headless

namespace {

using headless::TheState;

// Names the two OTA messages; any other is shown by its low 16 bits, high byte first, so bits
// above 16 are dropped.
std::string MessageName(std::uint32_t message) {
  switch (message) {
    case 0x0C00:
      return "WM_OTA_PROGRESS";
    case 0x0C01:
      return "WM_OTA_RESULT";
    default:
      return "0x" + HexBytes({{static_cast<std::uint8_t>(message >> 8),
                               static_cast<std::uint8_t>(message)}});
  }
}

}  // namespace

void OpenWindow(ui::WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  state.rawWindows.insert(window.value);
}

void CloseWindow(ui::WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  state.rawWindows.erase(window.value);
  // Events already queued for the window go too, so no later take or wait returns a message posted
  // before it closed.
  std::erase_if(state.events, [&](const headless::Event& e) { return e.window == window; });
}

std::optional<PostedMessage> TakePostedMessage(ui::WindowHandle window) {
  // A zero timeout still checks the queue once, since wait_for with a predicate tests it before
  // waiting.
  return WaitForPostedMessage(window, std::chrono::milliseconds(0));
}

std::optional<PostedMessage> WaitForPostedMessage(ui::WindowHandle window,
                                                  std::chrono::milliseconds timeout) {
  auto& state = TheState();
  std::unique_lock lock(state.mutex);
  // The oldest posted event for this window; other windows' events and other kinds stay queued.
  auto first = [&] {
    return std::find_if(state.events.begin(), state.events.end(), [&](const headless::Event& e) {
      return e.window == window && e.kind == headless::EventKind::posted;
    });
  };
  // The predicate guards against spurious wakeups; false comes back only when the timeout passes
  // with nothing queued.
  if (!state.changed.wait_for(lock, timeout, [&] { return first() != state.events.end(); })) {
    return std::nullopt;
  }
  // Looked up again rather than kept from the predicate; the lock has been held since, so it is
  // still there.
  const auto found = first();
  PostedMessage message{found->window, found->message, found->wParam, found->lParam};
  state.events.erase(found);
  return message;
}

void ResetUi() {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  state.rawWindows.clear();
  state.dialogs.clear();
  state.controls.clear();
  state.menus.clear();
  state.paintContexts.clear();
  state.fonts.clear();
  state.events.clear();
  state.boxesShown.clear();
  state.holdBoxes = false;
  state.boxesHeld = 0;
  state.modalSteps.clear();
  state.questionAnswers.clear();
  state.dialogsShown.clear();
  state.stringOverrides.clear();
  state.commonControls.clear();
  state.statusControl = 0;
  state.taskbarButtons.clear();
  // Wakes every waiter: a thread held in ShowMessageBox sees holdBoxes false and returns, and a
  // message wait sees the empty queue and keeps waiting.
  state.changed.notify_all();
}

}  // namespace sim

namespace ui {

bool PostToWindow(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                  std::intptr_t lParam) {
  auto& state = sim::TheState();
  bool delivered = false;
  {
    std::lock_guard lock(state.mutex);
    // Recorded under the lock so the transcript keeps the queue's order.
    sim::Record("post", {{"msg", sim::MessageName(message)},
                         {"wparam", static_cast<std::int64_t>(wParam)},
                         {"lparam", static_cast<std::int64_t>(lParam)}});
    // The post is recorded even when no such window exists; only delivery depends on it, and the
    // return value says which.
    if (sim::headless::WindowExists(state, window)) {
      sim::headless::Event event;
      event.window = window;
      event.message = message;
      event.wParam = wParam;
      event.lParam = lParam;
      state.events.push_back(std::move(event));
      delivered = true;
    }
  }
  // Notified after the lock is released, so a woken waiter does not block straight away on the
  // mutex; every post notifies, delivered or not.
  state.changed.notify_all();
  return delivered;
}

void ClearTaskbarProgress(WindowHandle window) {
  sim::Record("taskbar", {{"state", std::string("clear")}});
  auto& state = sim::TheState();
  std::lock_guard lock(state.mutex);
  // Replaces the button with a default one: state none, and position, range and update count back
  // to zero.
  state.taskbarButtons[window.value] = {};
}

void ShowTaskbarProgress(WindowHandle window, int position, int range) {
  auto& state = sim::TheState();
  std::lock_guard lock(state.mutex);
  // operator[] creates the button on a first update, so a window never cleared still gets one.
  auto& button = state.taskbarButtons[window.value];
  button.state = sim::TaskbarButton::State::progress;
  button.position = position;
  button.range = range;
  ++button.progressUpdates;
}

void EndTaskbarProgress(WindowHandle window, bool succeeded) {
  sim::Record("taskbar", {{"state", std::string(succeeded ? "done" : "error")}});
  auto& state = sim::TheState();
  std::lock_guard lock(state.mutex);
  // Only the state changes; the last position, range and update count stay for the test to read.
  state.taskbarButtons[window.value].state =
      succeeded ? sim::TaskbarButton::State::done : sim::TaskbarButton::State::error;
}

// Shown as a box like any other; the answer is the one the test gave, taken when the box
// closes, or the default button's.
bool AskYesNo(WindowHandle, const std::wstring& text) {
  // The box is shown first, so on a dialog thread or with boxes held the answer is taken only
  // after it has been dismissed.
  ShowMessageBox(text);
  auto& state = sim::TheState();
  std::lock_guard lock(state.mutex);
  // Answers are used in the order the test queued them, one per question.
  if (state.questionAnswers.empty()) return false;
  const bool yes = state.questionAnswers.front();
  state.questionAnswers.pop_front();
  return yes;
}

void ShowMessageBox(const std::wstring& text) {
  sim::Record("message_box", {{"text", sim::Utf8(text)}});
  auto& state = sim::TheState();
  std::unique_lock lock(state.mutex);
  state.boxesShown.push_back(text);
  // On a dialog thread the nested loop runs instead, and holding does not apply.
  if (sim::headless::ThreadRunsDialogs(state)) {
    sim::headless::RunMessageBoxLoop(lock);
    return;
  }
  if (!state.holdBoxes) return;
  ++state.boxesHeld;
  // The box is released once dismissals reach the count held so far: with none dismissed and this
  // the first held box, boxesHeld becomes 1 and one dismissal releases it.
  const std::size_t awaited = state.dismissals + state.boxesHeld;
  // Wakes threads waiting on changed, such as a test waiting for a held box, before this one
  // sleeps.
  state.changed.notify_all();
  // Also returns once the test stops holding boxes.
  state.changed.wait(lock, [&] { return state.dismissals >= awaited || !state.holdBoxes; });
}

}  // namespace ui
