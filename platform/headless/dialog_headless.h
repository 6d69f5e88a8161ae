// The dialog framework without a screen: dialogs made from the compiled templates, their
// message queues and modal loops, on the simulated machine and on Linux. The calling
// thread is the user-interface thread of the dialogs it opens: it alone dispatches their
// messages, when it pumps. Input and what the dialogs show go through dialog_driver.h.
//
// Posted messages and input are queued and dispatched in order of arrival. Device-change
// broadcasts delivered by the thread that runs the dialog are handled at once; from any
// other thread they are queued, and the sender waits until the dialog has handled them.
// A message box or dialog that opens modally on this thread runs a nested loop that keeps
// dispatching the thread's queued messages while input to the dialogs beneath it is
// dropped. Unless a test answers it in advance (AnswerNextModal) or holds message boxes,
// it is dismissed as soon as that loop is idle.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace headless {

// Makes the dialog's window from its template and has it handle WM_INITDIALOG, as the
// modal loop does before it starts. False when the template does not exist.
bool OpenDialog(ui::Dialog& dialog);
// Destroys the window (the dialog handles WM_DESTROY); queued messages for it are dropped.
void CloseDialog(ui::Dialog& dialog);
// The value the dialog was ended with, once it has been.
std::optional<std::intptr_t> DialogResult(ui::WindowHandle window);

// A broadcast of WM_DEVICECHANGE with this event and these bytes behind lParam (null
// when `broadcast` is nullopt). Returns the dialog's answer when handled at once.
std::optional<ui::Result> DeliverDeviceChange(
    ui::WindowHandle window, ui::WParam event,
    std::optional<std::span<const std::uint8_t>> broadcast);

// Dispatches queued messages until none is left; returns how many.
std::size_t PumpUntilIdle();
// Dispatches, waiting for other threads' posts, until a message with this id has been
// handled by the window. False after the timeout (a guard, not a pacing check).
bool PumpUntilMessage(ui::WindowHandle window, ui::Message message,
                      std::chrono::milliseconds timeout);

// Told after each message handler that a dialog of the calling thread ran for its queue,
// its initialisation, its destruction or a broadcast, with the real time the handler took
// less the time it spent in modal boxes and dialogs, which wait for the user. A handler
// run inside such a modal loop is told of on its own. Set it on the thread that runs the
// dialogs while none of their handlers runs; null stops it.
using HandlerTimer =
    std::function<void(ui::Message message, ui::WParam wParam, std::chrono::nanoseconds spent)>;
void TimeHandlers(HandlerTimer timer);

// The dialog window this thread opened last and has not closed, or the null handle.
ui::WindowHandle TopDialog();

}  // namespace headless
