/*
 * Holds the single headless state and the helpers the other headless files share, and plays the
 * bare windows, the taskbar and the message boxes of ui.h against it. Posting appends an event to
 * the state's queue only for a window that is open, and the test takes it off with
 * TakePostedMessage or WaitForPostedMessage. A message box is first written to the transcript. On
 * a thread that runs dialogs it then goes through the nested modal loop. On any other thread it
 * returns at once, or, while boxes are held, blocks on the state's condition variable until the
 * test dismisses it. Every change that a waiter could be watching for ends with notify_all on that
 * condition variable.
 */
#include "platform/headless/ui_headless.h"

#include <algorithm>

#include "platform/headless/state_headless.h"
#include "transcript/transcript.h"

namespace headless {
namespace detail {

State& TheState() {
  // A function-local static, built on first use, so every headless file shares the same state
  // through this one accessor.
  static State state;
  return state;
}

void* NewHandle(State& state) {
  // Each call moves the counter on by 0x10, so successive calls give distinct, non-null fake
  // handles for paint contexts, fonts, icons and notifications.
  state.nextHandle += 0x10;
  return reinterpret_cast<void*>(state.nextHandle);
}

Window* FindDialog(State& state, ui::WindowHandle window) {
  const auto found = state.dialogs.find(window.value);
  return found == state.dialogs.end() ? nullptr : &found->second;
}

// Gives nothing while no script holds boxes, and the box then closes at once. Otherwise it returns
// the dismissal count at which this box counts as dismissed. For example, with 2 dismissals made
// and no box held, boxesHeld becomes 1 and this box waits for dismissal 3.
std::optional<std::size_t> HoldBox(State& state) {
  if (!state.script || !state.script->holdBoxes) return std::nullopt;
  auto& script = *state.script;
  ++script.boxesHeld;
  state.changed.notify_all();
  return script.dismissals + script.boxesHeld;
}

bool BoxStillHeld(const State& state, std::size_t awaitedDismissals) {
  // Also false once the script is reset or holding is turned off, which releases every waiting box
  // whatever its count.
  return state.script && state.script->holdBoxes && state.script->dismissals < awaitedDismissals;
}

// A thread counts as running dialogs while any open dialog is recorded as run by it.
bool ThreadRunsDialogs(State& state) {
  const auto self = std::this_thread::get_id();
  for (const auto& [handle, window] : state.dialogs) {
    if (window.thread == self) return true;
  }
  return false;
}

bool WindowExists(State& state, ui::WindowHandle window) {
  // Known either as a bare window opened by OpenWindow or as a dialog; a null handle never exists.
  return window.value != nullptr &&
         (state.rawWindows.count(window.value) != 0 || state.dialogs.count(window.value) != 0);
}

}  // namespace detail

namespace {

using headless::detail::TheState;

std::string MessageName(std::uint32_t message) {
  switch (message) {
    case 0x0C00:
      return "WM_OTA_PROGRESS";
    case 0x0C01:
      return "WM_OTA_RESULT";
    default:
      // Any other message is shown as its low 16 bits in hex, high byte first; higher bits are
      // dropped.
      return "0x" + transcript::HexBytes({{static_cast<std::uint8_t>(message >> 8),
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
  // Messages already queued for the window are dropped with it, so a later take for the same
  // handle finds none of them.
  std::erase_if(state.events, [&](const headless::detail::Event& e) { return e.window == window; });
}

std::optional<PostedMessage> TakePostedMessage(ui::WindowHandle window) {
  // A zero timeout makes the wait check the queue once without blocking.
  return WaitForPostedMessage(window, std::chrono::milliseconds(0));
}

std::optional<PostedMessage> WaitForPostedMessage(ui::WindowHandle window,
                                                  std::chrono::milliseconds timeout) {
  auto& state = TheState();
  std::unique_lock lock(state.mutex);
  auto first = [&] {
    return std::find_if(
        state.events.begin(), state.events.end(), [&](const headless::detail::Event& e) {
          // Only posted events are taken; other kinds of event queued for the same window stay.
          return e.window == window && e.kind == headless::detail::EventKind::posted;
        });
  };
  // Rechecked on every wake-up, so a post for another window does not end the wait early; nullopt
  // means nothing arrived in time.
  if (!state.changed.wait_for(lock, timeout, [&] { return first() != state.events.end(); })) {
    return std::nullopt;
  }
  const auto found = first();
  PostedMessage message{found->window, found->message, found->wParam, found->lParam};
  // Only the first matching event is removed, so messages for one window come off in the order
  // they were posted.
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
  // Dropping the script ends holding, so boxes blocked in ShowMessageBox see BoxStillHeld as false
  // on the notify below.
  state.script.reset();
  state.statusControl = 0;
  state.taskbarButtons.clear();
  state.changed.notify_all();
}

}  // namespace headless

namespace ui {

bool PostToWindow(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                  std::intptr_t lParam) {
  auto& state = headless::TheState();
  bool delivered = false;
  {
    std::lock_guard lock(state.mutex);
    // Recorded under the lock so the transcript keeps the queue's order.
    transcript::Record("post", {{"msg", headless::MessageName(message)},
                                {"wparam", static_cast<std::int64_t>(wParam)},
                                {"lparam", static_cast<std::int64_t>(lParam)}});
    // The post is written to the transcript even when the window does not exist; only the queue
    // and the result depend on it.
    if (headless::detail::WindowExists(state, window)) {
      headless::detail::Event event;
      event.window = window;
      event.message = message;
      event.wParam = wParam;
      event.lParam = lParam;
      state.events.push_back(std::move(event));
      delivered = true;
    }
  }
  // Notified after the lock is released, so a woken waiter can take the lock straight away.
  state.changed.notify_all();
  return delivered;
}

void ClearTaskbarProgress(WindowHandle window) {
  transcript::Record("taskbar", {{"state", std::string("clear")}});
  auto& state = headless::TheState();
  std::lock_guard lock(state.mutex);
  // Resets the button to its default values, including its count of progress updates.
  state.taskbarButtons[window.value] = {};
}

void ShowTaskbarProgress(WindowHandle window, int position, int range) {
  auto& state = headless::TheState();
  std::lock_guard lock(state.mutex);
  auto& button = state.taskbarButtons[window.value];
  button.state = headless::TaskbarButton::State::progress;
  button.position = position;
  button.range = range;
  // Counts every update, including one that repeats the position, so a test can see how often
  // progress was reported.
  ++button.progressUpdates;
}

void EndTaskbarProgress(WindowHandle window, bool succeeded) {
  transcript::Record("taskbar", {{"state", std::string(succeeded ? "done" : "error")}});
  auto& state = headless::TheState();
  std::lock_guard lock(state.mutex);
  state.taskbarButtons[window.value].state =
      succeeded ? headless::TaskbarButton::State::done : headless::TaskbarButton::State::error;
}

// Shown as a box like any other; the answer is the one the test gave, taken when the box
// closes, or the default button's.
bool AskYesNo(WindowHandle, const std::wstring& text) {
  // Blocks for as long as the box is held or its modal loop runs; only then is the answer taken.
  ShowMessageBox(text);
  auto& state = headless::TheState();
  std::lock_guard lock(state.mutex);
  // The script may have been reset while the box was open; with no answer left the result is No.
  if (!state.script || state.script->questionAnswers.empty()) return false;
  const bool yes = state.script->questionAnswers.front();
  state.script->questionAnswers.pop_front();
  return yes;
}

void ShowMessageBox(const std::wstring& text) {
  transcript::Record("message_box", {{"text", texts::Utf8(text)}});
  auto& state = headless::TheState();
  std::unique_lock lock(state.mutex);
  // Kept only while the user is scripted, but the transcript entry above is written either way.
  if (state.script) state.script->boxesShown.push_back(text);
  if (headless::detail::ThreadRunsDialogs(state)) {
    // Takes the unique lock, so the nested loop can release it while the dialog thread keeps
    // working.
    headless::detail::RunMessageBoxLoop(lock);
    return;
  }
  const auto awaited = headless::detail::HoldBox(state);
  if (!awaited) return;
  // The wait predicate is rechecked on every notify, so dismissals of other boxes wake this thread
  // without releasing it.
  state.changed.wait(lock, [&] { return !headless::detail::BoxStillHeld(state, *awaited); });
}

}  // namespace ui
