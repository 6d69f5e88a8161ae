// How much faster than true pacing the virtual machine's tests run their pauses, the
// device models' restarts among them.
#pragma once

namespace vm {

// Fast enough for a whole 4 KB object in a second, slow enough that the kernel's
// uevents and the device models keep their order against the pauses.
inline constexpr int kClockSpeed = 20;

}  // namespace vm
