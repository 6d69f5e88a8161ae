#include "tools/orvik_ota/upgrade_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace orvik_ota {
namespace {

// Any user may lock the file, so it is opened for reading only. An existing file is
// opened without O_CREAT: in a sticky directory the kernel may refuse O_CREAT on another
// user's file even when it exists.
int OpenLockFile(const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      fchmod(fd, 0644);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

UpgradeLock::~UpgradeLock() {
  if (fd_ >= 0) close(fd_);
}

UpgradeLock::Outcome UpgradeLock::Take(const std::string& path, std::string& error) {
  const int fd = OpenLockFile(path);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return Outcome::unavailable;
  }
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int failure = errno;
    close(fd);
    if (failure == EWOULDBLOCK) return Outcome::heldElsewhere;
    error = path + ": " + std::strerror(failure);
    return Outcome::unavailable;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return Outcome::taken;
}

}  // namespace orvik_ota
