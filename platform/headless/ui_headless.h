// The headless side of ui.h: bare windows with message queues, message boxes.
// Dialogs run through dialog_headless.h and are driven through dialog_driver.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/ui.h"

namespace headless {

struct PostedMessage {
  ui::WindowHandle window;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  friend bool operator==(const PostedMessage&, const PostedMessage&) = default;
};

// A window exists from Open until Close; posts to any other handle fail.
void OpenWindow(ui::WindowHandle window);
void CloseWindow(ui::WindowHandle window);

std::optional<PostedMessage> TakePostedMessage(ui::WindowHandle window);
// Waits on the real clock: a guard against a hung worker, not a pacing check.
std::optional<PostedMessage> WaitForPostedMessage(ui::WindowHandle window,
                                                  std::chrono::milliseconds timeout);

// Forgets every window, dialog, queue, font and box, every scripted answer and
// override, and stops holding boxes.
void ResetUi();

}  // namespace headless
