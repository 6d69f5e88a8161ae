// The simulated machine's enumeration: snapshots, device layouts with Windows-style ids,
// and calls that behave as the HID class driver and the device manager do.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "discovery/grouping_id.h"
#include "discovery_fixture.h"
#include "platform/hid_enum.h"
#include "sim/bus/hid_bus.h"
#include "sim/devices/device_layouts.h"

namespace {

using discovery_testing::DiscoveryTest;
using sim::InterfaceRole;

// Returns the text of the first property whose key matches, decoded by PropertyText; with no such
// property it returns an empty string, so a missing property and an empty value look the same to
// the caller.
std::wstring ValueText(const sim::HidInterfaceDescription& description,
                       const hid::PropertyKey& key) {
  for (const auto& property : description.properties) {
    if (property.key == key) return PropertyText(property.value);
  }
  return {};
}

// In the pattern '~' stands for an upper-case hex digit, '^' for a lower-case one.
bool Matches(std::wstring_view text, std::wstring_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    const bool digit = c >= L'0' && c <= L'9';
    // '~' accepts 0-9 and A-F and '^' accepts 0-9 and a-f; any other pattern character must equal
    // the text character.
    const bool matches = pattern[i] == L'~'   ? digit || (c >= L'A' && c <= L'F')
                         : pattern[i] == L'^' ? digit || (c >= L'a' && c <= L'f')
                                              : c == pattern[i];
    if (!matches) return false;
  }
  return true;
}

class SimEnumeration : public DiscoveryTest {
 protected:
  // The paths of a fresh snapshot, in enumeration order.
  static std::vector<std::wstring> EnumeratedPaths() {
    std::vector<std::wstring> paths;
    auto set = hid::OpenPresentInterfaces();
    for (std::uint32_t i = 0; hid::InterfaceExists(set, i); ++i) {
      paths.push_back(hid::ReadInterfaceDetail(set, i).path);
    }
    hid::CloseInterfaceSet(set);
    return paths;
  }
};

// A mouse on hub 1, port 2: its device id ends in "&0&2", so the port is the last field.
TEST_F(SimEnumeration, MouseIsACompositeDeviceWithWindowsStyleIds) {
  const auto mouse = sim::MakeMouse({.hub = 1, .port = 2});
  // Eight upper-case hex digits sit between "5&" and the port.
  EXPECT_TRUE(Matches(mouse.instanceId, LR"(USB\VID_093A&PID_622C\5&~~~~~~~~&0&2)"));
  ASSERT_EQ(mouse.interfaces.size(), 5u);
  // Interface paths are lower-case and carry the USB interface (mi_01) and the collection (col02).
  EXPECT_TRUE(Matches(mouse.Interface(InterfaceRole::ota).path,
                      LR"(\\?\hid#vid_093a&pid_622c&mi_01&col02#8&^^^^^^^^&0&0001#)"
                      LR"({4d1e55b2-f16f-11cf-88cb-001111000030})"));
  // The first HID interface hangs under USB interface 0, and its parent has a "7&" unique part
  // rather than the device's "5&" one.
  EXPECT_TRUE(Matches(ValueText(mouse.interfaces[0], sim::property_keys::kParent),
                      LR"(USB\VID_093A&PID_622C&MI_00\7&~~~~~~~~&0&0000)"));
  const auto& identity = mouse.Interface(InterfaceRole::identity);
  // The identity collection belongs to USB interface 1, so its parent ends in "MI_01" and
  // "&0&0001".
  EXPECT_TRUE(Matches(ValueText(identity, sim::property_keys::kParent),
                      LR"(USB\VID_093A&PID_622C&MI_01\7&~~~~~~~~&0&0001)"));
  EXPECT_TRUE(Matches(ValueText(identity, sim::property_keys::kInstanceId),
                      LR"(HID\VID_093A&PID_622C&MI_01&COL03\8&~~~~~~~~&0&0002)"));
  // Hardware ids are compared exactly: they add "REV_0100" and keep the mixed-case "Col03".
  EXPECT_EQ(ValueText(identity, sim::property_keys::kHardwareIds),
            L"HID\\VID_093A&PID_622C&REV_0100&MI_01&Col03");
  // Both USB interfaces share the grouping part of their parents' ids.
  EXPECT_EQ(CutGroupingId(ValueText(mouse.interfaces[0], sim::property_keys::kParent)),
            CutGroupingId(ValueText(identity, sim::property_keys::kParent)));
}

// As on a real HID child node, the product string the device reports names USB and comes
// before the parent: only the parent read by name gives the device's grouping id.
TEST_F(SimEnumeration, TheProductStringNamingUsbComesBeforeTheParent) {
  // One device of each layout, each on its own hub, so that every interface of every layout is
  // checked.
  const std::vector<sim::UsbDevice> devices = {sim::MakeMouse(sim::OwnHub(1)),
                                               sim::MakeReceiver(sim::OwnHub(2)),
                                               sim::MakeBootModeReceiver(sim::OwnHub(3))};
  for (const auto& device : devices) {
    for (const auto& description : device.interfaces) {
      // Both positions start past the end. A missing product string leaves productAt at size(), so
      // the assertion below fails. A duplicate key counts at its last position.
      std::size_t productAt = description.properties.size();
      std::size_t parentAt = description.properties.size();
      for (std::size_t i = 0; i < description.properties.size(); ++i) {
        const auto& key = description.properties[i].key;
        if (key == sim::property_keys::kBusReportedDeviceDesc) productAt = i;
        if (key == sim::property_keys::kParent) parentAt = i;
      }
      // The path is converted to UTF-8 only to name the failing interface in the message.
      ASSERT_LT(productAt, parentAt) << texts::Utf8(description.path);
      const std::wstring product =
          ValueText(description, sim::property_keys::kBusReportedDeviceDesc);
      EXPECT_NE(product.find(L"USB"), std::wstring::npos);
      // Cutting the product text gives nothing, while cutting the parent gives an id. A reader
      // that took the first value naming USB would therefore get no grouping id.
      EXPECT_EQ(CutGroupingId(product), L"");
      EXPECT_NE(CutGroupingId(ValueText(description, sim::property_keys::kParent)), L"");
    }
  }
}

// The same hub and port, first in normal mode and then in boot mode.
TEST_F(SimEnumeration, ABootModeReceiverKeepsThePortsIdUnderItsNewProduct) {
  const auto receiver = sim::MakeReceiver({.hub = 1, .port = 3});
  const auto boot = sim::MakeBootModeReceiver({.hub = 1, .port = 3});
  EXPECT_TRUE(Matches(receiver.instanceId, LR"(USB\VID_093A&PID_522C\5&~~~~~~~~&0&3)"));
  // 22 is the length of "USB\VID_093A&PID_9999\", which is also the length of the normal
  // receiver's prefix, so substr(22) is the unique part on both.
  EXPECT_EQ(boot.instanceId.substr(0, 22), L"USB\\VID_093A&PID_9999\\");
  EXPECT_EQ(receiver.instanceId.substr(22), boot.instanceId.substr(22));
  // A boot-mode interface's parent is the device node itself, not a per-interface "MI_" node as on
  // the mouse.
  EXPECT_EQ(ValueText(boot.interfaces[0], sim::property_keys::kParent), boot.instanceId);
  // The product id is part of the path, so the two OTA paths differ even though the port is the
  // same.
  EXPECT_NE(receiver.Interface(InterfaceRole::ota).path, boot.Interface(InterfaceRole::ota).path);
  // Interface throws out_of_range for a role the layout lacks: the boot-mode receiver has no
  // identity collection.
  EXPECT_THROW(boot.Interface(InterfaceRole::identity), std::out_of_range);
}

// Each id is the 22-character prefix, then 10 characters ("5&" and eight hex digits) that come
// from the hub, then "&0&" and the port.
TEST_F(SimEnumeration, DevicesOnOneHubShareItsPrefixAndDifferInTheirPort) {
  const auto first = sim::MakeReceiver({.hub = 1, .port = 1});
  const auto second = sim::MakeReceiver({.hub = 1, .port = 2});
  const auto elsewhere = sim::MakeReceiver({.hub = 2, .port = 1});
  const std::wstring ids = L"USB\\VID_093A&PID_522C\\";
  EXPECT_EQ(first.instanceId.substr(0, ids.size() + 10),
            second.instanceId.substr(0, ids.size() + 10));
  EXPECT_EQ(first.instanceId.substr(ids.size() + 10), L"&0&1");
  EXPECT_EQ(second.instanceId.substr(ids.size() + 10), L"&0&2");
  // A different hub gives different hex digits, even at the same port number.
  EXPECT_NE(first.instanceId.substr(0, ids.size() + 10),
            elsewhere.instanceId.substr(0, ids.size() + 10));
  // Paths are unique per port, so two receivers on one hub never share an OTA path.
  EXPECT_NE(first.Interface(InterfaceRole::ota).path, second.Interface(InterfaceRole::ota).path);
  // A mouse on the same hub has the hub's prefix too, but its interfaces' parents have
  // one Windows made for the mouse.
  const auto mouse = sim::MakeMouse({.hub = 1, .port = 3});
  // The mouse's prefix is also 22 characters long, so the same offsets pick out its hub part.
  EXPECT_EQ(mouse.instanceId.substr(ids.size(), 10), first.instanceId.substr(ids.size(), 10));
  // The mouse's interface parents carry their own "7&" part, which does not follow the hub's "5&"
  // digits.
  EXPECT_TRUE(Matches(ValueText(mouse.interfaces[0], sim::property_keys::kParent),
                      LR"(USB\VID_093A&PID_622C&MI_00\7&~~~~~~~~&0&0000)"));
}

// A serial number replaces the hub-and-port unique part, so the id stays the same on hub 1 or hub
// 4.
TEST_F(SimEnumeration, ASerialNumberNamesTheDeviceWhereverItIsPlugged) {
  const auto receiver = sim::MakeReceiver({.hub = 1, .port = 2, .serial = L"0123ABCD"});
  EXPECT_EQ(receiver.instanceId, L"USB\\VID_093A&PID_522C\\0123ABCD");
  EXPECT_EQ(receiver.instanceId,
            sim::MakeReceiver({.hub = 4, .port = 1, .serial = L"0123ABCD"}).instanceId);
  const auto mouse = sim::MakeMouse({.hub = 1, .port = 3, .serial = L"M1"});
  EXPECT_EQ(mouse.instanceId, L"USB\\VID_093A&PID_622C\\M1");
  // Even with a serial number, the parent of the mouse's fifth interface keeps the "7&…&0&0001"
  // form of USB interface 1.
  EXPECT_TRUE(Matches(ValueText(mouse.interfaces[4], sim::property_keys::kParent),
                      LR"(USB\VID_093A&PID_622C&MI_01\7&~~~~~~~~&0&0001)"));
}

// The mouse and the receiver each bring five interfaces, which gives ten. The receiver's
// interfaces start at index 5.
TEST_F(SimEnumeration, SnapshotsListPresentInterfacesInArrivalOrder) {
  const auto mouse = sim::MakeMouse(sim::OwnHub(1));
  const auto receiver = sim::MakeReceiver(sim::OwnHub(2));
  sim::PlugUsbDevice(mouse);
  sim::PlugUsbDevice(receiver);
  // A bare report endpoint is not enumerated.
  sim::PlugInterface(kOtaPath, std::make_shared<sim::HidInterfaceModel>());
  auto paths = EnumeratedPaths();
  ASSERT_EQ(paths.size(), 10u);
  EXPECT_EQ(paths[0], mouse.interfaces[0].path);
  EXPECT_EQ(paths[5], receiver.interfaces[0].path);

  // Swapping the receiver for its boot-mode self: the old interfaces leave, the new come last.
  sim::UnplugUsbDevice(receiver);
  const auto boot = sim::MakeBootModeReceiver(sim::OwnHub(2));
  sim::PlugUsbDevice(boot);
  paths = EnumeratedPaths();
  ASSERT_EQ(paths.size(), 7u);
  EXPECT_EQ(paths[5], boot.interfaces[0].path);

  // ResetBus leaves nothing to enumerate.
  sim::ResetBus();
  EXPECT_TRUE(EnumeratedPaths().empty());
}

// The snapshot is taken with only the mouse present, which gives indexes 0-4.
TEST_F(SimEnumeration, ASnapshotKeepsWhatWasPresentWhenItWasTaken) {
  const auto mouse = sim::MakeMouse(sim::OwnHub(1));
  sim::PlugUsbDevice(mouse);
  auto set = hid::OpenPresentInterfaces();
  sim::PlugUsbDevice(sim::MakeReceiver(sim::OwnHub(2)));
  sim::UnplugInterface(mouse.Interface(InterfaceRole::ota).path);
  // The receiver was plugged after the snapshot, so index 5 is still absent.
  EXPECT_FALSE(hid::InterfaceExists(set, 5));
  // Index 2 is the mouse's OTA interface. Its detail can still be read from the snapshot after the
  // unplug.
  const auto detail = hid::ReadInterfaceDetail(set, 2);
  ASSERT_EQ(detail.status, hid::DetailStatus::ok);
  EXPECT_EQ(detail.path, mouse.Interface(InterfaceRole::ota).path);
  // The interface itself is gone.
  EXPECT_EQ(hid::OpenForQuery(detail.path), hid::kInvalidHandle);
  hid::CloseInterfaceSet(set);
  // CloseInterfaceSet takes the set by reference and resets it to kInvalidInterfaceSet.
  EXPECT_EQ(set, hid::kInvalidInterfaceSet);
}

// A query handle answers with the receiver's ids and a parsed descriptor: vendor page 0xFF00,
// usage 1, and one feature value capability.
TEST_F(SimEnumeration, QueryHandlesReadTheDescriptorAndStaleOnesReadNothing) {
  const auto receiver = sim::MakeReceiver(sim::OwnHub(1));
  sim::PlugUsbDevice(receiver);
  const auto& ota = receiver.Interface(InterfaceRole::ota);
  auto handle = hid::OpenForQuery(ota.path);
  hid::Attributes attributes;
  ASSERT_TRUE(hid::GetAttributes(handle, attributes));
  EXPECT_EQ(attributes.vendorId, 0x093A);
  EXPECT_EQ(attributes.productId, 0x522C);
  hid::ParsedData parsed;
  ASSERT_TRUE(hid::GetParsedData(handle, parsed));
  hid::TopLevelCaps caps;
  EXPECT_EQ(hid::GetCaps(parsed, caps), hid::ParserStatus::success);
  EXPECT_EQ(caps.usagePage, 0xFF00);
  EXPECT_EQ(caps.usage, 1);
  EXPECT_EQ(caps.numberFeatureValueCaps, 1);
  std::uint16_t count = 0;
  // An empty buffer is refused as too small, and the count comes back as 0.
  EXPECT_EQ(hid::GetFeatureValueCaps(parsed, {}, count), hid::ParserStatus::bufferTooSmall);
  EXPECT_EQ(count, 0);
  hid::FreeParsedData(parsed);
  // FreeParsedData resets the variable, and the parser then rejects it as invalid rather than
  // reading freed data.
  EXPECT_EQ(parsed, hid::kNoParsedData);
  EXPECT_EQ(hid::GetCaps(parsed, caps), hid::ParserStatus::invalidPreparsedData);

  // Plugged in again, the device is another one for the old handles, same models or not.
  const auto& identityPath = receiver.Interface(InterfaceRole::identity).path;
  auto writer = hid::Open(identityPath, hid::Access::write);
  // A 9-byte report with only its first two bytes set and the rest zero.
  const std::array<std::uint8_t, 9> request = {0x09, 0x8F};
  EXPECT_TRUE(hid::SetFeature(writer, request));
  sim::UnplugUsbDevice(receiver);
  // Plugging the same description back in still leaves the old query handle and the old writer
  // stale, so every call through them fails.
  sim::PlugUsbDevice(receiver);
  EXPECT_FALSE(hid::GetAttributes(handle, attributes));
  EXPECT_FALSE(hid::GetParsedData(handle, parsed));
  EXPECT_FALSE(hid::SetFeature(writer, request));
  // Stale handles are still closed, so that none stays open.
  hid::Close(handle);
  hid::Close(writer);
}

TEST_F(SimEnumeration, PropertyCallsNeedTheDetailAndFitTheirBuffers) {
  auto receiver = sim::MakeReceiver(sim::OwnHub(1));
  auto& pointer = receiver.interfaces[0];
  // Interface 0's properties are replaced by exactly two: a 4-unit text (8 bytes) and a 40-byte
  // raw value.
  pointer.properties = {{sim::property_keys::kDeviceDesc, sim::TextValue(L"abc")},
                        {sim::property_keys::kParent, std::vector<std::uint8_t>(40, 'q')}};
  sim::PlugUsbDevice(receiver);
  auto set = hid::OpenPresentInterfaces();
  std::array<hid::PropertyKey, 2> keys{};
  // The keys cannot be listed at index 0 until that index's detail has been read.
  EXPECT_FALSE(hid::GetDevicePropertyKeys(set, 0, keys));  // no detail read yet
  ASSERT_EQ(hid::ReadInterfaceDetail(set, 0).status, hid::DetailStatus::ok);
  ASSERT_TRUE(hid::GetDevicePropertyKeys(set, 0, keys));
  EXPECT_EQ(keys[1], sim::property_keys::kParent);
  // Two keys fit exactly into two slots, and one slot is refused rather than filled partly.
  std::array<hid::PropertyKey, 1> tooFew{};
  EXPECT_FALSE(hid::GetDevicePropertyKeys(set, 0, tooFew));

  std::array<std::uint8_t, 40> value{};
  value.fill(0xEE);
  ASSERT_TRUE(hid::GetDeviceProperty(set, 0, sim::property_keys::kDeviceDesc, value));
  // "abc" plus its terminator is 4 UTF-16 units, or 8 bytes, so bytes 6-7 are zero and byte 8
  // keeps the fill value.
  EXPECT_EQ(value[7], 0);     // the terminator
  EXPECT_EQ(value[8], 0xEE);  // beyond the value
  EXPECT_TRUE(hid::GetDeviceProperty(set, 0, sim::property_keys::kParent, value));
  std::array<std::uint8_t, 39> small{};
  // The 40-byte value fits exactly into 40 bytes but is refused by 39.
  EXPECT_FALSE(hid::GetDeviceProperty(set, 0, sim::property_keys::kParent, small));
  // A key the interface does not have reads as failure.
  EXPECT_FALSE(hid::GetDeviceProperty(set, 0, sim::property_keys::kClass, value));
  hid::CloseInterfaceSet(set);
}

TEST_F(SimEnumeration, DetailFaultsAndFailingSets) {
  auto mouse = sim::MakeMouse(sim::OwnHub(1));
  // Per-interface faults: the first interface fails its detail read, and the second fails to
  // allocate it.
  mouse.interfaces[0].faults.failDetail = true;
  mouse.interfaces[1].faults.failDetailAllocation = true;
  sim::PlugUsbDevice(mouse);
  auto set = hid::OpenPresentInterfaces();
  EXPECT_EQ(hid::ReadInterfaceDetail(set, 0).status, hid::DetailStatus::unavailable);
  EXPECT_EQ(hid::ReadInterfaceDetail(set, 1).status, hid::DetailStatus::outOfMemory);
  // The mouse has interfaces 0-4 only, so index 5 reads as unavailable.
  EXPECT_EQ(hid::ReadInterfaceDetail(set, 5).status, hid::DetailStatus::unavailable);
  hid::CloseInterfaceSet(set);
  sim::FailInterfaceSets(true);
  EXPECT_EQ(hid::OpenPresentInterfaces(), hid::kInvalidInterfaceSet);
  // After ResetBus, a set opens again, so the reset also clears the failing-set switch.
  sim::ResetBus();
  set = hid::OpenPresentInterfaces();
  EXPECT_NE(set, hid::kInvalidInterfaceSet);
  hid::CloseInterfaceSet(set);
}

TEST_F(SimEnumeration, TextValuesAreUtf16WithTerminators) {
  // Each UTF-16 unit is written low byte first and ends with a two-byte zero terminator.
  EXPECT_EQ(sim::TextValue(L"A"), (std::vector<std::uint8_t>{'A', 0, 0, 0}));
  // A multi-text value terminates each string and then adds one more terminator.
  EXPECT_EQ(sim::MultiTextValue({L"A", L"B"}),
            (std::vector<std::uint8_t>{'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0}));
  // U+4E2D becomes 0x2D, 0x4E.
  EXPECT_EQ(sim::TextValue(L"\u4E2D"), (std::vector<std::uint8_t>{0x2D, 0x4E, 0, 0}));
}

}  // namespace
