// The dialog framework's modal side without a screen: windows made from the
// built templates, the event loop, the system's handling of keys, the close box and
// modal boxes.
#include "platform/headless/dialog_headless.h"

#include <algorithm>
#include <cwctype>

#include "platform/headless/state_headless.h"
#include "transcript/transcript.h"

namespace headless {
namespace detail {
namespace {

// Window and button style bits as the parsed templates carry them; kBsTypeMask selects a button's
// type.
constexpr std::uint32_t kWsTabStop = 0x00010000;
constexpr std::uint32_t kWsVisible = 0x10000000;
constexpr std::uint32_t kWsDisabled = 0x08000000;
constexpr std::uint32_t kWsSysMenu = 0x00080000;
constexpr std::uint32_t kBsTypeMask = 0x0F;
constexpr std::uint32_t kBsDefPushButton = 0x01;

// A hang guard for loops that wait on other threads.
constexpr auto kFarAway = std::chrono::hours(24);
// A guard against a window that never pumps, not a pacing: a sender waits no longer.
constexpr auto kSentBroadcastGuard = std::chrono::seconds(10);

// Handler timing, for the thread that runs the dialogs.
thread_local HandlerTimer handlerTimer;
// Time this thread has spent inside modal loops so far; ModalWait adds to it, and TimedDispatch
// subtracts the part that grew during a handler.
thread_local std::chrono::nanoseconds modalTime{0};

// Without a timer this is a plain dispatch. Example: a handler runs 50 ms in total, 40 ms of them
// in a message box's loop, so modalTime grows by 40 ms and the timer is told 10 ms. Handlers
// dispatched inside that loop are timed on their own.
ui::Result TimedDispatch(ui::Dialog& dialog, ui::Message message, ui::WParam wParam,
                         ui::LParam lParam) {
  if (!handlerTimer) return dialog.Dispatch(message, wParam, lParam);
  const auto modalBefore = modalTime;
  const auto start = std::chrono::steady_clock::now();
  const ui::Result result = dialog.Dispatch(message, wParam, lParam);
  const auto spent = std::chrono::steady_clock::now() - start - (modalTime - modalBefore);
  handlerTimer(message, wParam, std::chrono::duration_cast<std::chrono::nanoseconds>(spent));
  return result;
}

// A modal loop waits for the user: its time is not the handler's that opened it.
class ModalWait {
 public:
  // Scoped to one modal loop: the destructor adds the elapsed time however the loop exits, and
  // copying is deleted so the time is never added twice.
  ModalWait() : start_(std::chrono::steady_clock::now()) {}
  ModalWait(const ModalWait&) = delete;
  ModalWait& operator=(const ModalWait&) = delete;
  ~ModalWait() { modalTime += std::chrono::steady_clock::now() - start_; }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Only the thread that opened the window dispatches its events, and nothing is dispatched once an
// end result is set; such events stay queued until CloseDialog drops them.
bool IsDispatchable(State& state, const Event& event) {
  const Window* window = FindDialog(state, event.window);
  return window != nullptr && window->thread == std::this_thread::get_id() && !window->endResult;
}

// id goes into WM_COMMAND's wParam and control's handle into lParam; the handle is null when no
// such control exists.
struct Command {
  int id = 0;
  ui::WindowHandle control;
};

// What the system makes of a key or click, or nullopt when the window takes no input.
std::optional<Command> ResolveInput(Window& window, const Event& event) {
  // When the window refuses input, clicks, Enter and Escape are all dropped, with no message.
  if (!window.TakesInput()) return std::nullopt;
  switch (event.kind) {
    case EventKind::click: {
      Control* control = window.FindControl(event.controlId);
      if (control == nullptr || !control->enabled) return std::nullopt;
      // Only a click on a push button moves the focus; other controls get the command but leave
      // focus where it was.
      if (control->IsPushButton()) window.focus = control->id;
      return Command{control->id, control->handle};
    }
    // Example: focus is on an edit box, OK is a plain push button and Cancel the default push
    // button, so Enter sends Cancel's id.
    case EventKind::enter: {
      // A push button with the focus is pressed; elsewhere the default button, or OK.
      Control* focused = window.FindControl(window.focus);
      Control* target = focused != nullptr && focused->IsPushButton() ? focused : nullptr;
      // The target == nullptr test keeps the first default push button in template order, even
      // though the loop runs on.
      for (auto& control : window.controls) {
        if (target == nullptr && control.IsPushButton() &&
            (control.style & kBsTypeMask) == kBsDefPushButton) {
          target = &control;
        }
      }
      if (target == nullptr) target = window.FindControl(ui::kIdOk);
      // With no OK control, IDOK is still sent, with a null control handle.
      if (target == nullptr) return Command{ui::kIdOk, {}};
      if (!target->enabled) return std::nullopt;
      return Command{target->id, target->handle};
    }
    case EventKind::escape: {
      // Escape always sends IDCANCEL, with a null handle if there is no Cancel button; only a
      // disabled Cancel button swallows it.
      Control* cancel = window.FindControl(ui::kIdCancel);
      if (cancel != nullptr && !cancel->enabled) return std::nullopt;
      return Command{ui::kIdCancel, cancel != nullptr ? cancel->handle : ui::WindowHandle{}};
    }
    default:
      return std::nullopt;
  }
}

// The lock is released before each dispatch so the handler can call back into functions that take
// the same mutex, which is not recursive. The dialog pointer is copied first, as the handler may
// erase the window record.
void DispatchEvent(const Event& event) {
  auto& state = TheState();
  std::unique_lock lock(state.mutex);
  Window* window = FindDialog(state, event.window);
  if (window == nullptr) return;
  ui::Dialog* dialog = window->dialog;
  switch (event.kind) {
    case EventKind::posted:
      lock.unlock();
      TimedDispatch(*dialog, event.message, event.wParam, event.lParam);
      return;
    // Focus changes silently: the dialog gets no message.
    case EventKind::focus: {
      Control* control = window->FindControl(event.controlId);
      if (window->TakesInput() && control != nullptr && control->enabled)
        window->focus = control->id;
      return;
    }
    // The close box becomes WM_SYSCOMMAND SC_CLOSE; Dialog::Default turns that into WM_CLOSE,
    // which queues a Cancel command.
    case EventKind::closeBox:
      if (!window->TakesInput()) return;
      lock.unlock();
      TimedDispatch(*dialog, ui::kWmSysCommand, ui::kScClose, 0);
      return;
    case EventKind::deviceChange: {
      lock.unlock();
      transcript::Record("device_change");
      // broadcastIsNull separates a null lParam from an empty payload; the bytes live in the
      // event, which Pump keeps alive until the dispatch returns.
      const auto lParam = event.broadcastIsNull
                              ? ui::LParam{0}
                              : reinterpret_cast<ui::LParam>(event.broadcast.data());
      TimedDispatch(*dialog, ui::kWmDeviceChange, event.wParam, lParam);
      return;
    }
    case EventKind::click:
    case EventKind::enter:
    case EventKind::escape: {
      const auto command = ResolveInput(*window, event);
      if (!command) return;
      lock.unlock();
      TimedDispatch(*dialog, ui::kWmCommand, ui::CommandWParam(command->id, ui::kBnClicked),
                    reinterpret_cast<ui::LParam>(command->control.value));
      return;
    }
  }
}

// Scripted answers are taken first in, first out; without a script there are none. The caller
// holds the mutex.
std::optional<std::function<void()>> TakeModalStep(State& state) {
  if (!state.script || state.script->modalSteps.empty()) return std::nullopt;
  auto step = std::move(state.script->modalSteps.front());
  state.script->modalSteps.pop_front();
  return step;
}

// A closed window counts as ended as well as one with an end result.
bool Ended(State& state, ui::WindowHandle window) {
  const Window* record = FindDialog(state, window);
  return record == nullptr || record->endResult.has_value();
}

}  // namespace

void QueueInput(ui::WindowHandle window, EventKind kind, int controlId) {
  auto& state = TheState();
  {
    std::lock_guard lock(state.mutex);
    Event event;
    event.window = window;
    event.kind = kind;
    event.controlId = controlId;
    state.events.push_back(std::move(event));
  }
  // Notified after the lock is released, so a pump waiting with wait set wakes and can take the
  // mutex straight away.
  state.changed.notify_all();
}

std::size_t PumpIdle(const PumpStop& stop) {
  // With wait false Pump never times out, so value_or only unwraps the count.
  return Pump(stop, false, std::chrono::steady_clock::now()).value_or(0);
}

// The scripted answer is claimed before the first pump, so a modal opened by a handler during that
// pump cannot take it. Order: pump to idle, run the answer, pump again; if the dialog is still
// open, press Escape and pump; if it is still open after that, force Cancel.
void RunDialogLoop(ui::Dialog& dialog) {
  const ModalWait wait;
  auto& state = TheState();
  const ui::WindowHandle window = dialog.Window();
  // Checked before each dispatch, so once the dialog ends the remaining events stay queued for the
  // outer loop.
  const PumpStop ended = [window](State& s, const Event*) { return Ended(s, window); };
  std::optional<std::function<void()>> step;
  {
    std::lock_guard lock(state.mutex);
    step = TakeModalStep(state);
  }
  PumpIdle(ended);
  if (step) {
    (*step)();
    PumpIdle(ended);
  }
  std::unique_lock lock(state.mutex);
  if (Ended(state, window)) return;
  lock.unlock();
  QueueInput(window, EventKind::escape);
  PumpIdle(ended);
  lock.lock();
  // A dialog that refuses Cancel still has to let the test go on.
  if (Window* record = FindDialog(state, window); record != nullptr && !record->endResult) {
    record->endResult = ui::kIdCancel;
  }
}

// Adds change to modalsAbove of this thread's dialogs other than except, so a modal's own window
// keeps taking input. Each +1 must be paired with a -1 for the counts to return to where they
// were.
void HoldBackInput(State& state, int change, ui::WindowHandle except) {
  const auto self = std::this_thread::get_id();
  for (auto& [handle, window] : state.dialogs) {
    if (window.thread == self && handle != except.value) window.modalsAbove += change;
  }
}

bool Control::IsPushButton() const {
  std::wstring lower;
  // Class names are compared case-insensitively, so L"BUTTON" and L"Button" both match.
  for (wchar_t c : className) lower.push_back(static_cast<wchar_t>(std::towlower(c)));
  const std::uint32_t type = style & kBsTypeMask;
  // Only button types 0 and kBsDefPushButton count; other button types under the mask do not.
  return lower == L"button" && (type == 0 || type == kBsDefPushButton);
}

// A linear search: with duplicate ids, the first control in template order wins.
Control* Window::FindControl(int id) {
  for (auto& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

// Dispatches the first queued event this thread may dispatch, skipping others, and repeats. stop
// is called before each dispatch with the event just dispatched, or null at the start and after a
// wait. Returns the count, or nullopt when waiting passed the deadline.
std::optional<std::size_t> Pump(const PumpStop& stop, bool wait,
                                std::chrono::steady_clock::time_point deadline) {
  auto& state = TheState();
  std::size_t dispatched = 0;
  std::unique_lock lock(state.mutex);
  const Event* last = nullptr;
  Event current;
  for (;;) {
    if (stop && stop(state, last)) return dispatched;
    // Reset so that after a wakeup stop does not see the same event a second time.
    last = nullptr;
    const auto next = std::find_if(state.events.begin(), state.events.end(),
                                   [&](const Event& e) { return IsDispatchable(state, e); });
    if (next == state.events.end()) {
      if (!wait) return dispatched;
      // Any notify or spurious wakeup simply rescans the queue.
      if (state.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
        return std::nullopt;
      }
      continue;
    }
    // Moved out of the queue so the pointer handed to stop stays valid after the lock is dropped
    // and the queue changes.
    current = std::move(*next);
    state.events.erase(next);
    lock.unlock();
    DispatchEvent(current);
    ++dispatched;
    lock.lock();
    // A sent broadcast has been handled: clearing its id wakes the sender waiting in
    // DeliverDeviceChange.
    if (current.sentId != 0) {
      state.sentPending.erase(current.sentId);
      state.changed.notify_all();
    }
    last = &current;
  }
}

// Entered and left with the lock held. While the box is open, input to all of this thread's
// dialogs is held back; the box either runs a scripted answer between two idle pumps, waits while
// a test holds it, or returns at once.
void RunMessageBoxLoop(std::unique_lock<std::mutex>& lock) {
  const ModalWait wait;
  auto& state = TheState();
  HoldBackInput(state, +1);
  auto step = TakeModalStep(state);
  if (step) {
    lock.unlock();
    PumpIdle({});
    (*step)();
    PumpIdle({});
    lock.lock();
  } else if (const auto awaited = HoldBox(state)) {
    lock.unlock();
    // Waits for other threads' posts until the hold is released; kFarAway only guards against a
    // hang.
    Pump([held = *awaited](State& s, const Event*) { return !BoxStillHeld(s, held); }, true,
         std::chrono::steady_clock::now() + kFarAway);
    lock.lock();
  }
  HoldBackInput(state, -1);
}

}  // namespace detail

using headless::detail::EventKind;
using headless::detail::TheState;

bool OpenDialog(ui::Dialog& dialog) {
  auto& state = TheState();
  std::unique_lock lock(state.mutex);
  // The template is looked up by the dialog's id; a missing resource or a failed parse returns
  // false before any state changes.
  const auto* resource =
      headless::detail::FindUiResource(kRtDialog, static_cast<std::uint16_t>(dialog.TemplateId()));
  const auto parsed = resource ? ParseDialogTemplate(resource->data) : std::nullopt;
  if (!parsed) return false;
  const ui::WindowHandle handle{headless::detail::NewHandle(state)};
  headless::detail::Window window;
  window.dialog = &dialog;
  // A strictly increasing opening count, which TopDialog uses to find the newest window.
  window.opened = ++state.openings;
  window.thread = std::this_thread::get_id();
  window.templateId = dialog.TemplateId();
  window.caption = parsed->title;
  window.style = parsed->style;
  window.exStyle = parsed->exStyle;
  // Dialog units at the base units of a 9-point dialog font.
  window.client = {0, 0, parsed->cx * 7 / 4, parsed->cy * 15 / 8};
  if (parsed->style & headless::detail::kWsSysMenu) {
    window.systemMenu = headless::detail::NewHandle(state);
    state.menus[window.systemMenu] = handle.value;
  }
  for (const auto& item : parsed->items) {
    headless::detail::Control control;
    control.handle = {headless::detail::NewHandle(state)};
    // The id goes through a 16-bit signed value, so an id of 65535 becomes -1.
    control.id = static_cast<std::int16_t>(item.id);
    control.className = item.ClassName();
    control.text = item.title.text;
    control.textOrdinal = item.title.ordinal;
    control.style = item.style;
    control.exStyle = item.exStyle;
    control.x = item.x;
    control.y = item.y;
    control.cx = item.cx;
    control.cy = item.cy;
    control.enabled = (item.style & headless::detail::kWsDisabled) == 0;
    // Registers each control handle with its window and id so a handle can be traced back to its
    // control.
    state.controls[control.handle.value] = {handle.value, control.id};
    window.controls.push_back(std::move(control));
  }
  state.dialogs[handle.value] = std::move(window);
  // Unlocked before attaching and WM_INITDIALOG, as the handler calls back into the state.
  lock.unlock();

  dialog.AttachWindow(handle);
  // A nonzero answer asks for the default focus: the first control in template order that is a tab
  // stop, visible and enabled. A zero answer keeps whatever focus the handler set.
  const bool defaultFocus = headless::detail::TimedDispatch(dialog, ui::kWmInitDialog, 0, 0) != 0;
  lock.lock();
  // Looked up again because the handler may have closed the window.
  if (auto* opened = headless::detail::FindDialog(state, handle);
      opened != nullptr && defaultFocus) {
    for (const auto& control : opened->controls) {
      if ((control.style & headless::detail::kWsTabStop) &&
          (control.style & headless::detail::kWsVisible) && control.enabled) {
        opened->focus = control.id;
        break;
      }
    }
  }
  return true;
}

// WM_DESTROY is dispatched while the window is still registered so its handler can still query it;
// only afterwards are controls, menu and record removed and queued events dropped.
void CloseDialog(ui::Dialog& dialog) {
  const ui::WindowHandle handle = dialog.Window();
  auto& state = TheState();
  {
    std::lock_guard lock(state.mutex);
    if (headless::detail::FindDialog(state, handle) == nullptr) return;
  }
  headless::detail::TimedDispatch(dialog, ui::kWmDestroy, 0, 0);
  std::lock_guard lock(state.mutex);
  if (auto* window = headless::detail::FindDialog(state, handle)) {
    for (const auto& control : window->controls) state.controls.erase(control.handle.value);
    state.menus.erase(window->systemMenu);
    state.dialogs.erase(handle.value);
  }
  // Events are dropped even when the record was already gone.
  std::erase_if(state.events, [&](const headless::detail::Event& e) { return e.window == handle; });
  dialog.AttachWindow({});
}

std::optional<std::intptr_t> DialogResult(ui::WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  const auto* record = headless::detail::FindDialog(state, window);
  // Nullopt both for an unknown window and for one that has not ended.
  return record != nullptr ? record->endResult : std::nullopt;
}

std::optional<ui::Result> DeliverDeviceChange(
    ui::WindowHandle window, ui::WParam event,
    std::optional<std::span<const std::uint8_t>> broadcast) {
  auto& state = TheState();
  std::unique_lock lock(state.mutex);
  auto* record = headless::detail::FindDialog(state, window);
  if (record == nullptr) return std::nullopt;
  // On the dialog's own thread the broadcast is handled at once and its answer returned.
  if (record->thread == std::this_thread::get_id()) {
    ui::Dialog* dialog = record->dialog;
    lock.unlock();
    transcript::Record("device_change");
    const auto lParam = broadcast ? reinterpret_cast<ui::LParam>(broadcast->data()) : 0;
    return headless::detail::TimedDispatch(*dialog, ui::kWmDeviceChange, event, lParam);
  }
  headless::detail::Event queued;
  queued.window = window;
  queued.kind = EventKind::deviceChange;
  queued.wParam = event;
  queued.broadcastIsNull = !broadcast.has_value();
  // The bytes are copied because the caller's span need not outlive this call.
  if (broadcast) queued.broadcast.assign(broadcast->begin(), broadcast->end());
  // The system sends a broadcast and waits for the answer, so a device that comes back
  // is seen by the window before the thread that caused it goes on.
  const std::uint64_t id = state.nextSentId++;
  queued.sentId = id;
  state.sentPending.insert(id);
  state.events.push_back(std::move(queued));
  state.changed.notify_all();
  // Stops waiting when the dialog has handled the broadcast, the window closes, or the guard
  // expires.
  state.changed.wait_for(lock, headless::detail::kSentBroadcastGuard, [&] {
    return state.sentPending.count(id) == 0 ||
           headless::detail::FindDialog(state, window) == nullptr;
  });
  // Removed again for the case where the wait ended by timeout or closing, so a stale id is not
  // left behind.
  state.sentPending.erase(id);
  return std::nullopt;
}

std::size_t PumpUntilIdle() {
  return headless::detail::PumpIdle({});
}

bool PumpUntilMessage(ui::WindowHandle window, ui::Message message,
                      std::chrono::milliseconds timeout) {
  bool seen = false;
  // Only posted messages count, not input or broadcasts; returning seen ends the pump right after
  // the matching dispatch.
  const auto stop = [&](headless::detail::State&, const headless::detail::Event* last) {
    if (last != nullptr && last->window == window && last->kind == EventKind::posted &&
        last->message == message) {
      seen = true;
    }
    return seen;
  };
  return headless::detail::Pump(stop, true, std::chrono::steady_clock::now() + timeout)
             .has_value() &&
         seen;
}

void TimeHandlers(HandlerTimer timer) {
  // handlerTimer is thread_local, so this affects only the calling thread.
  headless::detail::handlerTimer = std::move(timer);
}

ui::WindowHandle TopDialog() {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  ui::WindowHandle top;
  std::uint64_t latest = 0;
  // The newest window by opening count among this thread's windows; the null handle when there is
  // none.
  for (const auto& [handle, window] : state.dialogs) {
    if (window.thread == std::this_thread::get_id() && window.opened > latest) {
      latest = window.opened;
      top = ui::WindowHandle{handle};
    }
  }
  return top;
}

}  // namespace headless

namespace ui {

std::intptr_t Dialog::DoModal() {
  {
    auto& state = headless::TheState();
    std::lock_guard lock(state.mutex);
    // Recorded before opening, so a template that fails to open is still listed.
    if (state.script) state.script->dialogsShown.push_back(templateId_);
  }
  if (!headless::OpenDialog(*this)) return -1;
  const WindowHandle window = window_;
  {
    auto& state = headless::TheState();
    std::lock_guard lock(state.mutex);
    // Holds back input to this thread's other dialogs while the modal runs; the window itself is
    // excluded.
    headless::detail::HoldBackInput(state, +1, window);
  }
  headless::detail::RunDialogLoop(*this);
  // Cancel is assumed if the window record is already gone.
  const auto result = headless::DialogResult(window).value_or(kIdCancel);
  {
    auto& state = headless::TheState();
    std::lock_guard lock(state.mutex);
    headless::detail::HoldBackInput(state, -1, window);
  }
  headless::CloseDialog(*this);
  return result;
}

// The first result wins; later calls leave it unchanged but still wake waiting pumps so they
// recheck their stop conditions.
void Dialog::EndDialog(int result) {
  auto& state = headless::TheState();
  std::lock_guard lock(state.mutex);
  if (auto* window = headless::detail::FindDialog(state, window_);
      window != nullptr && !window->endResult) {
    window->endResult = result;
  }
  state.changed.notify_all();
}

Result Dialog::Default(Message message, WParam wParam, LParam lParam) {
  auto& state = headless::TheState();
  std::unique_lock lock(state.mutex);
  auto* window = headless::detail::FindDialog(state, window_);
  if (window == nullptr) return 0;
  switch (message) {
    case kWmSysCommand:
      // The low bits of wParam are masked off; SC_CLOSE turns into a WM_CLOSE dispatched at once,
      // after unlocking.
      if ((wParam & kSystemCommandMask) == kScClose) {
        lock.unlock();
        Dispatch(kWmClose, 0, 0);
      }
      return 0;
    // The Cancel command is queued, not dispatched, so it runs at the next pump.
    case kWmClose: {
      // As the system does: Cancel is posted, from the Cancel button if there is one.
      const auto* cancel = window->FindControl(kIdCancel);
      headless::detail::Event event;
      event.window = window_;
      event.message = kWmCommand;
      event.wParam = CommandWParam(kIdCancel, kBnClicked);
      event.lParam = cancel ? reinterpret_cast<LParam>(cancel->handle.value) : 0;
      state.events.push_back(std::move(event));
      state.changed.notify_all();
      return 0;
    }
    case kWmSetIcon: {
      // kIconBig selects the big icon; any other wParam sets the small one. The previous icon is
      // returned.
      void*& slot = wParam == kIconBig ? window->bigIcon : window->smallIcon;
      void* previous = slot;
      slot = reinterpret_cast<void*>(lParam);
      return reinterpret_cast<Result>(previous);
    }
    case kWmPaint:
      ++window->defaultPaints;
      return 0;
    case kWmIconEraseBkgnd:
      ++window->iconErasures;
      // Returns 1 to report the icon background as erased.
      return 1;
    default:
      return 0;
  }
}

}  // namespace ui
