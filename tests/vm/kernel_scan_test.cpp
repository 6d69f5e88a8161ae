// The unchanged scan on the hidraw backend, against devices the kernel's HID core made:
// grouping, roles and identity of each device kind and of devices side by side.
#include <gtest/gtest.h>

#include <string>

#include "discovery/device_scan.h"
#include "platform/linux/hidraw_nodes.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "tests/vm/kernel_machine.h"
#include "transcript/transcript.h"

namespace {

using vm::KernelMachine;

bool IsNode(const std::wstring& path) {
  return path.rfind(L"/dev/hidraw", 0) == 0;
}

const DeviceRecord& Slot(std::size_t slot) {
  return DeviceTable.records[slot];
}

TEST_F(KernelMachine, TheCompositeMouseIsOneDeviceWithItsThreeInterfaces) {
  sim::PlugUsbDevice(
      sim::MakeMouse({.hub = 1, .port = 2},
                     {.identity = sim::IdentityAnswering(sim::MouseIdentityAnswer(3, 0xF1))}));
  EXPECT_FALSE(ScanDevices(ScanMode::Normal));
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).productId, 0x622C);
  EXPECT_EQ(Slot(0).interfaceFlags, 3);
  EXPECT_TRUE(IsNode(Slot(0).otaPath));
  // One USB interface carries the OTA, identity and output collections: one node, and a
  // path of each collection's own.
  const auto ota = hidraw::PartsOfPath(texts::Utf8(Slot(0).otaPath));
  for (const std::wstring* path : {&Slot(0).identityPath, &Slot(0).outputPath}) {
    const auto parts = hidraw::PartsOfPath(texts::Utf8(*path));
    EXPECT_EQ(parts.devicePath, ota.devicePath);
    EXPECT_EQ(parts.hidDevice, ota.hidDevice);
    EXPECT_NE(*path, Slot(0).otaPath);
  }
  EXPECT_EQ(Slot(0).deviceKind, kKindMouse);
  EXPECT_EQ(Slot(0).model, 3);
  EXPECT_EQ(Slot(0).sensor, 1);
  // Both of its USB interfaces are HID devices at one location.
  int nodes = 0;
  for (const auto& node : hidraw::ListNodes()) {
    if (node.ids.product == 0x622C) {
      ++nodes;
      EXPECT_TRUE(node.simulated);
      EXPECT_EQ(hidraw::PhysicalLocation(node.phys), vm::LocationOf(sim::MakeMouse({1, 2})));
    }
  }
  EXPECT_EQ(nodes, 2);
}

TEST_F(KernelMachine, DevicesSideBySideOnOneHubStayApart) {
  sim::PlugUsbDevice(
      sim::MakeReceiver({.hub = 1, .port = 1},
                        {.identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(1, 0))}));
  sim::PlugUsbDevice(sim::MakeReceiver(
      {.hub = 1, .port = 2},
      {.identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(2, 0xFA))}));
  sim::PlugUsbDevice(sim::MakeMouse({.hub = 1, .port = 3}));
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 3);
  EXPECT_EQ(Slot(0).model, 1);
  EXPECT_EQ(Slot(1).model, 2);
  EXPECT_EQ(Slot(2).deviceKind, kKindMouse);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Slot(i).interfaceFlags, 3) << i;
    EXPECT_TRUE(IsNode(Slot(i).otaPath)) << i;
  }
  EXPECT_NE(Slot(0).otaPath, Slot(1).otaPath);
  EXPECT_NE(Slot(0).groupId, Slot(1).groupId);
}

TEST_F(KernelMachine, ABootModeReceiverIsSeenByTheCheckScanOnly) {
  const auto boot = sim::MakeBootModeReceiver({.hub = 2, .port = 4});
  sim::PlugUsbDevice(boot);
  EXPECT_FALSE(ScanDevices(ScanMode::Normal));
  EXPECT_EQ(DeviceTable.deviceCount, 0);
  EXPECT_TRUE(ScanDevices(ScanMode::Check));
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).productId, 0x9999);
  EXPECT_TRUE(IsNode(Slot(0).otaPath));
  // Back in its ordinary mode on the same port, it is named as in boot mode.
  const std::wstring bootGroup = Slot(0).groupId;
  sim::UnplugUsbDevice(boot);
  sim::PlugUsbDevice(sim::MakeReceiver({.hub = 2, .port = 4}));
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).groupId, bootGroup);
}

TEST_F(KernelMachine, AnotherVendorsDeviceIsPassedOver) {
  sim::PlugUsbDevice(sim::MakeOtherDevice({.hub = 3}, 0x046D, 0xC077));
  sim::PlugUsbDevice(sim::MakeOtherDevice({.hub = 4}, 0x093A, 0x2510));
  EXPECT_FALSE(ScanDevices(ScanMode::Check));
  EXPECT_EQ(DeviceTable.deviceCount, 0);
}

}  // namespace
