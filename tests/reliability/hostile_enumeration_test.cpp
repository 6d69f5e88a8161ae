// The scan at the limits of the table and of its buffers, and under a failure of each
// enumeration call.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../discovery/discovery_fixture.h"
#include "discovery/device_scan.h"
#include "discovery/device_table.h"
#include "figures.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"

namespace {

using discovery_testing::DiscoveryTest;
using sim::InterfaceRole;

// UTF-16LE bytes of the text, without a terminator.
std::vector<std::uint8_t> BareText(std::wstring_view text) {
  // TextValue ends in a two-byte terminator, as the 2050-byte value of 1024 code units below
  // shows; dropping two bytes leaves only the code units, so "AB" gives 4 bytes.
  auto bytes = sim::TextValue(text);
  bytes.resize(bytes.size() - 2);
  return bytes;
}

// Every interface of the device gets the same list, which replaces the properties its layout set.
void SetProperties(sim::UsbDevice& device, const std::vector<sim::DeviceProperty>& properties) {
  for (auto& description : device.interfaces) description.properties = properties;
}

// The keys of a node are listed only when its parent cannot be read by name.
void MakeParentUnreadable(sim::HidInterfaceDescription& description) {
  // Only the parent entry is marked. Other properties stay readable, so the failure falls on the
  // by-name read alone.
  for (auto& property : description.properties) {
    if (property.key == sim::property_keys::kParent) property.readFails = true;
  }
}

class HostileEnumeration : public DiscoveryTest {
 protected:
  // Counts the case under "hostile enumeration" before the discovery fixture's own TearDown runs.
  void TearDown() override {
    reliability::CountCase("hostile enumeration", !HasFailure());
    DiscoveryTest::TearDown();
  }

  // Reads DeviceTable.records directly; the tests check deviceCount first, and no slot past it is
  // asserted on.
  static const DeviceRecord& Slot(std::size_t index) { return DeviceTable.records[index]; }
};

// 31 receivers, each on its own hub, against a table of 30. The first 30 are recorded with model
// 1, and each of their identity devices is asked once. The 31st is never asked.
TEST_F(HostileEnumeration, AThirtyFirstDeviceIsIgnoredAndNotAsked) {
  std::vector<std::shared_ptr<sim::IdentityDevice>> identities;
  std::vector<sim::UsbDevice> devices;
  for (int port = 1; port <= 31; ++port) {
    identities.push_back(sim::IdentityAnswering(sim::ReceiverIdentityAnswer(1, 0)));
    devices.push_back(sim::MakeReceiver(sim::OwnHub(port), {.identity = identities.back()}));
    sim::PlugUsbDevice(devices.back());
  }
  // Normal mode returns false here, with 30 devices recorded.
  EXPECT_FALSE(ScanDevices(ScanMode::Normal));
  ASSERT_EQ(DeviceTable.deviceCount, 30);
  for (std::size_t slot = 0; slot < 30; ++slot) {
    EXPECT_EQ(Slot(slot).otaPath, devices[slot].Interface(InterfaceRole::ota).path);
    EXPECT_EQ(Slot(slot).model, 1);
    EXPECT_EQ(identities[slot]->RequestsTaken(), 1);
  }
  EXPECT_EQ(identities[30]->RequestsTaken(), 0);
  // Sleeps() holds 30 entries, as many as there were identity requests.
  EXPECT_EQ(Sleeps().size(), 30u);
}

// With 30 mice filling the table, a boot-mode receiver on port 31 is not recorded, yet Check mode
// still returns true for its OTA interface; every recorded slot has productId 0x622C.
TEST_F(HostileEnumeration, AnOtaInterfaceBeyondTheTableStillMakesCheckTrue) {
  for (int port = 1; port <= 30; ++port) sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(port)));
  sim::PlugUsbDevice(sim::MakeBootModeReceiver(sim::OwnHub(31)));
  EXPECT_TRUE(ScanDevices(ScanMode::Check));
  ASSERT_EQ(DeviceTable.deviceCount, 30);
  for (const auto& record : DeviceTable.records) EXPECT_EQ(record.productId, 0x622C);
}

// Each receiver first plugs only its OTA interface, which fills all 30 slots. The output
// interfaces then arrive together as one more device. Slot 29 still gains its output path, so a
// full table still lets interfaces join devices it already holds.
TEST_F(HostileEnumeration, InterfacesOfDevicesAlreadyInAFullTableStillJoinThem) {
  std::vector<sim::UsbDevice> devices;
  for (int port = 1; port <= 30; ++port) {
    devices.push_back(sim::MakeReceiver(sim::OwnHub(port)));
    // Only the OTA interface now; the output one comes after the table is full.
    auto ota = devices.back();
    // The copy keeps only the OTA interface; `devices` keeps the full layout for the output paths
    // taken later.
    ota.interfaces = {ota.Interface(InterfaceRole::ota)};
    sim::PlugUsbDevice(ota);
  }
  sim::UsbDevice outputs;
  for (const auto& device : devices)
    outputs.interfaces.push_back(device.Interface(InterfaceRole::output));
  sim::PlugUsbDevice(outputs);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 30);
  EXPECT_EQ(Slot(29).outputPath, devices[29].Interface(InterfaceRole::output).path);
}

// One row of a boundary table: the size under test and whether the scan should record it.
struct LengthCase {
  const char* name;
  std::size_t length;
  bool recorded;
};

class PathLengths : public HostileEnumeration, public ::testing::WithParamInterface<LengthCase> {};

// At 259 characters the OTA path is recorded and opened once. At 260 or more, otaPath stays empty
// and the path is never opened. In every case the device and its identity path are still recorded.
TEST_P(PathLengths, APathTooLongForTheRecordIsPassedOverBeforeAnyOpen) {
  auto mouse = sim::MakeMouse(sim::OwnHub(1));
  auto& ota = mouse.Interface(InterfaceRole::ota);
  // Padding with 'x' from position 20 keeps the layout path's start and end. It needs that path to
  // be at least 20 characters long and no longer than the target length.
  ota.path.insert(20, GetParam().length - ota.path.size(), L'x');
  ASSERT_EQ(ota.path.size(), GetParam().length);
  sim::PlugUsbDevice(mouse);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).otaPath, GetParam().recorded ? ota.path : L"");
  EXPECT_EQ(Events("hid_open", ota.path).size(), GetParam().recorded ? 1u : 0u);
  EXPECT_EQ(Slot(0).identityPath, mouse.Interface(InterfaceRole::identity).path);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PathLengths,
                         ::testing::Values(LengthCase{"Fits259", 259, true},
                                           LengthCase{"TooLong260", 260, false},
                                           LengthCase{"TooLong300", 300, false}),
                         discovery_testing::CaseName{});

class GroupingIdLengths : public HostileEnumeration,
                          public ::testing::WithParamInterface<LengthCase> {};

TEST_P(GroupingIdLengths, AGroupingIdTooLongForTheRecordIsRefused) {
  // "5&", length - 6 G's and "&0&2" come to exactly `length` characters; at 259 that is 253 G's.
  const std::wstring groupId = L"5&" + std::wstring(GetParam().length - 6, L'G') + L"&0&2";
  const auto identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(1, 0));
  auto receiver = sim::MakeReceiver(sim::OwnHub(1), {.identity = identity});
  // The parent value is a USB instance path whose last segment is the grouping id.
  SetProperties(receiver, {{sim::property_keys::kParent,
                            sim::TextValue(L"USB\\VID_093A&PID_522C\\" + groupId)}});
  sim::PlugUsbDevice(receiver);
  ScanDevices(ScanMode::Normal);
  // At 259 the device is recorded with that id and asked once; at 260 or 1000 there is no record
  // and its identity device is never asked.
  if (GetParam().recorded) {
    ASSERT_EQ(DeviceTable.deviceCount, 1);
    EXPECT_EQ(Slot(0).groupId, groupId);
  } else {
    EXPECT_EQ(DeviceTable.deviceCount, 0);
  }
  EXPECT_EQ(identity->RequestsTaken(), GetParam().recorded ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, GroupingIdLengths,
                         ::testing::Values(LengthCase{"Fits259", 259, true},
                                           LengthCase{"TooLong260", 260, false},
                                           LengthCase{"TooLong1000", 1000, false}),
                         discovery_testing::CaseName{});

// Eleven filler caps stand ahead of the one that marks each interface, so both are found only if
// all twelve are examined; model 2 shows the identity interface was the one asked.
TEST_F(HostileEnumeration, TwelveValueCapsAreAllExamined) {
  auto mouse = sim::MakeMouse(sim::OwnHub(1));
  auto& ota = mouse.Interface(InterfaceRole::ota);
  ota.featureValues.assign(11, {0x0001, 0x0030});
  ota.featureValues.push_back({0xFF00, 1});
  auto& identity = mouse.Interface(InterfaceRole::identity);
  identity.featureValues.assign(11, {0xFF05, 0x0005});
  identity.featureValues.push_back({0xFF05, 4});
  sim::PlugUsbDevice(mouse);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).otaPath, ota.path);
  EXPECT_EQ(Slot(0).identityPath, identity.path);
  EXPECT_EQ(Slot(0).model, 2);
}

// The marking value is third. With the count clamped to the two announced, it is never examined,
// so no OTA path is recorded while the device itself still is.
TEST_F(HostileEnumeration, AValueCapsCountAboveTheCapacityIsClamped) {
  auto mouse = sim::MakeMouse(sim::OwnHub(1));
  auto& ota = mouse.Interface(InterfaceRole::ota);
  // The caps announce two values, the parser holds three and reports all three.
  ota.featureValues = {{0x0001, 0x0030}, {0x0001, 0x0031}, {0xFF00, 1}};
  ota.faults.reportedFeatureValueCaps = 2;
  ota.faults.overstateValueCapsCount = true;
  sim::PlugUsbDevice(mouse);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).otaPath, L"");
}

class PropertyKeyCounts : public HostileEnumeration,
                          public ::testing::WithParamInterface<LengthCase> {};

// Keys are listed only for a node whose parent cannot be read by name: here the parent's
// id stands under another key, after fillers.
TEST_P(PropertyKeyCounts, MoreThan128KeysMakeANodeWithoutAParentUnreadable) {
  auto mouse = sim::MakeMouse(sim::OwnHub(1));
  for (auto& description : mouse.interfaces) {
    std::vector<sim::DeviceProperty> properties;
    // i starts at 1 so that the fillers and the moved parent entry together make `length`.
    for (std::size_t i = 1; i < GetParam().length; ++i) {
      properties.push_back({{{0x5A}, static_cast<std::uint32_t>(1000 + i)}, sim::TextValue(L"x")});
    }
    for (const auto& property : description.properties) {
      if (property.key == sim::property_keys::kParent) {
        properties.push_back({{{0x5A}, 999}, property.value});
      }
    }
    description.properties = std::move(properties);
    ASSERT_EQ(description.properties.size(), GetParam().length);
  }
  sim::PlugUsbDevice(mouse);
  ScanDevices(ScanMode::Normal);
  EXPECT_EQ(DeviceTable.deviceCount, GetParam().recorded ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, PropertyKeyCounts,
                         ::testing::Values(LengthCase{"Keys128", 128, true},
                                           LengthCase{"Keys129", 129, false}),
                         discovery_testing::CaseName{});

TEST_F(HostileEnumeration, AFullBufferWithoutTerminatorIsReadAsText) {
  std::wstring text = L"USB\\VID_093A&PID_522C&MI_00\\5&ABCDEF&0&2";
  // Padded with 'Z' to 1024 code units: 2048 bytes once BareText drops the terminator, a size the
  // scan still reads as text.
  text.resize(1024, L'Z');
  auto receiver = sim::MakeReceiver(sim::OwnHub(1));
  SetProperties(receiver, {{sim::property_keys::kParent, BareText(text)}});
  ASSERT_EQ(receiver.interfaces[0].properties[0].value.size(), 2048u);
  sim::PlugUsbDevice(receiver);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  // The Z padding and the "&0&2" tail are left out of the grouping id read from this value.
  EXPECT_EQ(Slot(0).groupId, L"5&ABCDEF");
}

// The terminator makes this value 2050 bytes, two more than the 2048 the previous case reads. The
// parent is skipped, and the grouping id comes from the instance id's last segment, "2&B&C".
TEST_F(HostileEnumeration, AValueLargerThanTheBufferIsSkipped) {
  std::wstring text = L"USB\\VID_093A&PID_522C\\5&ABCDEF&0&2";
  text.resize(1024, L'Z');
  auto receiver = sim::MakeReceiver(sim::OwnHub(1));
  SetProperties(receiver, {{sim::property_keys::kParent, sim::TextValue(text)},
                           {sim::property_keys::kInstanceId, sim::TextValue(L"USB\\A\\2&B&C")}});
  ASSERT_EQ(receiver.interfaces[0].properties[0].value.size(), 2050u);
  sim::PlugUsbDevice(receiver);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).groupId, L"2&B&C");
}

TEST_F(HostileEnumeration, AShortValueAfterALongOneKeepsItsTail) {
  // The long value names no USB device; its tail after the short value's ten code units
  // stays in the buffer, which is zeroed once per derivation.
  auto receiver = sim::MakeReceiver(sim::OwnHub(1));
  // Traced: the instance id has 19 code units; "USB\P\7&AB" overwrites the first 10, leaving
  // "CD&0&0001" after them. The value read is "USB\P\7&ABCD&0&0001", which gives "7&ABCD&0&0001".
  SetProperties(receiver,
                {{sim::property_keys::kInstanceId, sim::TextValue(L"HID\\DEVICECD&0&0001")},
                 {sim::property_keys::kDriver, BareText(L"USB\\P\\7&AB")}});
  sim::PlugUsbDevice(receiver);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).groupId, L"7&ABCD&0&0001");
}

TEST_F(HostileEnumeration, EmptyAndOddLengthValuesAreReadOnlyWithinTheirBytes) {
  // An empty value names nothing; a value of odd length ends in half a code unit. The
  // scan reads neither past its bytes.
  auto odd = BareText(L"USB\\P\\7&AB&0");
  // The extra byte makes the length odd. The expected id "7&AB&0C" shows that the trailing byte
  // still yields 'C'.
  odd.push_back('C');
  auto receiver = sim::MakeReceiver(sim::OwnHub(1));
  // The instance id comes first and is empty, so the grouping id comes from the parent value.
  SetProperties(receiver,
                {{sim::property_keys::kInstanceId, {}}, {sim::property_keys::kParent, odd}});
  sim::PlugUsbDevice(receiver);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).groupId, L"7&AB&0C");
}

// Whose parent is a root hub rather than a device instance path. No record is made, yet Check
// returns true for the OTA interface.
TEST_F(HostileEnumeration, CheckIsTrueForAnOtaInterfaceThatIsNotRecorded) {
  auto boot = sim::MakeBootModeReceiver(sim::OwnHub(1));
  SetProperties(boot, {{sim::property_keys::kParent, sim::TextValue(L"USB\\ROOT_HUB")}});
  sim::PlugUsbDevice(boot);
  EXPECT_TRUE(ScanDevices(ScanMode::Check));
  EXPECT_EQ(DeviceTable.deviceCount, 0);
}

// Unlike the root-hub case, Check is false here. The OTA interface is passed over, and the device
// is recorded through its output interface alone.
TEST_F(HostileEnumeration, UnreadablePropertyKeysKeepTheValueFromTheOtaTest) {
  auto boot = sim::MakeBootModeReceiver(sim::OwnHub(1));
  MakeParentUnreadable(boot.Interface(InterfaceRole::ota));
  boot.Interface(InterfaceRole::ota).faults.failPropertyKeys = true;
  sim::PlugUsbDevice(boot);
  // The grouping id comes before the OTA test, and its failure skips the value.
  EXPECT_FALSE(ScanDevices(ScanMode::Check));
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).otaPath, L"");
  EXPECT_EQ(Slot(0).outputPath, boot.Interface(InterfaceRole::output).path);
}

// Per row: which interface fails and how, and which of the three paths should still be recorded.
struct FaultCase {
  const char* name;
  InterfaceRole role;
  sim::EnumerationFaults faults;
  bool otaRecorded;
  bool identityRecorded;
  bool outputRecorded;
};

class EnumerationFaults : public HostileEnumeration,
                          public ::testing::WithParamInterface<FaultCase> {};

// Only the interface named by role gets the faults. interfaceFlags is 1 when an OTA or output path
// is recorded, plus 2 for an identity path. Kind, model 3 and the one identity request come only
// when the identity interface is recorded.
TEST_P(EnumerationFaults, PassOverTheFailingInterfaceOnly) {
  const auto& c = GetParam();
  const auto identity = sim::IdentityAnswering(sim::MouseIdentityAnswer(3, 0xF1));
  auto mouse = sim::MakeMouse(sim::OwnHub(1), {.identity = identity});
  mouse.Interface(c.role).faults = c.faults;
  // The key listing is used only when the parent can't be read by name, so this case also marks
  // the parent unreadable.
  if (c.faults.failPropertyKeys) MakeParentUnreadable(mouse.Interface(c.role));
  sim::PlugUsbDevice(mouse);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  const auto& record = Slot(0);
  EXPECT_EQ(record.otaPath, c.otaRecorded ? mouse.Interface(InterfaceRole::ota).path : L"");
  EXPECT_EQ(record.identityPath,
            c.identityRecorded ? mouse.Interface(InterfaceRole::identity).path : L"");
  EXPECT_EQ(record.outputPath,
            c.outputRecorded ? mouse.Interface(InterfaceRole::output).path : L"");
  EXPECT_EQ(record.interfaceFlags,
            (c.otaRecorded || c.outputRecorded ? 1 : 0) | (c.identityRecorded ? 2 : 0));
  EXPECT_EQ(record.deviceKind, c.identityRecorded ? kKindMouse : kKindNone);
  EXPECT_EQ(record.model, c.identityRecorded ? 3 : 0);
  EXPECT_EQ(identity->RequestsTaken(), c.identityRecorded ? 1 : 0);
}

// Each row loses only the failing interface's path; for OtaCaps, identity and output stay recorded
// and the flags are 1 | 2 = 3.
INSTANTIATE_TEST_SUITE_P(
    Steps, EnumerationFaults,
    ::testing::Values(
        FaultCase{"OtaDetail", InterfaceRole::ota, {.failDetail = true}, false, true, true},
        FaultCase{"OtaQueryOpen", InterfaceRole::ota, {.failQueryOpen = true}, false, true, true},
        FaultCase{"OtaAttributes", InterfaceRole::ota, {.failAttributes = true}, false, true, true},
        FaultCase{"OtaParsedData", InterfaceRole::ota, {.failParsedData = true}, false, true, true},
        FaultCase{"OtaCaps", InterfaceRole::ota, {.invalidCaps = true}, false, true, true},
        FaultCase{
            "OtaValueCaps", InterfaceRole::ota, {.invalidValueCaps = true}, false, true, true},
        FaultCase{
            "OtaPropertyKeys", InterfaceRole::ota, {.failPropertyKeys = true}, false, true, true},
        FaultCase{
            "IdentityDetail", InterfaceRole::identity, {.failDetail = true}, true, false, true},
        FaultCase{"IdentityQueryOpen",
                  InterfaceRole::identity,
                  {.failQueryOpen = true},
                  true,
                  false,
                  true},
        FaultCase{
            "IdentityCaps", InterfaceRole::identity, {.invalidCaps = true}, true, false, true},
        FaultCase{"IdentityPropertyKeys",
                  InterfaceRole::identity,
                  {.failPropertyKeys = true},
                  true,
                  false,
                  true},
        FaultCase{
            "OutputAttributes", InterfaceRole::output, {.failAttributes = true}, true, true, false},
        FaultCase{"OutputCaps", InterfaceRole::output, {.invalidCaps = true}, true, true, false},
        // The output test asks for the feature value caps with a capacity of 0.
        FaultCase{"OutputValueCaps",
                  InterfaceRole::output,
                  {.invalidValueCaps = true},
                  true,
                  true,
                  false},
        FaultCase{"OutputPropertyKeys",
                  InterfaceRole::output,
                  {.failPropertyKeys = true},
                  true,
                  true,
                  false}),
    discovery_testing::CaseName{});

TEST_F(HostileEnumeration, AnIdentityInterfaceThatCannotBeOpenedForReportsKeepsTheKind) {
  const auto mouse = sim::MakeMouse(sim::OwnHub(1));
  sim::PlugUsbDevice(mouse);
  // Set after plugging, so only opening the identity interface for reports fails. Its path and
  // kKindMouse are still recorded, but model stays 0 and Sleeps() stays empty.
  sim::SetInterfaceFaults(mouse.Interface(InterfaceRole::identity).path, {.failOpen = true});
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).identityPath, mouse.Interface(InterfaceRole::identity).path);
  EXPECT_EQ(Slot(0).deviceKind, kKindMouse);
  EXPECT_EQ(Slot(0).model, 0);
  EXPECT_TRUE(Sleeps().empty());
}

}  // namespace
