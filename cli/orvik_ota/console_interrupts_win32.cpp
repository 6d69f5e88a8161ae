#include "cli/orvik_ota/console_interrupts_win32.h"

#include <windows.h>

#include <mutex>

#include "cli/orvik_ota/console_events.h"

namespace orvik_ota {
namespace {

// How long the handler holds the process after asking the run to close: Windows ends a
// closed console's programs about 5 s after the event whatever they do.
constexpr DWORD kCloseGraceMs = 4000;

struct Handling {
  std::mutex mutex;
  ConsoleInterrupts* watch = nullptr;
  std::function<void(SignalAction)> act;
  InterruptMemory memory;
};

Handling& TheHandling() {
  static Handling handling;
  return handling;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  Handling& handling = TheHandling();
  SignalAction action = SignalAction::none;
  {
    std::lock_guard lock(handling.mutex);
    if (handling.watch == nullptr) return FALSE;
    action = DecideOnConsoleEvent(event, handling.watch->InTransfer(),
                                  std::chrono::steady_clock::now(), handling.memory);
  }
  handling.act(action);
  if (static_cast<ConsoleEvent>(event) == ConsoleEvent::close) Sleep(kCloseGraceMs);
  // Taken: the default handler would end the process at once.
  return TRUE;
}

}  // namespace

bool ConsoleInterrupts::Start(std::function<void(SignalAction)> act) {
  Handling& handling = TheHandling();
  {
    std::lock_guard lock(handling.mutex);
    handling.watch = this;
    handling.act = std::move(act);
  }
  return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
}

}  // namespace orvik_ota
