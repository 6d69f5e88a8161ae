// os::Sleep and os::MonotonicMs on the system's clock; the demo links a simulated one
// instead.
#include <windows.h>

#include "platform/os.h"

namespace os {

void Sleep(std::uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

std::uint64_t MonotonicMs() {
  return GetTickCount64();
}

}  // namespace os
