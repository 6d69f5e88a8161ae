// Opening a node the user may not open: told apart from a node that is gone, and tried
// again while udev may still be giving a new node its access.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "device_models/device_layouts.h"
#include "platform/hid.h"
#include "platform/linux/hidraw_nodes.h"
#include "platform/linux/open_failure.h"
#include "tests/vm/kernel_machine.h"

namespace {

using vm::KernelMachine;

constexpr uid_t kNobody = 65534;

std::string MouseNode() {
  for (const auto& node : hidraw::ListNodes()) {
    if (node.ids.product == 0x622C) return node.devicePath;
  }
  return {};
}

// Runs `open` in a child that has given up root; its exit status is the failure it met.
int OpenAsNobody(const std::string& node) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
    hid::Handle handle = hid::Open(std::wstring(node.begin(), node.end()), hid::Access::read);
    const int failure = static_cast<int>(hidraw::LastOpenFailure());
    hid::Close(handle);
    _exit(failure);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(KernelMachine, ANodeTheUserMayNotOpenIsToldApartFromOneThatIsGone) {
  sim::PlugUsbDevice(sim::MakeMouse({.hub = 1, .port = 1}));
  const std::string node = MouseNode();
  ASSERT_FALSE(node.empty());
  ASSERT_EQ(chmod(node.c_str(), 0600), 0);
  EXPECT_EQ(OpenAsNobody(node), static_cast<int>(hidraw::OpenFailure::permission));
  EXPECT_EQ(OpenAsNobody("/dev/hidraw99"), static_cast<int>(hidraw::OpenFailure::gone));
  ASSERT_EQ(chmod(node.c_str(), 0666), 0);
  EXPECT_EQ(OpenAsNobody(node), static_cast<int>(hidraw::OpenFailure::none));
}

// As udev would: the node arrives without access and gets it a moment later.
TEST_F(KernelMachine, ANewNodeRefusedAtFirstIsOpenedOnceItsAccessComes) {
  sim::PlugUsbDevice(sim::MakeMouse({.hub = 1, .port = 1}));
  const std::string node = MouseNode();
  ASSERT_FALSE(node.empty());
  ASSERT_EQ(chmod(node.c_str(), 0600), 0);
  const pid_t grant = fork();
  if (grant == 0) {
    usleep(300000);
    _exit(chmod(node.c_str(), 0666) == 0 ? 0 : 1);
  }
  EXPECT_EQ(OpenAsNobody(node), static_cast<int>(hidraw::OpenFailure::none));
  int status = 0;
  waitpid(grant, &status, 0);
  EXPECT_EQ(status, 0);
}

}  // namespace
