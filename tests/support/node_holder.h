// Another program that has device nodes open: a child process, named as a program is,
// that holds each node open for writing (and its flock lock, when asked) until it is
// killed.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The child's pid once it holds every node, -1 when it could not; as `uid` when given.
inline pid_t HoldNodesOpen(const std::vector<std::string>& nodes, const char* name,
                           std::optional<uid_t> uid = std::nullopt, bool locks = false) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_NAME, name);
    if (uid && (setgid(*uid) != 0 || setuid(*uid) != 0)) _exit(1);
    // The change of user left it undumpable, its /proc entries root's: a program the user
    // starts is dumpable, and its descriptors are the user's to see.
    prctl(PR_SET_DUMPABLE, 1);
    for (const auto& node : nodes) {
      const int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd < 0 || (locks && flock(fd, LOCK_EX) != 0)) _exit(1);
    }
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  const bool holding = child > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return holding ? child : -1;
}

}  // namespace testing_support
