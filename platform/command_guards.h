// What a command-line front end asks of the machine around its run, beyond the devices:
// one run at a time, and the machine kept on while an update streams. Each backend holds
// what its system allows and reports what it could not, for the front end to say.
#pragma once

#include <string>

namespace os {

enum class CommandLockOutcome { taken, heldElsewhere, unavailable };
// What holds it, as far as this process can tell: the command, the window program (which
// shares the lock on systems that have one), or a copy it cannot see (another session's).
enum class CommandLockHolder { command, window, unknown };

struct CommandLock {
  CommandLockOutcome outcome = CommandLockOutcome::taken;
  CommandLockHolder holder = CommandLockHolder::command;  // when held elsewhere
  std::string error;                                      // why it is unavailable
};

// Takes the machine-wide lock of that name without waiting, until ReleaseCommandLock or
// the end of the process, however it ends.
CommandLock TakeCommandLock(const std::string& name);
void ReleaseCommandLock();

struct MachineHold {
  bool held = false;  // sleep and shutdown are held off
  bool lid = false;   // and closing the lid suspends nothing
  std::string error;  // why nothing is held
};

// Held from before the first report until ReleaseMachineHold or the end of the process.
MachineHold HoldMachineForUpdate();
void ReleaseMachineHold();

}  // namespace os
