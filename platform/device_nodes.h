// What the machine tells of a device node beyond its reports: whether this user may open
// it and what to do when not, which other programs hold it, and the node and the product
// that an interface path names. The command-line front end names them in what it says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hid {

// The node an interface path belongs to, as the user would name it; a path of no node
// is its own.
std::string NodeOfPath(const std::string& path);
// The product id the path carries, where it carries one.
std::optional<std::uint16_t> ProductIdOfPath(const std::string& path);

// Whether this user is refused the node for want of permission.
bool NodeRefused(const std::string& node);
// One line for such a node: the causes that apply, and what to do for each.
std::string RefusedNodeHint(const std::string& node);

struct NodeHolder {
  int pid = 0;
  std::string name;  // the program's name
  std::string node;  // the node it holds, as asked for
  friend bool operator==(const NodeHolder&, const NodeHolder&) = default;
};

// The other processes that hold one of the nodes open, in order of their ids, one entry
// per process and node: any of them could write into an update's stream.
std::vector<NodeHolder> OtherHoldersOf(const std::vector<std::string>& nodes);
// Whether other users' programs are left out of OtherHoldersOf.
bool OtherUsersHoldersHidden();

}  // namespace hid
