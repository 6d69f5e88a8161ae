// The statically linked build: Debian's static libdbus needs libsystemd, which has no
// static library, so this build asks logind for nothing and says so.
#include "platform/linux/sleep_inhibitor.h"

namespace linux_power {

SleepInhibitor::~SleepInhibitor() {
  Release();
}

bool SleepInhibitor::Take(std::string& why) {
  why = "this statically linked build has no D-Bus client to ask logind with";
  return false;
}

void SleepInhibitor::Release() {
  fd_ = -1;
  lidFd_ = -1;
}

}  // namespace linux_power
