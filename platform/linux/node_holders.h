// Which other processes hold a device node open, as /proc shows them: any of them could
// write into an update's stream. A process of another user shows only to root.
#pragma once

#include <string>
#include <vector>

#include "platform/device_nodes.h"

namespace hidraw {

// The name is the command's, as /proc/PID/comm gives it.
using NodeHolder = hid::NodeHolder;

// The processes other than this one that hold one of the nodes ("/dev/hidraw3") open, in
// order of their ids, one entry per process and node; matched by the node's device
// number, so that any path to the node counts. A node that is gone is held by nobody.
std::vector<NodeHolder> OtherHoldersOf(const std::vector<std::string>& nodes,
                                       const std::string& procRoot = "/proc");

}  // namespace hidraw
