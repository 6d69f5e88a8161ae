// One upgrade at a time on the machine, whoever runs it: a lock on a file that the kernel
// releases when its holder ends, however it ends.
#pragma once

#include <string>

namespace orvik_ota {

inline constexpr char kUpgradeLockPath[] = "/run/lock/orvik-ota.lock";

class UpgradeLock {
 public:
  enum class Outcome { taken, heldElsewhere, unavailable };

  UpgradeLock() = default;
  ~UpgradeLock();
  UpgradeLock(const UpgradeLock&) = delete;
  UpgradeLock& operator=(const UpgradeLock&) = delete;

  // Takes the lock on the file at path without waiting. On unavailable, `error` says why.
  Outcome Take(const std::string& path, std::string& error);

 private:
  int fd_ = -1;
};

}  // namespace orvik_ota
