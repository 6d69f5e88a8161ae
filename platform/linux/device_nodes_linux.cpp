// device_nodes.h on hidraw: nodes by their /dev paths, /proc for their holders.
#include <errno.h>
#include <unistd.h>

#include "platform/device_nodes.h"
#include "platform/linux/access_hint.h"
#include "platform/linux/hidraw_nodes.h"
#include "platform/linux/node_holders.h"

namespace hid {

// "/dev/hidraw3#0003:093A:9999.0007#2" names /dev/hidraw3.
std::string NodeOfPath(const std::string& path) {
  return path.starts_with("/dev/") ? hidraw::PartsOfPath(path).devicePath : path;
}

std::optional<std::uint16_t> ProductIdOfPath(const std::string& path) {
  const auto ids = hidraw::HidIdsInDevicePath(hidraw::PartsOfPath(path).hidDevice);
  if (!ids) return std::nullopt;
  return ids->product;
}

bool NodeRefused(const std::string& node) {
  return access(node.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

std::string RefusedNodeHint(const std::string& node) {
  return linux_os::RefusedOpenHint(node, linux_os::UdevRuleInstalled());
}

std::vector<NodeHolder> OtherHoldersOf(const std::vector<std::string>& nodes) {
  return hidraw::OtherHoldersOf(nodes);
}

// /proc shows another user's processes' descriptors only to root.
bool OtherUsersHoldersHidden() {
  return geteuid() != 0;
}

}  // namespace hid
