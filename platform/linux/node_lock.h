// hidraw has no exclusive open: two programs can write one device's reports at once. A
// program that cooperates takes flock's exclusive lock on a node before it writes; this
// one takes it on every node it opens for writing and keeps it while any of its write
// handles on the node stays open, so that its own handles never lock each other out.
#pragma once

namespace hidraw {

// Locks the node that fd, open for writing, names; false, with errno EWOULDBLOCK, when
// another process (or another open of another program) holds the lock.
bool LockNodeOf(int fd);
// Before fd is closed: the lock goes with the last of this process's handles on the node.
void UnlockNodeOf(int fd);

}  // namespace hidraw
