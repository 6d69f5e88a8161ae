// The window operations of the dialog framework without a screen: controls as
// records in memory, with the behaviour of the system's own controls where the program
// relies on it.
#include "platform/headless/state_headless.h"
#include "platform/ui/screen_reader.h"
#include "platform/ui/window.h"
#include "transcript/transcript.h"

namespace headless {
namespace detail {
namespace {

// The size reported for both icon metrics, so layout code gets a nonzero icon size.
constexpr int kSystemIconSize = 32;

// Both pointers are null when the handle is not a live control, and only the control pointer is
// null when the dialog no longer has a control with that id.
struct ControlAt {
  Window* window = nullptr;
  Control* control = nullptr;
};

// The controls map ties a control handle to the dialog handle and control id it belongs to. The
// dialog is looked up again so that a control of a dialog that has gone is not found.
ControlAt FindControlHandle(State& state, ui::WindowHandle handle) {
  const auto found = state.controls.find(handle.value);
  if (found == state.controls.end()) return {};
  Window* window = FindDialog(state, ui::WindowHandle{found->second.first});
  if (window == nullptr) return {};
  return {window, window->FindControl(found->second.second)};
}

// Applies `change` to the control the handle names, if it is one, under the lock.
template <typename Change>
void ChangeControl(ui::WindowHandle handle, Change change) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  // A handle that is not a control is ignored without a result, so the screen-reader and font
  // setters below do nothing on it.
  if (const auto at = FindControlHandle(state, handle); at.control != nullptr) change(*at.control);
}

// As the progress bar keeps it: within its range.
void CoercePosition(Control& bar) {
  // The low bound is applied first, so a range whose low is above its high leaves the position at
  // the high bound.
  if (bar.position < bar.rangeLow) bar.position = bar.rangeLow;
  if (bar.position > bar.rangeHigh) bar.position = bar.rangeHigh;
}

ui::Result SendToControl(Control& control, ui::Message message, ui::WParam wParam,
                         ui::LParam lParam) {
  switch (message) {
    case ui::kWmSetFont:
      control.font = reinterpret_cast<void*>(wParam);
      return 0;
    case ui::kWmGetFont:
      return reinterpret_cast<ui::Result>(control.font);
    case ui::kPbmSetRange: {
      // Returns the old range packed as the progress bar does, low bound in the low word and high
      // bound in the high word. For example, a range of 0 to 100 gives 0x00640000.
      const auto previous =
          static_cast<ui::Result>((static_cast<std::uint32_t>(control.rangeHigh & 0xFFFF) << 16) |
                                  (control.rangeLow & 0xFFFF));
      control.rangeLow = ui::LowWord(static_cast<std::uintptr_t>(lParam));
      control.rangeHigh = ui::HighWord(static_cast<std::uintptr_t>(lParam));
      // Narrowing the range can leave the old position outside it, so the position is brought back
      // inside.
      CoercePosition(control);
      return previous;
    }
    case ui::kPbmSetPos: {
      const int previous = control.position;
      // The new position is clamped to the current range, and the return value is the position
      // from before the call.
      control.position = static_cast<int>(wParam);
      CoercePosition(control);
      return previous;
    }
    case ui::kPbmGetPos:
      return control.position;
    case ui::kPbmGetRange:
      // A nonzero wParam asks for the low bound, zero for the high bound.
      return wParam != 0 ? control.rangeLow : control.rangeHigh;
    default:
      // Every other message is taken and answered with 0.
      return 0;
  }
}

}  // namespace
}  // namespace detail
}  // namespace headless

namespace ui {

using headless::detail::TheState;

Result SendToWindow(WindowHandle window, Message message, WParam wParam, LParam lParam) {
  auto& state = TheState();
  std::unique_lock lock(state.mutex);
  if (auto* dialog = headless::detail::FindDialog(state, window)) {
    Dialog* target = dialog->dialog;
    // The lock is released before the dialog's own handler runs, so the handler can call functions
    // here that take the lock again.
    lock.unlock();
    return target->Dispatch(message, wParam, lParam);
  }
  const auto at = headless::detail::FindControlHandle(state, window);
  // A handle that is neither a dialog nor a control gets 0, the same as a message a control does
  // not handle.
  if (at.control == nullptr) return 0;
  // Messages to a control are answered under the lock, from its record alone.
  return headless::detail::SendToControl(*at.control, message, wParam, lParam);
}

WindowHandle ControlOf(WindowHandle dialog, int id) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  auto* window = headless::detail::FindDialog(state, dialog);
  auto* control = window != nullptr ? window->FindControl(id) : nullptr;
  return control != nullptr ? control->handle : WindowHandle{};
}

WindowHandle AttachControl(WindowHandle dialog, int id) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  auto* window = headless::detail::FindDialog(state, dialog);
  if (window == nullptr) return {};
  // The id is recorded as bound even when the dialog has no control with it, and the null handle
  // is returned then.
  window->bound.push_back(id);
  auto* control = window->FindControl(id);
  return control != nullptr ? control->handle : WindowHandle{};
}

void SetText(WindowHandle window, std::wstring_view text) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  if (auto* dialog = headless::detail::FindDialog(state, window)) {
    // For a dialog the text is its caption; for a control it is the control's own text.
    dialog->caption = text;
    return;
  }
  const auto at = headless::detail::FindControlHandle(state, window);
  if (at.control == nullptr) return;
  at.control->text = text;
  // A status control id of 0 means none is set, so plain control text is not written to the
  // transcript.
  if (state.statusControl != 0 && at.control->id == state.statusControl) {
    transcript::Record("status", {{"text", texts::Utf8(text)}});
  }
}

std::wstring TextOf(WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  if (auto* dialog = headless::detail::FindDialog(state, window)) return dialog->caption;
  const auto at = headless::detail::FindControlHandle(state, window);
  return at.control != nullptr ? at.control->text : std::wstring{};
}

bool EnableInput(WindowHandle window, bool enable) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  if (auto* dialog = headless::detail::FindDialog(state, window)) {
    // Returns whether the window was disabled before the call, not whether it is enabled now.
    const bool wasDisabled = !dialog->enabled;
    dialog->enabled = enable;
    return wasDisabled;
  }
  const auto at = headless::detail::FindControlHandle(state, window);
  if (at.control == nullptr) return false;
  const bool wasDisabled = !at.control->enabled;
  at.control->enabled = enable;
  // A control that is disabled loses the focus.
  if (!enable && at.window->focus == at.control->id) at.window->focus = 0;
  return wasDisabled;
}

bool InputEnabled(WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  if (auto* dialog = headless::detail::FindDialog(state, window)) return dialog->enabled;
  const auto at = headless::detail::FindControlHandle(state, window);
  return at.control != nullptr && at.control->enabled;
}

bool IsMinimised(WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  const auto* dialog = headless::detail::FindDialog(state, window);
  return dialog != nullptr && dialog->minimised;
}

Rect ClientRect(WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  const auto* dialog = headless::detail::FindDialog(state, window);
  return dialog != nullptr ? dialog->client : Rect{};
}

int SystemMetric(int index) {
  // Only the two icon metrics are known; every other metric reads 0.
  return index == kSmCxIcon || index == kSmCyIcon ? headless::detail::kSystemIconSize : 0;
}

PaintContext BeginPainting(WindowHandle window) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  // Only a dialog can be painted; for any other handle the context is null, and DrawIconAt rejects
  // it.
  if (headless::detail::FindDialog(state, window) == nullptr) return {};
  void* context = headless::detail::NewHandle(state);
  // The context remembers its dialog, so draws through it are recorded on that dialog until
  // EndPainting forgets it.
  state.paintContexts[context] = window.value;
  return {context, nullptr};
}

void EndPainting(WindowHandle, PaintContext context) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  state.paintContexts.erase(context.deviceContext);
}

bool DrawIconAt(PaintContext context, int x, int y, IconHandle icon) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  const auto found = state.paintContexts.find(context.deviceContext);
  if (found == state.paintContexts.end() || icon.value == nullptr) return false;
  auto* dialog = headless::detail::FindDialog(state, WindowHandle{found->second});
  if (dialog == nullptr) return false;
  // Draws are only recorded, in order, for the test to read; nothing is rendered.
  dialog->iconDraws.push_back({x, y, icon});
  return true;
}

FontHandle CreateFontObject(const FontSpec& spec) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  void* font = headless::detail::NewHandle(state);
  // The spec is kept under the new handle until DeleteFontObject; deleting an unknown handle does
  // nothing.
  state.fonts[font] = spec;
  return {font};
}

void DeleteFontObject(FontHandle font) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  state.fonts.erase(font.value);
}

// Without a screen, the scale is 100 %.
int WindowDpi(WindowHandle) {
  return kDefaultDpi;
}

void KeepOwnFontAcrossScales(WindowHandle control) {
  headless::detail::ChangeControl(control, [](auto& record) { record.ownFont = true; });
}

// Only an enabled control takes the focus, as the system's dialogs have it.
void FocusDialogControl(WindowHandle dialog, WindowHandle control) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  const auto at = headless::detail::FindControlHandle(state, control);
  // The control has to belong to the dialog given and be enabled; otherwise the focus stays where
  // it was.
  if (at.control != nullptr && at.window == headless::detail::FindDialog(state, dialog) &&
      at.control->enabled) {
    at.window->focus = at.control->id;
  }
}

WindowHandle FocusedControl(WindowHandle dialog) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  auto* window = headless::detail::FindDialog(state, dialog);
  // With no focus the id is 0, which finds no control and gives the null handle.
  const auto* control = window != nullptr ? window->FindControl(window->focus) : nullptr;
  return control != nullptr ? control->handle : WindowHandle{};
}

void NameForScreenReaders(WindowHandle control, std::wstring_view name) {
  headless::detail::ChangeControl(control,
                                  [name](auto& record) { record.screenReaderName = name; });
}

void MarkLiveRegion(WindowHandle control) {
  headless::detail::ChangeControl(control, [](auto& record) { record.liveRegion = true; });
}

// A screen reader hears the change of a live region only.
void AnnounceLiveRegion(WindowHandle control) {
  headless::detail::ChangeControl(control, [](auto& record) {
    // A control that is not marked as a live region does not count the announcement.
    if (record.liveRegion) ++record.liveRegionAnnouncements;
  });
}

IconHandle LoadIconResource(int id) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  // A group icon the resource file lacks gives the null handle, so a missing icon fails as it
  // would on Windows.
  if (headless::detail::FindUiResource(headless::kRtGroupIcon, static_cast<std::uint16_t>(id)) ==
      nullptr) {
    return {};
  }
  void*& icon = state.icons[id];
  // The handle is made on the first load of an id and reused after, so loading the same icon twice
  // gives the same handle.
  if (icon == nullptr) icon = headless::detail::NewHandle(state);
  return {icon};
}

std::wstring LoadStringResource(int id) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  if (state.script) {
    const auto& overrides = state.script->stringOverrides;
    // A test's override wins over the built string, even for an id the resource file does not
    // have.
    if (const auto found = overrides.find(id); found != overrides.end()) return found->second;
  }
  // Strings are stored sixteen to a block, and block ids start at 1. For example, id 37 is in
  // block 3, which StringFromBlock reads for that string.
  const auto block = static_cast<std::uint16_t>((id >> 4) + 1);
  const auto* resource = headless::detail::FindUiResource(headless::kRtString, block);
  // A block that is missing from the resource file gives the empty string.
  return resource != nullptr ? headless::StringFromBlock(resource->data, id) : std::wstring{};
}

MenuHandle SystemMenuOf(WindowHandle window, bool) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  const auto* dialog = headless::detail::FindDialog(state, window);
  return dialog != nullptr ? MenuHandle{dialog->systemMenu} : MenuHandle{};
}

namespace {

bool AppendToMenu(MenuHandle menu, headless::MenuItemView item) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  const auto found = state.menus.find(menu.value);
  // A menu handle that is not known, or whose dialog has gone, refuses the item and returns false.
  if (found == state.menus.end()) return false;
  auto* dialog = headless::detail::FindDialog(state, WindowHandle{found->second});
  if (dialog == nullptr) return false;
  dialog->systemMenuItems.push_back(std::move(item));
  return true;
}

}  // namespace

bool AppendMenuSeparator(MenuHandle menu) {
  // A separator carries no command id and no text.
  return AppendToMenu(menu, {true, 0, {}});
}

bool AppendMenuString(MenuHandle menu, unsigned commandId, std::wstring_view text) {
  return AppendToMenu(menu, {false, commandId, std::wstring(text)});
}

NotificationHandle RegisterDeviceInterfaceNotifications(WindowHandle recipient,
                                                        const Guid& interfaceClass) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  auto* dialog = headless::detail::FindDialog(state, recipient);
  if (dialog == nullptr) return {};
  dialog->notifications.push_back(interfaceClass);
  // A fresh handle is returned for each registration, even when the same interface class is
  // registered again.
  return {headless::detail::NewHandle(state)};
}

bool InitCommonControls(std::uint32_t structSize, std::uint32_t classes) {
  auto& state = TheState();
  std::lock_guard lock(state.mutex);
  // Calls are recorded only while the user is scripted, and every call reports success.
  if (state.script) state.script->commonControls.emplace_back(structSize, classes);
  return true;
}

}  // namespace ui
