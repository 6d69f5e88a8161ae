// Who else may write a device node, on the real kernel's objects: a pseudo-terminal
// stands for the hidraw node (both are character devices), and child processes for the
// other programs.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/linux/node_holders.h"
#include "platform/linux/node_lock.h"
#include "support/node_holder.h"

namespace {

// A node of its own: the terminal's slave side, kept alive by its master.
class Node : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    path_ = ptsname(master_);
  }
  void TearDown() override {
    for (const pid_t child : children_) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    close(master_);
  }

  int OpenForWriting() const { return open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); }

  // Whether another process could take the node's lock now.
  bool AnotherProcessCanLock() const {
    const pid_t child = fork();
    if (child == 0) {
      const int fd = OpenForWriting();
      _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  pid_t Holder(const char* name, bool locks) {
    const pid_t child = testing_support::HoldNodesOpen({path_}, name, std::nullopt, locks);
    EXPECT_GT(child, 0);
    if (child > 0) children_.push_back(child);
    return child;
  }

  int master_ = -1;
  std::string path_;
  std::vector<pid_t> children_;
};

// Two handles of this process on one node share its lock, which lasts until the last of
// them goes, whichever goes first.
TEST_F(Node, TheLockKeepsOthersOffUntilTheLastOwnHandleGoes) {
  const int first = OpenForWriting();
  const int second = OpenForWriting();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(hidraw::LockNodeOf(first));
  EXPECT_TRUE(hidraw::LockNodeOf(second));
  EXPECT_FALSE(AnotherProcessCanLock());
  hidraw::UnlockNodeOf(first);
  close(first);
  EXPECT_FALSE(AnotherProcessCanLock());
  hidraw::UnlockNodeOf(second);
  close(second);
  EXPECT_TRUE(AnotherProcessCanLock());
}

TEST_F(Node, ANodeAnotherProgramLockedIsNotLocked) {
  Holder("other-writer", true);
  const int fd = OpenForWriting();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(hidraw::LockNodeOf(fd));
  EXPECT_EQ(errno, EWOULDBLOCK);
  hidraw::UnlockNodeOf(fd);
  close(fd);
}

// Every other process with the node open is named, this one never.
TEST_F(Node, TheOtherHoldersAreNamedByProcess) {
  const int own = OpenForWriting();
  ASSERT_GE(own, 0);
  EXPECT_TRUE(hidraw::OtherHoldersOf({path_}).empty());
  const pid_t first = Holder("mouse-tool", false);
  const pid_t second = Holder("hid-daemon", true);
  const std::vector<hidraw::NodeHolder> expected = {{first, "mouse-tool", path_},
                                                    {second, "hid-daemon", path_}};
  EXPECT_EQ(hidraw::OtherHoldersOf({path_, "/dev/no-such-node"}), expected);
  EXPECT_TRUE(hidraw::OtherHoldersOf({"/dev/no-such-node"}).empty());
  close(own);
}

}  // namespace
