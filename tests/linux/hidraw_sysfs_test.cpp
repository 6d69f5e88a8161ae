// What the Linux backend reads of the kernel's texts: HID ids, uevent values, the HID
// device's name in a sysfs path, the physical location, and uevent messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device_broadcast.h"
#include "platform/linux/device_watch.h"
#include "platform/linux/hidraw_nodes.h"

namespace {

TEST(HidrawSysfs, ReadsTheIdsOfTheHidDevice) {
  const auto ids = hidraw::ParseHidId("0003:0000093A:0000622C");
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(ids->bus, 3);
  EXPECT_EQ(ids->vendor, 0x093A);
  EXPECT_EQ(ids->product, 0x622C);
  for (const char* bad : {"", "0003", "0003:093A", "0003:0000093A:", "zz:0000093A:0000622C",
                          "0003:1000093A:0000622C"}) {
    EXPECT_FALSE(hidraw::ParseHidId(bad).has_value()) << bad;
  }
}

TEST(HidrawSysfs, ReadsOneUeventValueByItsWholeKey) {
  const std::string uevent =
      "DRIVER=hid-generic\nHID_ID=0003:0000093A:00009999\nHID_NAME=Receiver\n"
      "HID_PHYS=usb-0000:00:14.0-2/input0\nHID_UNIQ=\nMODALIAS=hid:b0003\n";
  EXPECT_EQ(hidraw::UeventValue(uevent, "HID_PHYS"), "usb-0000:00:14.0-2/input0");
  EXPECT_EQ(hidraw::UeventValue(uevent, "HID_UNIQ"), "");
  EXPECT_EQ(hidraw::UeventValue(uevent, "HID"), std::nullopt);
  EXPECT_EQ(hidraw::UeventValue(uevent, "NAME"), std::nullopt);
}

TEST(HidrawSysfs, FindsTheHidDeviceNameInADevicePath) {
  const auto ids = hidraw::HidIdsInDevicePath(
      "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:093A:622C.0004/hidraw/hidraw2");
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(ids->product, 0x622C);
  const auto uhid = hidraw::HidIdsInDevicePath("/devices/virtual/misc/uhid/0003:093A:9999.0007");
  ASSERT_TRUE(uhid.has_value());
  EXPECT_EQ(uhid->product, 0x9999);
  EXPECT_FALSE(hidraw::HidIdsInDevicePath("/devices/virtual/misc/uhid").has_value());
  EXPECT_FALSE(hidraw::HidIdsInDevicePath("/devices/0003:093A:622C.000G/hidraw").has_value());
}

// From the 65,536th HID device since boot the kernel writes the sequence number in five
// or more digits, up to eight.
TEST(HidrawSysfs, FindsHidDeviceNamesWithLongSequenceNumbers) {
  for (const char* name : {"0003:093A:9999.10000", "0003:093A:9999.FFFFFFFF"}) {
    const auto ids =
        hidraw::HidIdsInDevicePath(std::string("/devices/virtual/misc/uhid/") + name + "/hidraw");
    ASSERT_TRUE(ids.has_value()) << name;
    EXPECT_EQ(ids->product, 0x9999) << name;
  }
  for (const char* bad :
       {"0003:093A:9999.123", "0003:093A:9999.100000000", "0003:093A:9999.1000G"}) {
    EXPECT_FALSE(
        hidraw::HidIdsInDevicePath(std::string("/devices/virtual/misc/uhid/") + bad).has_value())
        << bad;
  }
}

TEST(HidrawSysfs, SpellsTheIdsAsUsbNamesDo) {
  EXPECT_EQ(hidraw::UsbIdsText({3, 0x093A, 0x622C}), L"VID_093A&PID_622C");
  EXPECT_EQ(hidraw::UsbIdsText({3, 0x0001, 0xABCD}), L"VID_0001&PID_ABCD");
}

TEST(HidrawSysfs, ThePhysicalDeviceIsTheLocationUpToItsInterface) {
  EXPECT_EQ(hidraw::PhysicalLocation("usb-0000:00:14.0-2.3/input1"), "usb-0000:00:14.0-2.3");
  EXPECT_EQ(hidraw::PhysicalLocation("usb-0000:00:14.0-2.3"), "usb-0000:00:14.0-2.3");
  EXPECT_EQ(hidraw::PhysicalLocation(""), "");
}

std::vector<char> Message(const std::vector<std::string>& fields) {
  std::vector<char> out;
  for (const auto& field : fields) {
    out.insert(out.end(), field.begin(), field.end());
    out.push_back('\0');
  }
  return out;
}

TEST(DeviceWatch, AHidrawNodeOfTheVendorIsABroadcast) {
  const std::string path = "/devices/virtual/misc/uhid/0003:093A:9999.0007/hidraw/hidraw3";
  const auto arrival = hidraw::BroadcastOfUevent(Message(
      {"add@" + path, "ACTION=add", "DEVPATH=" + path, "SUBSYSTEM=hidraw", "DEVNAME=hidraw3"}));
  ASSERT_TRUE(arrival.has_value());
  EXPECT_EQ(arrival->event, ui::kDeviceArrival);
  EXPECT_EQ(arrival->name,
            L"\\\\?\\USB#VID_093A&PID_9999#hidraw3#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  // A removal names the node in its path alone.
  const auto removal = hidraw::BroadcastOfUevent(
      Message({"remove@" + path, "ACTION=remove", "DEVPATH=" + path, "SUBSYSTEM=hidraw"}));
  ASSERT_TRUE(removal.has_value());
  EXPECT_EQ(removal->event, ui::kDeviceRemoveComplete);
  EXPECT_EQ(removal->name, arrival->name);
}

TEST(DeviceWatch, OtherEventsAreNone) {
  const std::string node = "/devices/virtual/misc/uhid/0003:093A:622C.0001/hidraw/hidraw0";
  const std::vector<std::vector<std::string>> others = {
      {"add@" + node, "ACTION=add", "DEVPATH=" + node, "SUBSYSTEM=input"},
      {"change@" + node, "ACTION=change", "DEVPATH=" + node, "SUBSYSTEM=hidraw"},
      {"add@/x", "ACTION=add",
       "DEVPATH=/devices/virtual/misc/uhid/0003:046D:C077.0002/hidraw/hidraw1", "SUBSYSTEM=hidraw"},
      {"add@/x", "ACTION=add", "DEVPATH=/devices/virtual/misc/uhid", "SUBSYSTEM=hidraw"},
      // udev's own messages begin with its magic, not ACTION@DEVPATH.
      {"libudev", "ACTION=add", "DEVPATH=" + node, "SUBSYSTEM=hidraw"},
      {},
  };
  for (const auto& fields : others) {
    EXPECT_FALSE(hidraw::BroadcastOfUevent(Message(fields)).has_value())
        << (fields.empty() ? "" : fields[0]);
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A sysfs tree as the kernel lays it out: the class directory links each node into its
// HID device, which lies under the USB controller for a real device and under the uhid
// misc device for one a program made.
class SysfsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // A tree of each test's own: ctest runs the tests side by side.
    root_ = fs::path(::testing::TempDir()) /
            ("orvik_sysfs_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "class/hidraw");
  }
  void TearDown() override { fs::remove_all(root_); }

  void AddNode(const std::string& node, const std::string& hidDevice, const std::string& uevent,
               const std::string& descriptor) {
    const fs::path device = root_ / hidDevice;
    fs::create_directories(device / "hidraw" / node);
    std::ofstream(device / "uevent") << uevent;
    std::ofstream(device / "report_descriptor", std::ios::binary) << descriptor;
    fs::create_directory_symlink("../..", device / "hidraw" / node / "device");
    fs::create_directory_symlink(device / "hidraw" / node, root_ / "class/hidraw" / node);
  }

  std::string Class() const { return (root_ / "class/hidraw").string(); }

  fs::path root_;
};

TEST_F(SysfsTree, NodesComeInTheirNumbersOrderAndUhidOnesAreSimulated) {
  AddNode("hidraw10", "devices/virtual/misc/uhid/0003:093A:9999.000B",
          "HID_ID=0003:0000093A:00009999\nHID_PHYS=usb-sim-5/input0\n", std::string("\xC0", 1));
  AddNode("hidraw2", "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:093A:622C.0003",
          "HID_ID=0003:0000093A:0000622C\nHID_PHYS=usb-0000:00:14.0-2/input1\nHID_UNIQ=S1\n",
          "desc");
  // Without its ids a node describes nothing the scan could use.
  AddNode("hidraw3", "devices/virtual/misc/uhid/0003:093A:622C.0004", "HID_NAME=x\n", "");
  // BlueZ makes a Bluetooth device through uhid: listed, never simulated.
  AddNode("hidraw4", "devices/virtual/misc/uhid/0005:093A:622C.0005",
          "HID_ID=0005:0000093A:0000622C\n", "d");
  const auto nodes = hidraw::ListNodes(Class());
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_FALSE(nodes[1].simulated);
  EXPECT_EQ(nodes[1].ids.bus, 0x0005);
  EXPECT_EQ(nodes[0].name, "hidraw2");
  EXPECT_EQ(nodes[0].devicePath, "/dev/hidraw2");
  EXPECT_FALSE(nodes[0].simulated);
  EXPECT_EQ(nodes[0].ids.product, 0x622C);
  EXPECT_EQ(nodes[0].phys, "usb-0000:00:14.0-2/input1");
  EXPECT_EQ(nodes[0].uniq, "S1");
  EXPECT_EQ(nodes[0].descriptor, (std::vector<std::uint8_t>{'d', 'e', 's', 'c'}));
  EXPECT_EQ(nodes[2].name, "hidraw10");
  EXPECT_TRUE(nodes[2].simulated);
  EXPECT_TRUE(hidraw::ListNodes((root_ / "missing").string()).empty());
}

// What a build with stand-in images may write to: only what it knows is simulated.
TEST_F(SysfsTree, OnlyAUhidNodeCountsAsSimulated) {
  AddNode("hidraw1", "devices/virtual/misc/uhid/0003:093A:622C.0001",
          "HID_ID=0003:0000093A:0000622C\n", "d");
  AddNode("hidraw2", "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:093A:622C.0002",
          "HID_ID=0003:0000093A:0000622C\n", "d");
  // A Bluetooth device with our ids, which BlueZ makes through uhid.
  AddNode("hidraw3", "devices/virtual/misc/uhid/0005:093A:622C.0003",
          "HID_ID=0005:0000093A:0000622C\n", "d");
  const struct {
    const char* path;
    bool simulated;
  } cases[] = {
      {"/dev/hidraw1", true},  {"/dev/hidraw2", false},  {"/dev/hidraw3", false},
      {"/dev/hidraw9", false}, {"/dev/hidraw", false},   {"/dev/hidraw1/../hidraw1", false},
      {"hidraw1", false},      {"/dev/hidraw1x", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hidraw::IsSimulatedNode(c.path, Class()), c.simulated) << c.path;
  }
}

TEST(HidrawUevents, AnArrivalWithALongSequenceNumberIsTold) {
  const std::string path = "/devices/virtual/misc/uhid/0003:093A:9999.1000A/hidraw/hidraw3";
  const auto broadcast = hidraw::BroadcastOfUevent(Message(
      {"add@" + path, "ACTION=add", "DEVPATH=" + path, "SUBSYSTEM=hidraw", "DEVNAME=hidraw3"}));
  ASSERT_TRUE(broadcast.has_value());
  EXPECT_EQ(broadcast->event, ui::kDeviceArrival);
  EXPECT_NE(broadcast->name.find(L"VID_093A&PID_9999#hidraw3#"), std::wstring::npos);
}

hidraw::Node NodeOf(const std::string& name, std::uint16_t vendor, std::uint16_t product) {
  hidraw::Node node;
  node.name = name;
  node.devicePath = "/dev/" + name;
  node.ids = {0x0003, vendor, product};
  return node;
}

// After an overflow of the uevent socket, the nodes present are read again and what came
// and went is told as the lost uevents would have told it.
TEST(HidrawUevents, AnOverflowIsMadeGoodByReadingTheNodesAgain) {
  hidraw::KnownNodes known = {{"hidraw1", {0x0003, 0x093A, 0x522C}},
                              {"hidraw2", {0x0003, 0x093A, 0x622C}}};
  std::vector<hidraw::Node> present = {NodeOf("hidraw2", 0x093A, 0x622C),
                                       NodeOf("hidraw3", 0x093A, 0x9999),
                                       NodeOf("hidraw4", 0x1234, 0x622C)};
  auto told = hidraw::Resynchronise(known, present);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].event, ui::kDeviceRemoveComplete);
  EXPECT_NE(told[0].name.find(L"VID_093A&PID_522C#hidraw1#"), std::wstring::npos);
  EXPECT_EQ(told[1].event, ui::kDeviceArrival);
  EXPECT_NE(told[1].name.find(L"VID_093A&PID_9999#hidraw3#"), std::wstring::npos);
  ASSERT_EQ(known.size(), 2u);
  EXPECT_TRUE(known.contains("hidraw2") && known.contains("hidraw3"));
  EXPECT_TRUE(hidraw::Resynchronise(known, present).empty());

  // A node number handed to another device meanwhile: the one left, the other came.
  present[0].ids.product = 0x9999;
  told = hidraw::Resynchronise(known, present);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].event, ui::kDeviceRemoveComplete);
  EXPECT_NE(told[0].name.find(L"PID_622C#hidraw2#"), std::wstring::npos);
  EXPECT_EQ(told[1].event, ui::kDeviceArrival);
  EXPECT_NE(told[1].name.find(L"PID_9999#hidraw2#"), std::wstring::npos);
}

hidraw::Node Appearance(const std::string& name, std::uint16_t product, const char* hidDevice) {
  hidraw::Node node = NodeOf(name, 0x093A, product);
  node.hidDevice = hidDevice;
  return node;
}

hidraw::DeviceBroadcast Uevent(const char* action, const std::string& node,
                               const std::string& hidDevice) {
  const std::string path = "/devices/virtual/misc/uhid/" + hidDevice + "/hidraw/" + node;
  return *hidraw::BroadcastOfUevent(
      Message({std::string(action) + "@" + path, std::string("ACTION=") + action, "DEVPATH=" + path,
               "SUBSYSTEM=hidraw"}));
}

// A receiver that restarted while the events were lost comes back with the same ids on
// the same node number: another appearance, so it left and came. The events queued
// around the overflow and read after the nodes tell nothing new and are not told again.
TEST(HidrawUevents, AnOverflowTellsAnotherAppearanceOnTheSameNodeAndDropsStaleEvents) {
  hidraw::KnownNodes known;
  std::vector<hidraw::Node> present = {Appearance("hidraw2", 0x9999, "0003:093A:9999.0004")};
  EXPECT_EQ(hidraw::Resynchronise(known, present).size(), 1u);
  present = {Appearance("hidraw2", 0x9999, "0003:093A:9999.0006")};
  const auto told = hidraw::Resynchronise(known, present);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].event, ui::kDeviceRemoveComplete);
  EXPECT_EQ(told[0].hidDevice, "0003:093A:9999.0004");
  EXPECT_EQ(told[1].event, ui::kDeviceArrival);
  EXPECT_EQ(told[1].hidDevice, "0003:093A:9999.0006");

  const struct {
    const char* action;
    const char* hidDevice;
    bool news;
  } events[] = {
      {"remove", "0003:093A:9999.0004", false},  // the old appearance: already told gone
      {"add", "0003:093A:9999.0006", false},     // the one the nodes showed
      {"remove", "0003:093A:9999.0006", true},   // it leaves after the relist
      {"remove", "0003:093A:9999.0006", false},  // told twice
      {"add", "0003:093A:9999.0008", true},
  };
  for (const auto& e : events) {
    EXPECT_EQ(hidraw::TakeNews(known, Uevent(e.action, "hidraw2", e.hidDevice)), e.news)
        << e.action << " " << e.hidDevice;
  }
  EXPECT_EQ(known.at("hidraw2").hidDevice, "0003:093A:9999.0008");
}

}  // namespace
