// os.h on the simulated machine: real threads, simulated time.
#include "sim/machine/os_sim.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "sim/clock/virtual_clock.h"
#include "transcript/transcript.h"

namespace sim {
namespace {

// `started` keeps joinable threads until JoinWorkers takes them. `startsToFail` is how many next
// starts to refuse, and `count` totals successful starts and is never reduced by joining.
struct Threads {
  std::mutex mutex;
  std::vector<std::thread> started;
  std::size_t startsToFail = 0;
  std::size_t count = 0;
};

// A function-local static, created on first use and shared by every caller.
Threads& TheThreads() {
  static Threads threads;
  return threads;
}

std::atomic<bool>& TheUpgradeActivity() {
  static std::atomic<bool> active{false};
  return active;
}

std::atomic<bool>& TheMachineSlept() {
  static std::atomic<bool> slept{false};
  return slept;
}

struct BlockReason {
  std::mutex mutex;
  std::wstring text;
};

BlockReason& TheBlockReason() {
  static BlockReason reason;
  return reason;
}

struct OtherCopy {
  std::mutex mutex;
  std::optional<os::ProgramLockHolder> holder;
};

OtherCopy& TheOtherCopy() {
  static OtherCopy copy;
  return copy;
}

}  // namespace

bool UpgradeActivityOn() {
  return TheUpgradeActivity();
}

void SleepTheMachine() {
  TheMachineSlept() = true;
}

void ResetUpgradeActivity() {
  TheUpgradeActivity() = false;
  TheMachineSlept() = false;
  // Unlike EndUpgradeActivity, this records nothing in the transcript.
  SetShutdownBlockReason({});
}

std::wstring ShutdownBlockReason() {
  auto& reason = TheBlockReason();
  std::lock_guard lock(reason.mutex);
  return reason.text;
}

void SetShutdownBlockReason(std::wstring text) {
  auto& reason = TheBlockReason();
  std::lock_guard lock(reason.mutex);
  reason.text = std::move(text);
}

void HoldProgramLock(std::optional<os::ProgramLockHolder> otherCopy) {
  auto& copy = TheOtherCopy();
  std::lock_guard lock(copy.mutex);
  copy.holder = otherCopy;
}

void FailThreadStarts(std::size_t count) {
  auto& threads = TheThreads();
  std::lock_guard lock(threads.mutex);
  threads.startsToFail = count;
}

void JoinWorkers() {
  std::vector<std::thread> started;
  {
    auto& threads = TheThreads();
    std::lock_guard lock(threads.mutex);
    // Swaps the list out under the lock and joins without it, so a worker that starts a thread is
    // not blocked. Threads started during the join wait for the next call.
    started.swap(threads.started);
  }
  for (auto& thread : started) thread.join();
}

std::size_t WorkersStarted() {
  auto& threads = TheThreads();
  std::lock_guard lock(threads.mutex);
  return threads.count;
}

}  // namespace sim

namespace os {

// The program sees a detached thread; the simulation keeps it joinable so that a
// test can wait for it.
bool StartThread(ThreadEntry entry, void* argument) {
  // Each refused start uses up one armed failure: after FailThreadStarts(2), the next two starts
  // fail and the third succeeds. Starts happen under the lock, so they are counted in order.
  auto& threads = sim::TheThreads();
  std::lock_guard lock(threads.mutex);
  if (threads.startsToFail > 0) {
    --threads.startsToFail;
    transcript::Record("thread_start", {{"ok", false}});
    return false;
  }
  transcript::Record("thread_start", {{"ok", true}});
  threads.started.emplace_back([entry, argument] {
    transcript::MarkCurrentThreadAsWorker();
    entry(argument);
  });
  ++threads.count;
  return true;
}

void Sleep(std::uint32_t milliseconds) {
  // The sleep is recorded before it waits, so the transcript shows it even though only simulated
  // time passes.
  transcript::Record("sleep", {{"ms", static_cast<std::int64_t>(milliseconds)}});
  sim::SleepOnClock(milliseconds);
}

std::uint64_t MonotonicMs() {
  return sim::NowMs();
}

// The simulated machine has no timer to tune and no sleep to keep off; the transcript
// shows when the program asks for them.
void BeginUpgradeActivity(std::wstring_view shutdownBlockReason) {
  // The exchange makes a repeated Begin do nothing: it records nothing and keeps the first reason.
  // Each new activity clears the slept flag.
  if (sim::TheUpgradeActivity().exchange(true)) return;
  sim::TheMachineSlept() = false;
  transcript::Record("upgrade_activity", {{"on", true}});
  sim::SetShutdownBlockReason(std::wstring(shutdownBlockReason));
}

void EndUpgradeActivity() {
  // Ends only an activity that is on, so an extra End records nothing.
  if (!sim::TheUpgradeActivity().exchange(false)) return;
  transcript::Record("upgrade_activity", {{"on", false}});
  sim::SetShutdownBlockReason({});
}

bool MachineSleptDuringUpgrade() {
  return sim::TheMachineSlept();
}

// Each start of the program is a fresh process: only another copy a test set up holds
// the lock.
ProgramLock TakeProgramLock(ProgramKind) {
  auto& copy = sim::TheOtherCopy();
  std::lock_guard lock(copy.mutex);
  // The lock is taken only when no other copy was set through HoldProgramLock; otherwise that
  // holder is returned.
  transcript::Record("program_lock", {{"taken", !copy.holder.has_value()}});
  if (copy.holder) return {false, *copy.holder};
  return {true, {}};
}

bool BringHolderForward(const ProgramLockHolder& holder) {
  // Reports success only for a holder in this session with a window. Nothing is actually brought
  // forward.
  const bool shown = holder.inThisSession && holder.window.value != nullptr;
  transcript::Record("bring_forward", {{"ok", shown}});
  return shown;
}

}  // namespace os
