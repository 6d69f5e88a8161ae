#include "platform/linux/node_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>

namespace hidraw {
namespace {

struct NodeLock {
  // A duplicate of the descriptor that took the lock: the lock belongs to the open file
  // description, so it outlives that descriptor while this one stays open.
  int lockFd = -1;
  std::set<int> handles;
};

struct NodeLocks {
  std::mutex mutex;
  std::map<dev_t, NodeLock> nodes;
};

NodeLocks& TheNodeLocks() {
  static NodeLocks locks;
  return locks;
}

}  // namespace

bool LockNodeOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  auto& locks = TheNodeLocks();
  std::lock_guard lock(locks.mutex);
  auto found = locks.nodes.find(info.st_rdev);
  if (found == locks.nodes.end()) {
    int result = -1;
    do {
      result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return false;
    const int lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockFd < 0) {
      flock(fd, LOCK_UN);
      return false;
    }
    found = locks.nodes.emplace(info.st_rdev, NodeLock{lockFd, {}}).first;
  }
  found->second.handles.insert(fd);
  return true;
}

void UnlockNodeOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return;
  auto& locks = TheNodeLocks();
  std::lock_guard lock(locks.mutex);
  const auto found = locks.nodes.find(info.st_rdev);
  // A handle opened for reading, or refused the lock, holds no part of it.
  if (found == locks.nodes.end() || found->second.handles.erase(fd) == 0) return;
  if (!found->second.handles.empty()) return;
  close(found->second.lockFd);
  locks.nodes.erase(found);
}

}  // namespace hidraw
