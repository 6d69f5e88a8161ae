#include "platform/os.h"

#include <process.h>
#include <windows.h>

#include <new>

#include "transcript/transcript.h"

namespace {

struct ThreadStart {
  os::ThreadEntry entry;
  void* argument;
  HANDLE recorded;  // set once the start is on record
};

void RunThread(void* start) {
  const ThreadStart begun = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  // The transcript has the start first, then what the worker does.
  WaitForSingleObject(begun.recorded, INFINITE);
  CloseHandle(begun.recorded);
  transcript::MarkCurrentThreadAsWorker();
  begun.entry(begun.argument);
}

}  // namespace

namespace os {

bool StartThread(ThreadEntry entry, void* argument) {
  const HANDLE recorded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto* start = new (std::nothrow) ThreadStart{entry, argument, recorded};
  // The C runtime's thread start sets up its per-thread state; CreateThread would not.
  const bool started = recorded != nullptr && start != nullptr &&
                       _beginthread(RunThread, 0, start) != static_cast<std::uintptr_t>(-1);
  transcript::Record("thread_start", {{"ok", started}});
  if (started) {
    SetEvent(recorded);
    return true;
  }
  delete start;
  if (recorded != nullptr) CloseHandle(recorded);
  return false;
}

}  // namespace os
