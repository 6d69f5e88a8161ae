// Opening a node the user may not open: told apart from a node that is gone, and tried
// again while udev may still be giving a new node its access.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/hid.h"
#include "platform/linux/access_wait.h"
#include "platform/linux/hidraw_nodes.h"
#include "platform/linux/open_failure.h"
#include "sim/devices/device_layouts.h"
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

// A path names one appearance of a HID device: a node whose number went on to another
// device is as gone as the device the path named.
TEST_F(KernelMachine, APathOfADeviceThatLeftDoesNotOpenItsNodesNextOwner) {
  sim::PlugUsbDevice(sim::MakeMouse({.hub = 1, .port = 1}));
  hidraw::Node mouse;
  for (const auto& node : hidraw::ListNodes()) {
    if (node.ids.product == 0x622C) mouse = node;
  }
  ASSERT_FALSE(mouse.hidDevice.empty());
  hid::Handle own = hid::Open(hidraw::InterfacePath(mouse, 0), hid::Access::read);
  EXPECT_NE(own, hid::kInvalidHandle);
  hid::Close(own);
  hidraw::Node before = mouse;
  before.hidDevice = "0003:093A:622C.FFFFF";
  hid::Handle other = hid::Open(hidraw::InterfacePath(before, 0), hid::Access::read);
  EXPECT_EQ(other, hid::kInvalidHandle);
  EXPECT_EQ(hidraw::LastOpenFailure(), hidraw::OpenFailure::gone);
}

// A dual-boot machine's clock stepped back hours after the node appeared: its change time
// lies ahead, and the wait for its access still ends within the bound.
TEST_F(KernelMachine, AWallClockSteppedBackDoesNotStretchTheWaitForAccess) {
  sim::PlugUsbDevice(sim::MakeMouse({.hub = 1, .port = 1}));
  const std::string node = MouseNode();
  ASSERT_FALSE(node.empty());
  ASSERT_EQ(chmod(node.c_str(), 0600), 0);
  timeval now{};
  gettimeofday(&now, nullptr);
  timeval earlier = now;
  earlier.tv_sec -= 8 * 3600;
  ASSERT_EQ(settimeofday(&earlier, nullptr), 0);
  const auto started = std::chrono::steady_clock::now();
  const int failure = OpenAsNobody(node);
  const auto waited = std::chrono::steady_clock::now() - started;
  gettimeofday(&earlier, nullptr);
  earlier.tv_sec += 8 * 3600;
  settimeofday(&earlier, nullptr);
  EXPECT_EQ(failure, static_cast<int>(hidraw::OpenFailure::permission));
  EXPECT_GE(waited, hidraw::kAccessWaitLimit - std::chrono::seconds(1));
  EXPECT_LT(waited, hidraw::kAccessWaitLimit + std::chrono::seconds(5));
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
