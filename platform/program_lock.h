// One copy of the program at a time on the whole machine, the window and the command
// alike, in every user's session: a second copy's first scan would query the device under
// upgrade, and its buttons could write into a stream under way.
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace os {

enum class ProgramKind : std::uint32_t { window = 1, command = 2 };

// What holds the lock, as far as this copy can see it.
struct ProgramLockHolder {
  // It runs in this session and told who it is; otherwise nothing below is known (a copy
  // in another session, of another user, or one that has only just started).
  bool inThisSession = false;
  ProgramKind kind = ProgramKind::window;
  std::uint32_t processId = 0;
  // Its main window, once it has one.
  ui::WindowHandle window;
};

struct ProgramLock {
  bool taken = false;
  ProgramLockHolder holder;  // when not taken
};

// Takes the lock for the rest of the process's life, before anything is opened. Should
// the system refuse the lock for another reason than another copy, the program runs as
// it would have without it.
ProgramLock TakeProgramLock(ProgramKind kind);

// Brings the holder's window to the front, restored if minimised, with the box it shows
// if any. False when the holder has no window in this session.
bool BringHolderForward(const ProgramLockHolder& holder);

}  // namespace os
