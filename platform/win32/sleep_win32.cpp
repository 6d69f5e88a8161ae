// os::Sleep on the system's clock; the demo links a simulated one instead.
#include <windows.h>

#include "platform/os.h"

namespace os {

void Sleep(std::uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

}  // namespace os
