// One upgrade at a time on the machine, whoever runs it: a name bound in the kernel's
// abstract socket namespace. It needs no file and no directory that every user may write
// to (distributions differ there), and the kernel releases it when its holder ends,
// however it ends.
#pragma once

#include <string>

namespace linux_os {

class UpgradeLock {
 public:
  enum class Outcome { taken, heldElsewhere, unavailable };

  UpgradeLock() = default;
  ~UpgradeLock();
  UpgradeLock(const UpgradeLock&) = delete;
  UpgradeLock& operator=(const UpgradeLock&) = delete;

  // Takes the lock of that name without waiting. On unavailable, `error` says why.
  Outcome Take(const std::string& name, std::string& error);

 private:
  int fd_ = -1;
};

}  // namespace linux_os
