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

CommandLockOutcome TakeCommandLock(const std::string& name, std::string& error) {
  commandLock.emplace();
  switch (commandLock->Take(name, error)) {
    case linux_os::UpgradeLock::Outcome::taken:
      return CommandLockOutcome::taken;
    case linux_os::UpgradeLock::Outcome::heldElsewhere:
      commandLock.reset();
      return CommandLockOutcome::heldElsewhere;
    case linux_os::UpgradeLock::Outcome::unavailable:
      break;
  }
  commandLock.reset();
  return CommandLockOutcome::unavailable;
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
