// Threads, time and the program's embedded resources, as the portable code sees them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace os {

using ThreadEntry = void (*)(void* argument);

// Starts a detached thread running entry(argument), default stack size.
// Returns false when the thread could not be started.
bool StartThread(ThreadEntry entry, void* argument);

void Sleep(std::uint32_t milliseconds);

// Milliseconds from an arbitrary start on a clock that only moves forward, in the same
// milliseconds as Sleep's: what bounds a wait by time, whatever the work done in it took.
std::uint64_t MonotonicMs();

// From the start of an upgrade to its result: pauses as exact as the system's timer
// allows, a machine that does not idle into sleep meanwhile (a sleep the user asks for
// still happens), and a shutdown or logoff that the main window holds off, showing the
// reason, where the system lets a program do so (a forced one cannot be held). Called on
// the user-interface thread; beginning what has begun, or ending what has not, does
// nothing.
void BeginUpgradeActivity(std::wstring_view shutdownBlockReason);
void EndUpgradeActivity();

// Whether the machine slept (suspended or hibernated) between the start of the last
// upgrade and now: a user may still choose sleep or close a lid, and the failure that
// follows then says so. On the user-interface thread.
bool MachineSleptDuringUpgrade();

// How far the lookup of an embedded resource got: each step can fail on its own.
enum class ResourceLookup { found, notFound, notLoaded, notLocked };

struct EmbeddedResource {
  ResourceLookup lookup = ResourceLookup::notFound;
  // Set when found: read-only bytes that stay valid until the process ends.
  std::span<const std::uint8_t> bytes;
};

// Finds, loads and locks the resource of the program's own module that has this integer
// id and the named type; type names match regardless of case.
EmbeddedResource FindEmbeddedResource(std::uint16_t id, std::wstring_view type);

}  // namespace os
