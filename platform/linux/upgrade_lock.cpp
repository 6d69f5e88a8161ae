/*
 * Takes a machine-wide lock by binding a Unix stream socket to a name in the abstract namespace.
 * The bound descriptor is the lock, and fd_ holds it until the object is destroyed or a later Take
 * replaces it. A bind refused with EADDRINUSE means another process holds the name; any other
 * failure reports unavailable and puts the reason in error.
 */
#include "platform/linux/upgrade_lock.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace linux_os {

UpgradeLock::~UpgradeLock() {
  if (fd_ >= 0) close(fd_);
}

UpgradeLock::Outcome UpgradeLock::Take(const std::string& name, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The leading zero byte puts the name in the abstract namespace.
  if (name.empty() || name.size() + 1 > sizeof(address.sun_path)) {
    error = "@" + name + ": the name is empty or too long";
    return Outcome::unavailable;
  }
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // The length counts the leading zero byte and the name's bytes but no terminator, since abstract
  // names are matched by exactly these bytes: the name "upd" gives the offset of sun_path plus 1
  // plus 3.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "@" + name + ": " + std::strerror(errno);
    return Outcome::unavailable;
  }
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int failure = errno;
    close(fd);
    // No error text is set here, because another holder is an expected outcome rather than a
    // failure.
    if (failure == EADDRINUSE) return Outcome::heldElsewhere;
    error = "@" + name + ": " + std::strerror(failure);
    return Outcome::unavailable;
  }
  // A second successful Take closes the descriptor held before, which releases that earlier name.
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return Outcome::taken;
}

}  // namespace linux_os
