/*
 * Decides whether a refused node may still open: it changed within kAccessWaitLimit of now.
 */
#include "platform/linux/access_wait.h"

namespace hidraw {

bool AccessMayStillCome(std::chrono::system_clock::time_point changed,
                        std::chrono::system_clock::time_point wallNow) {
  return changed > wallNow - kAccessWaitLimit;
}

}  // namespace hidraw
