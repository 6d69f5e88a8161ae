// command_guards.h on Linux: the lock is a name in the kernel's abstract socket
// namespace, the machine is held by logind's inhibitor lock.
#include <memory>
#include <optional>

#include "platform/command_guards.h"
#include "platform/linux/sleep_inhibitor.h"
#include "platform/linux/upgrade_lock.h"

namespace os {
namespace {

// Touched by the command's own thread only.
std::optional<linux_os::UpgradeLock> commandLock;
std::unique_ptr<linux_power::SleepInhibitor> inhibitor;

}  // namespace

// Only orvik-ota takes the name: whoever holds it is another run of the command.
CommandLock TakeCommandLock(const std::string& name) {
  CommandLock lock;
  commandLock.emplace();
  switch (commandLock->Take(name, lock.error)) {
    case linux_os::UpgradeLock::Outcome::taken:
      return lock;
    case linux_os::UpgradeLock::Outcome::heldElsewhere:
      lock.outcome = CommandLockOutcome::heldElsewhere;
      break;
    case linux_os::UpgradeLock::Outcome::unavailable:
      lock.outcome = CommandLockOutcome::unavailable;
      break;
  }
  commandLock.reset();
  return lock;
}

void ReleaseCommandLock() {
  commandLock.reset();
}

MachineHold HoldMachineForUpdate() {
  inhibitor = std::make_unique<linux_power::SleepInhibitor>();
  MachineHold hold;
  hold.held = inhibitor->Take(hold.error);
  hold.lid = inhibitor->HoldsTheLid();
  return hold;
}

void ReleaseMachineHold() {
  inhibitor.reset();
}

}  // namespace os
