/*
 * Implements the test's scripted user on top of the shared headless state. Every function takes
 * the state's mutex, creates the record on first use through Script, and then reads or edits it,
 * so any control call starts the record. The box calls work with ShowMessageBox in ui_headless.cpp
 * through the state's condition variable. A held box raises boxesHeld, WaitForHeldMessageBox waits
 * for that, and DismissMessageBox turns one held box into a dismissal that the showing thread is
 * waiting to see.
 */
#include "platform/headless/testing/test_controls.h"

#include "platform/headless/state_headless.h"

namespace headless {
namespace {

// Under the lock.
detail::ScriptedUser& Script(detail::State& state) {
  // Created lazily and empty, so the first caller, whichever control it is, starts the record.
  if (!state.script) state.script.emplace();
  return *state.script;
}

}  // namespace

void ScriptTheUser() {
  auto& state = detail::TheState();
  std::lock_guard lock(state.mutex);
  Script(state);
}

void AnswerNextQuestion(bool yes) {
  auto& state = detail::TheState();
  std::lock_guard lock(state.mutex);
  auto& script = Script(state);
  script.questionAnswers.push_back(yes);
}

void AnswerNextModal(std::function<void()> whileOpen) {
  auto& state = detail::TheState();
  std::lock_guard lock(state.mutex);
  auto& script = Script(state);
  script.modalSteps.push_back(std::move(whileOpen));
}

std::vector<int> DialogsShown() {
  auto& state = detail::TheState();
  std::lock_guard lock(state.mutex);
  auto& script = Script(state);
  // Returned as a copy taken under the lock, so the test can read it while boxes and dialogs keep
  // appending.
  return script.dialogsShown;
}

std::vector<CommonControlsCall> CommonControlsInitialisations() {
  auto& state = detail::TheState();
  std::lock_guard lock(state.mutex);
  std::vector<CommonControlsCall> calls;
  // The record keeps each call as a pair; it is turned into the public struct so the test can
  // compare calls with ==.
  for (const auto& [structSize, classes] : Script(state).commonControls) {
    calls.push_back({structSize, classes});
  }
  return calls;
}

void OverrideString(int id, std::wstring text) {
  auto& state = detail::TheState();
  std::lock_guard lock(state.mutex);
  auto& script = Script(state);
  script.stringOverrides[id] = std::move(text);
}

void HoldMessageBoxes(bool hold) {
  auto& state = detail::TheState();
  std::lock_guard lock(state.mutex);
  auto& script = Script(state);
  script.holdBoxes = hold;
  // Wakes the threads blocked in ShowMessageBox; once holding is off, BoxStillHeld is false for
  // each of them and they return.
  state.changed.notify_all();
}

std::vector<std::wstring> MessageBoxesShown() {
  auto& state = detail::TheState();
  std::lock_guard lock(state.mutex);
  auto& script = Script(state);
  return script.boxesShown;
}

bool WaitForHeldMessageBox(std::chrono::milliseconds timeout) {
  auto& state = detail::TheState();
  std::unique_lock lock(state.mutex);
  auto& script = Script(state);
  // True as soon as at least one box is held, even one that was already held before the call;
  // false when the timeout passes first.
  return state.changed.wait_for(lock, timeout, [&] { return script.boxesHeld > 0; });
}

void DismissMessageBox() {
  auto& state = detail::TheState();
  std::lock_guard lock(state.mutex);
  auto& script = Script(state);
  // With no box held there is nothing to dismiss, and the dismissal count is left as it is.
  if (script.boxesHeld == 0) return;
  --script.boxesHeld;
  // Each held box waits until the dismissal count reaches the number HoldBox gave it, so boxes are
  // released one per call, in the order they were held.
  ++script.dismissals;
  state.changed.notify_all();
}

}  // namespace headless
