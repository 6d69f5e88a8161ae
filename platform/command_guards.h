// What a command-line front end asks of the machine around its run, beyond the devices:
// one run at a time, and the machine kept on while an update streams. Each backend holds
// what its system allows and reports what it could not, for the front end to say.
#pragma once

#include <string>

namespace os {

enum class CommandLockOutcome { taken, heldElsewhere, unavailable };

// Takes the machine-wide lock of that name without waiting, until ReleaseCommandLock or
// the end of the process, however it ends. On unavailable, `error` says why.
CommandLockOutcome TakeCommandLock(const std::string& name, std::string& error);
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
