// Whether a refused open of a hidraw node is worth trying again. The kernel announces a
// node before udev has granted its access (the uaccess tag of a seat's user comes only
// after udev has worked through the USB device, its interface and its HID device), so a
// node that just appeared, or whose access udev just changed, may still open. That is
// told by the node's change time, on the wall clock; the wait itself is counted on the
// monotonic clock, so that a wall clock stepped back (a dual-boot machine keeping local
// time) can neither stretch it nor end it early.
#pragma once

#include <chrono>

namespace hidraw {

// How long udev may take, on a slow or busy machine, and so the longest wait.
inline constexpr std::chrono::seconds kAccessWaitLimit{10};
inline constexpr std::chrono::milliseconds kAccessRetry{100};

// Whether the node's access may still come: it changed within the limit before now, or
// after now (the wall clock was stepped back since).
bool AccessMayStillCome(std::chrono::system_clock::time_point changed,
                        std::chrono::system_clock::time_point wallNow);

// Decided at the first refusal, bounded from it on the monotonic clock.
class AccessWait {
 public:
  AccessWait(bool mayStillCome, std::chrono::steady_clock::time_point firstRefusal)
      : mayStillCome_(mayStillCome), firstRefusal_(firstRefusal) {}

  bool RetryAt(std::chrono::steady_clock::time_point now) const {
    return mayStillCome_ && now < firstRefusal_ + kAccessWaitLimit;
  }

 private:
  bool mayStillCome_;
  std::chrono::steady_clock::time_point firstRefusal_;
};

}  // namespace hidraw
