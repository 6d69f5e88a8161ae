// Why the last open of a hidraw node on this thread failed, for a message that helps.
#pragma once

namespace hidraw {

enum class OpenFailure {
  none,
  permission,       // the node is there, but this user may not open it
  gone,             // no such node any more
  lockedElsewhere,  // another program holds the node's lock while it writes
  other,
};

OpenFailure LastOpenFailure();

}  // namespace hidraw
