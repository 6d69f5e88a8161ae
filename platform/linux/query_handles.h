// The scan's query handles: they name a snapshot's interface and open no node, since
// everything the scan asks of an interface sysfs tells to any user.
#pragma once

#include <string>

#include "platform/hid.h"

namespace hidraw {

// Query handles take values below the invalid one; file descriptors never do.
inline bool IsQueryHandle(hid::Handle handle) {
  return handle.value < hid::kInvalidHandle.value;
}

// Forgets the handle; returns the path it named, empty for none.
std::wstring ReleaseQueryHandle(hid::Handle handle);

}  // namespace hidraw
