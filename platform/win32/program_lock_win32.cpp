// The program's lock on Windows: a named mutex in the global namespace, which every
// session's copies see, and beside it a record of the holder in its own session's
// namespace, which standard users may create (a global section needs a privilege they
// lack). A copy in the same session reads the record and brings the holder's window
// forward; a copy in another session finds no record and says that a copy runs.
#include "platform/win32/program_lock_win32.h"

#include <cstdint>

#include "platform/program_lock.h"

namespace {

constexpr wchar_t kLockName[] = L"Global\\ORVIK-OTA-TOOLS.one-copy";
constexpr wchar_t kHolderName[] = L"Local\\ORVIK-OTA-TOOLS.holder";
constexpr std::uint32_t kRecordMark = 0x4F52564B;

struct HolderRecord {
  std::uint32_t mark;
  std::uint32_t processId;
  std::uint32_t kind;
  // A window handle's significant 32 bits, the same for 32- and 64-bit copies: written
  // whole by the holder, read whole by later copies, whose view is read-only.
  volatile LONG window;
};

// Kept open until the process ends: they are the lock.
HANDLE lock = nullptr;
HANDLE holderSection = nullptr;
HolderRecord* holderRecord = nullptr;

void PublishHolder(os::ProgramKind kind) {
  holderSection = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                     sizeof(HolderRecord), kHolderName);
  if (holderSection == nullptr) return;
  holderRecord = static_cast<HolderRecord*>(
      MapViewOfFile(holderSection, FILE_MAP_WRITE, 0, 0, sizeof(HolderRecord)));
  if (holderRecord == nullptr) return;
  holderRecord->processId = GetCurrentProcessId();
  holderRecord->kind = static_cast<std::uint32_t>(kind);
  // The lock is taken before any window exists; the window is told as it comes.
  InterlockedExchange(&holderRecord->window, 0);
  // Last: a reader that sees the mark sees the rest.
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&holderRecord->mark),
                      static_cast<LONG>(kRecordMark));
}

os::ProgramLockHolder ReadHolder() {
  os::ProgramLockHolder holder;
  const HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, kHolderName);
  if (section == nullptr) return holder;
  auto* record =
      static_cast<HolderRecord*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(HolderRecord)));
  if (record != nullptr) {
    if (record->mark == kRecordMark) {
      holder.inThisSession = true;
      holder.processId = record->processId;
      holder.kind = static_cast<os::ProgramKind>(record->kind);
      holder.window.value = LongToHandle(record->window);
    }
    UnmapViewOfFile(record);
  }
  CloseHandle(section);
  return holder;
}

}  // namespace

namespace win32 {

void PublishProgramWindow(HWND window) {
  if (holderRecord == nullptr) return;
  InterlockedExchange(&holderRecord->window, HandleToLong(window));
}

}  // namespace win32

namespace os {

ProgramLock TakeProgramLock(ProgramKind kind) {
  SetLastError(ERROR_SUCCESS);
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, kLockName);
  const DWORD error = GetLastError();
  // Another user's copy made it, and this user may not open it: held all the same.
  if (mutex == nullptr && error == ERROR_ACCESS_DENIED) return {false, ReadHolder()};
  if (mutex != nullptr && error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return {false, ReadHolder()};
  }
  lock = mutex;
  if (mutex != nullptr) PublishHolder(kind);
  return {true, {}};
}

bool BringHolderForward(const ProgramLockHolder& holder) {
  const auto window = static_cast<HWND>(holder.window.value);
  if (!holder.inThisSession || window == nullptr || !IsWindow(window)) return false;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != holder.processId) return false;
  // This copy was just started by the user, so it may hand the foreground on.
  AllowSetForegroundWindow(holder.processId);
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(GetLastActivePopup(window));
  return true;
}

}  // namespace os
