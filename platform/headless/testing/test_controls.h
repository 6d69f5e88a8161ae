// The user at the headless boxes and dialogs as a test scripts them: answers given ahead,
// boxes held until dismissed, strings served in place of the built ones, and counts of
// what was shown. Nothing here is linked into a shipped program, where every box closes
// with its default button as it shows and nothing is kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace headless {

// Starts keeping the record below, empty; a reset of the user interface ends it. Every
// control here starts it too.
void ScriptTheUser();

// The next modal message box or dialog that opens on a thread that runs dialogs calls
// `whileOpen` once its loop is idle, and is dismissed (OK, or Cancel for a dialog) when
// it returns and the queue is idle again. Answers are taken in order.
void AnswerNextModal(std::function<void()> whileOpen);
// Template ids of the dialogs run modally, in order.
std::vector<int> DialogsShown();

struct CommonControlsCall {
  std::uint32_t structSize = 0;
  std::uint32_t classes = 0;
  friend bool operator==(const CommonControlsCall&, const CommonControlsCall&) = default;
};
std::vector<CommonControlsCall> CommonControlsInitialisations();

// By default a message box is dismissed the moment it is shown. When held, the
// showing thread waits until the test dismisses it. A box shown by a thread that runs
// dialogs goes through their nested modal loop instead (headless_dialogs.h).
void HoldMessageBoxes(bool hold);
// How the user answers the next Yes/No question; unanswered questions get No, the
// default button. Answers are taken in order, when each question's box closes.
void AnswerNextQuestion(bool yes);
std::vector<std::wstring> MessageBoxesShown();
bool WaitForHeldMessageBox(std::chrono::milliseconds timeout);
void DismissMessageBox();

// Serves this text for the string resource id in place of the built one.
void OverrideString(int id, std::wstring text);

}  // namespace headless
