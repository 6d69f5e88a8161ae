// The program's lock on the system's own objects: the first take holds it for the
// process's life; a later take in this session (here, of the same process, as a second
// copy would) finds it held and reads who holds it: its process, its kind and, once it
// exists, its main window, which it can then bring forward.
#include "platform/program_lock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win32/main_window_win32.h"

namespace {

TEST(ProgramLock, ALaterTakeFindsTheHolderAndItsMainWindow) {
  ASSERT_TRUE(os::TakeProgramLock(os::ProgramKind::window).taken);

  const os::ProgramLock starting = os::TakeProgramLock(os::ProgramKind::command);
  EXPECT_FALSE(starting.taken);
  EXPECT_TRUE(starting.holder.inThisSession);
  EXPECT_EQ(starting.holder.processId, GetCurrentProcessId());
  EXPECT_EQ(starting.holder.kind, os::ProgramKind::window);
  // Still starting: no window to show, so a second copy says in a box that one runs.
  EXPECT_EQ(starting.holder.window.value, nullptr);
  EXPECT_FALSE(os::BringHolderForward(starting.holder));

  const HWND main = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(main, nullptr);
  win32::DialogWindowCreated(main);
  ShowWindow(main, SW_MINIMIZE);
  const os::ProgramLock running = os::TakeProgramLock(os::ProgramKind::window);
  EXPECT_FALSE(running.taken);
  EXPECT_EQ(running.holder.window.value, main);
  EXPECT_TRUE(os::BringHolderForward(running.holder));
  EXPECT_FALSE(IsIconic(main));

  // A record naming another process than the window's is not believed.
  os::ProgramLockHolder wrong = running.holder;
  wrong.processId += 4;
  EXPECT_FALSE(os::BringHolderForward(wrong));

  win32::DialogWindowDestroyed(main);
  DestroyWindow(main);
  EXPECT_EQ(os::TakeProgramLock(os::ProgramKind::window).holder.window.value, nullptr);
}

}  // namespace
