// Test controls of the simulated machine's threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/program_lock.h"

namespace sim {

// The next `count` thread starts fail, as when the system is out of resources.
void FailThreadStarts(std::size_t count);
// Waits until every thread the program started has ended.
void JoinWorkers();
std::size_t WorkersStarted();
// Whether the program has asked for an upgrade's exact timer and kept-awake machine.
bool UpgradeActivityOn();
// The machine suspends and wakes again, as when the user chooses sleep or closes a lid
// during an upgrade.
void SleepTheMachine();
// Forgets an upgrade that a test left without its end.
void ResetUpgradeActivity();
// The reason the main window gives for holding off a shutdown: empty when it holds none.
std::wstring ShutdownBlockReason();
void SetShutdownBlockReason(std::wstring reason);
// Another copy of the program that holds the machine's program lock, for every later
// start until a fresh program; nullopt: the lock is free.
void HoldProgramLock(std::optional<os::ProgramLockHolder> otherCopy);

}  // namespace sim
