// command_guards.h on Windows: the lock is the window program's own, so that the command
// and the window exclude each other; the machine is held by the upgrade's power requests
// (which the main window's logic makes) and by the command's hidden session window,
// which refuses a logoff or shutdown while the update runs.
#include <windows.h>

#include "platform/command_guards.h"
#include "platform/program_lock.h"
#include "platform/win32/session_window_win32.h"
#include "texts/texts.h"

namespace os {

// The name is Linux's: on Windows every copy, window or command, takes the one lock.
CommandLock TakeCommandLock(const std::string&) {
  CommandLock lock;
  const ProgramLock taken = TakeProgramLock(ProgramKind::command);
  if (taken.taken) return lock;
  lock.outcome = CommandLockOutcome::heldElsewhere;
  lock.holder = !taken.holder.inThisSession                ? CommandLockHolder::unknown
                : taken.holder.kind == ProgramKind::window ? CommandLockHolder::window
                                                           : CommandLockHolder::command;
  return lock;
}

// The lock is the process's until it ends, as the window's is.
void ReleaseCommandLock() {}

MachineHold HoldMachineForUpdate() {
  MachineHold hold;
  if (!win32::StartSessionWindow()) {
    hold.error =
        "the hidden window that Windows asks before a logoff or shutdown could not "
        "be made (error " +
        std::to_string(GetLastError()) + ")";
    return hold;
  }
  hold.held = win32::HoldSessionEnd(texts::Text(texts::TextId::upgradeBlocksShutdown));
  return hold;
}

void ReleaseMachineHold() {
  win32::ReleaseSessionEnd();
}

}  // namespace os
