// The scan on the simulated bus: which interfaces become which records, in both modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "discovery/device_scan.h"
#include "discovery/device_table.h"
#include "discovery/grouping_id.h"
#include "discovery_fixture.h"
#include "sim/bus/hid_bus.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "state/upgrade_state.h"

namespace {

using discovery_testing::DiscoveryTest;
using sim::InterfaceRole;

// Gives every interface of the device this parent instance id.
void SetParent(sim::UsbDevice& device, const std::wstring& parent) {
  // Only properties already keyed kParent are rewritten, and none is added, so each interface
  // keeps its other properties and the grouping step sees the new parent.
  for (auto& description : device.interfaces) {
    for (auto& property : description.properties) {
      if (property.key == sim::property_keys::kParent) property.value = sim::TextValue(parent);
    }
  }
}

// Helpers over the global DeviceTable that ScanDevices fills; the tests read results only through
// it, the bus event log and the identity devices' request counts.
class ScanTest : public DiscoveryTest {
 protected:
  // Reads a record straight out of the global table with no check of its own, so the index must
  // stay below kDeviceSlots.
  static const DeviceRecord& Slot(std::size_t index) { return DeviceTable.records[index]; }

  // Each slot from first up to kDeviceSlots must equal a default-built record, so a scan that
  // leaves stale data behind its last device fails here; the slot number is streamed so the
  // failing one is named.
  static void ExpectFreeFrom(std::size_t first) {
    for (std::size_t slot = first; slot < kDeviceSlots; ++slot) {
      EXPECT_EQ(Slot(slot), DeviceRecord{}) << "slot " << slot;
    }
  }

  // Counts the logged "set_feature" events; the tests treat this as the number of identity queries
  // sent, so zero means no device was asked.
  static std::size_t IdentityRequests() {
    return testing_support::EventsNamed("set_feature").size();
  }
};

// One device has a vendor id other than the wanted one; the other has the wanted vendor but a
// product id that is not served. Neither is recorded in either mode, and neither is asked for its
// identity.
TEST_F(ScanTest, NoSupportedInterfaceLeavesTheTableEmptyInBothModes) {
  sim::PlugUsbDevice(sim::MakeOtherDevice(sim::OwnHub(1), 0x046D, 0xC52B));
  sim::PlugUsbDevice(sim::MakeOtherDevice(sim::OwnHub(2), 0x093A, 0x2510));
  // Normal runs before Check on the same bus, so the second scan also shows that nothing carries
  // over from the first.
  for (const auto mode : {ScanMode::Normal, ScanMode::Check}) {
    EXPECT_FALSE(ScanDevices(mode));
    EXPECT_EQ(DeviceTable.deviceCount, 0);
    ExpectFreeFrom(0);
  }
  EXPECT_EQ(IdentityRequests(), 0u);
}

// Normal mode returns false even with an OTA path found. As OtaPages shows, true needs Check mode
// and a recognised OTA interface. Across these tests, interfaceFlags is 2 when only the identity
// path is set, 1 when only OTA or output paths are, and 3 when both kinds are.
TEST_F(ScanTest, CompositeMouseGivesOneRecordWithAllThreePaths) {
  // The answer names model 3 and carries sensor byte 0xF1, which ends up as sensor 1 in the
  // record.
  const auto identity = sim::IdentityAnswering(sim::MouseIdentityAnswer(3, 0xF1));
  const auto mouse = sim::MakeMouse(sim::OwnHub(1), {.identity = identity});
  sim::PlugUsbDevice(mouse);

  EXPECT_FALSE(ScanDevices(ScanMode::Normal));
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  const auto& record = Slot(0);
  EXPECT_EQ(record.inUse, 1);
  EXPECT_EQ(record.interfaceFlags, 3);
  EXPECT_EQ(record.otaPath, mouse.Interface(InterfaceRole::ota).path);
  EXPECT_EQ(record.identityPath, mouse.Interface(InterfaceRole::identity).path);
  EXPECT_EQ(record.outputPath, mouse.Interface(InterfaceRole::output).path);
  EXPECT_EQ(record.vendorId, 0x093A);
  EXPECT_EQ(record.productId, 0x622C);
  EXPECT_EQ(record.deviceKind, kKindMouse);
  EXPECT_EQ(record.model, 3);
  EXPECT_EQ(record.sensor, 1);
  // 7&XXXXXXXX, shared by the parents of both USB interfaces.
  ASSERT_EQ(record.groupId.size(), 10u);
  // The parent ends in "\\7&XXXXXXXX&0&000n", and the group id is that instance part with its last
  // two &-fields cut off, as in the CompositeInterface grouping case.
  EXPECT_EQ(record.groupId.substr(0, 2), L"7&");
  for (const auto& description : mouse.interfaces) {
    const auto parent = std::find_if(
        description.properties.begin(), description.properties.end(),
        [](const sim::DeviceProperty& p) { return p.key == sim::property_keys::kParent; });
    ASSERT_NE(parent, description.properties.end());
    EXPECT_NE(PropertyText(parent->value).find(L"\\" + record.groupId + L"&0&000"),
              std::wstring::npos);
  }
  // One identity query per recorded device, even though the identity interface carries the model
  // for the whole record.
  EXPECT_EQ(identity->RequestsTaken(), 1);
  ExpectFreeFrom(1);
}

// The answer is given to the receiver's identity interface, and model is what the record must then
// hold.
struct ReceiverCase {
  const char* name;
  sim::IdentityAnswer answer;
  std::uint8_t model;
};

class ReceiverKinds : public ScanTest, public ::testing::WithParamInterface<ReceiverCase> {};

// Receivers keep sensor 0. Their parent has no MI_ part, so the group id is the whole instance
// part, starting "5&".
TEST_P(ReceiverKinds, RecordReceiverKindAndModel) {
  const auto receiver =
      sim::MakeReceiver(sim::OwnHub(3), {.identity = sim::IdentityAnswering(GetParam().answer)});
  sim::PlugUsbDevice(receiver);
  EXPECT_FALSE(ScanDevices(ScanMode::Normal));
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).productId, 0x522C);
  EXPECT_EQ(Slot(0).deviceKind, kKindReceiver);
  EXPECT_EQ(Slot(0).model, GetParam().model);
  EXPECT_EQ(Slot(0).sensor, 0);
  EXPECT_EQ(Slot(0).interfaceFlags, 3);
  EXPECT_EQ(Slot(0).otaPath, receiver.Interface(InterfaceRole::ota).path);
  EXPECT_EQ(Slot(0).outputPath, receiver.Interface(InterfaceRole::output).path);
  EXPECT_EQ(Slot(0).groupId.substr(0, 2), L"5&");
}

// Traced through the cases: first argument 1 gives model 1. With first argument 2, sub-code 0xFA
// gives 2 and 0xF0 gives 3. Any other sub-code, such as 0xF1, leaves model 0 while the kind is
// still set to receiver.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReceiverKinds,
    ::testing::Values(ReceiverCase{"OneK", sim::ReceiverIdentityAnswer(1, 0x00), 1},
                      ReceiverCase{"EightKOutputStage", sim::ReceiverIdentityAnswer(2, 0xFA), 2},
                      ReceiverCase{"EightKBootStage", sim::ReceiverIdentityAnswer(2, 0xF0), 3},
                      ReceiverCase{"UnknownSubCode", sim::ReceiverIdentityAnswer(2, 0xF1), 0}),
    discovery_testing::CaseName{});

// The kind comes from the device alone. Model and sensor are written only from an accepted answer,
// so here both stay 0, unlike the composite test where model 3 with the same sensor byte gives
// sensor 1.
TEST_F(ScanTest, AFailedMouseAnswerLeavesModelAndSensorAtZero) {
  // A valid answer that names model 6 still carries sensor 0xF1.
  sim::PlugUsbDevice(sim::MakeMouse(
      sim::OwnHub(1), {.identity = sim::IdentityAnswering(sim::MouseIdentityAnswer(6, 0xF1))}));
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).deviceKind, kKindMouse);
  EXPECT_EQ(Slot(0).model, 0);
  EXPECT_EQ(Slot(0).sensor, 0);
}

// A refused request still leaves the kind set from the product id. No sleep is logged, so the 30
// ms pause counted in the pause test follows only a request that was taken.
TEST_F(ScanTest, ARefusedQueryLeavesTheKindSet) {
  sim::PlugUsbDevice(
      sim::MakeReceiver(sim::OwnHub(1), {.identity = std::make_shared<sim::IdentityDevice>(
                                             sim::IdentityDeviceOptions{.refuseRequest = true})}));
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).deviceKind, kKindReceiver);
  EXPECT_EQ(Slot(0).model, 0);
  EXPECT_EQ(Sleeps().size(), 0u);
}

// Product 0x9999 is the wanted receiver id only in Check mode, as WantedIdsFollowTheMode shows.
// The Normal scan neither records the device nor queries it, and the Check scan returns true
// because it stores an OTA path.
TEST_F(ScanTest, CheckModeRecordsTheBootDeviceAndNormalModeIgnoresIt) {
  const auto identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(2, 0xF0));
  const auto boot = sim::MakeBootModeReceiver(sim::OwnHub(2), {.identity = identity});
  sim::PlugUsbDevice(boot);

  EXPECT_FALSE(ScanDevices(ScanMode::Normal));
  EXPECT_EQ(DeviceTable.deviceCount, 0);
  EXPECT_EQ(identity->RequestsTaken(), 0);

  EXPECT_TRUE(ScanDevices(ScanMode::Check));
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).productId, 0x9999);
  EXPECT_EQ(Slot(0).otaPath, boot.Interface(InterfaceRole::ota).path);
  EXPECT_EQ(Slot(0).outputPath, boot.Interface(InterfaceRole::output).path);
  EXPECT_EQ(Slot(0).deviceKind, kKindReceiver);
  EXPECT_EQ(Slot(0).model, 3);
  EXPECT_EQ(identity->RequestsTaken(), 1);
}

// The mouse's OTA interface is on page 0xFF00, which is Check mode's wrong page. The record is
// still opened by the identity interface, but with no OTA path the scan returns false and the
// flags are 2.
TEST_F(ScanTest, CheckModeFindsAMouseButNoOtaInterfaceOfIt) {
  const auto mouse = sim::MakeMouse(sim::OwnHub(1));
  sim::PlugUsbDevice(mouse);
  EXPECT_FALSE(ScanDevices(ScanMode::Check));
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).deviceKind, kKindMouse);
  EXPECT_EQ(Slot(0).identityPath, mouse.Interface(InterfaceRole::identity).path);
  EXPECT_EQ(Slot(0).otaPath, L"");
  // The output page of Check mode is 0xFF01.
  EXPECT_EQ(Slot(0).outputPath, L"");
  EXPECT_EQ(Slot(0).interfaceFlags, 2);
}

// recognised says whether otaPage is the OTA page of mode: 0xFF00 for Normal, 0xFF01 for Check.
struct PageCase {
  const char* name;
  ScanMode mode;
  std::uint16_t otaPage;
  bool recognised;
};

class OtaPages : public ScanTest, public ::testing::WithParamInterface<PageCase> {};

// In all four cases the mouse is recorded through its identity interface, so the count is 1
// whether or not the OTA page matches.
TEST_P(OtaPages, AreModeSpecific) {
  auto mouse = sim::MakeMouse(sim::OwnHub(1));
  // Replaces all feature values of the OTA interface with one on the case's page, so only the page
  // decides.
  mouse.Interface(InterfaceRole::ota).featureValues = {{GetParam().otaPage, 1}};
  sim::PlugUsbDevice(mouse);
  const bool result = ScanDevices(GetParam().mode);
  // True only when Check mode actually stored an OTA path.
  EXPECT_EQ(result, GetParam().mode == ScanMode::Check && GetParam().recognised);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).otaPath,
            GetParam().recognised ? mouse.Interface(InterfaceRole::ota).path : L"");
}

INSTANTIATE_TEST_SUITE_P(Pages, OtaPages,
                         ::testing::Values(PageCase{"NormalFF00", ScanMode::Normal, 0xFF00, true},
                                           PageCase{"NormalFF01", ScanMode::Normal, 0xFF01, false},
                                           PageCase{"CheckFF01", ScanMode::Check, 0xFF01, true},
                                           PageCase{"CheckFF00", ScanMode::Check, 0xFF00, false}),
                         discovery_testing::CaseName{});

// featureValues are set on the output interface; any entry at all disqualifies it as output.
struct OutputCase {
  const char* name;
  std::uint16_t usagePage;
  std::uint16_t usage;
  std::vector<hid::ValueCaps> featureValues;
  bool recognised;
};

class OutputInterfaces : public ScanTest, public ::testing::WithParamInterface<OutputCase> {};

// In Normal mode an output interface is recognised only with usage page 0xFF05, usage 1 and an
// empty feature value list. Page 0xFF01 belongs to Check mode and is refused here.
TEST_P(OutputInterfaces, NeedUsageOneOnTheOutputPageAndNoFeatureValues) {
  auto receiver = sim::MakeReceiver(sim::OwnHub(1));
  auto& output = receiver.Interface(InterfaceRole::output);
  output.usagePage = GetParam().usagePage;
  output.usage = GetParam().usage;
  output.featureValues = GetParam().featureValues;
  sim::PlugUsbDevice(receiver);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).outputPath, GetParam().recognised ? output.path : L"");
}

INSTANTIATE_TEST_SUITE_P(
    Collections, OutputInterfaces,
    ::testing::Values(OutputCase{"Usage1PageFF05", 0xFF05, 1, {}, true},
                      OutputCase{"Usage2", 0xFF05, 2, {}, false},
                      OutputCase{"CheckModePage", 0xFF01, 1, {}, false},
                      OutputCase{"WithAFeatureValue", 0xFF05, 1, {{0xFF05, 7}}, false}),
    discovery_testing::CaseName{});

// Check mode takes the boot receiver's output interface on page 0xFF01. With no identity device
// supplied, the kind stays kKindNone and the flags are 1.
TEST_F(ScanTest, CheckModeTakesTheOutputInterfaceOnPageFF01) {
  const auto boot = sim::MakeBootModeReceiver(sim::OwnHub(1));
  sim::PlugUsbDevice(boot);
  ScanDevices(ScanMode::Check);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).outputPath, boot.Interface(InterfaceRole::output).path);
  EXPECT_EQ(Slot(0).interfaceFlags, 1);
  EXPECT_EQ(Slot(0).deviceKind, kKindNone);
}

// One interface carrying both the identity and the OTA feature value.
class IdentityAndOtaInOneInterface : public ScanTest, public ::testing::WithParamInterface<bool> {};

// The scan walks an interface's feature values in order. An identity value ends the walk over that
// interface, so an OTA value listed after it is never stored (flags 2). Listed before it, both are
// stored (flags 3). The identity query is answered either way, giving model 1.
TEST_P(IdentityAndOtaInOneInterface, IdentityFirstEndsTheInterface) {
  const bool identityFirst = GetParam();
  auto receiver = sim::MakeReceiver(sim::OwnHub(1));
  // Only this interface of the device is present.
  auto shared = receiver.Interface(InterfaceRole::ota);
  shared.model = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(1, 0));
  shared.featureValues = identityFirst ? std::vector<hid::ValueCaps>{{0xFF05, 4}, {0xFF00, 1}}
                                       : std::vector<hid::ValueCaps>{{0xFF00, 1}, {0xFF05, 4}};
  receiver.interfaces = {shared};
  sim::PlugUsbDevice(receiver);

  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).identityPath, shared.path);
  EXPECT_EQ(Slot(0).otaPath, identityFirst ? L"" : shared.path);
  EXPECT_EQ(Slot(0).interfaceFlags, identityFirst ? 2 : 3);
  EXPECT_EQ(Slot(0).model, 1);
}

INSTANTIATE_TEST_SUITE_P(Orders, IdentityAndOtaInOneInterface, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& order) {
                           return std::string(order.param ? "IdentityFirst" : "OtaFirst");
                         });

// In Check mode the OTA value on 0xFF01 comes first, so its path is kept, the identity value after
// it is still handled, and the result is true.
TEST_F(ScanTest, IdentityAfterOtaInOneInterfaceInCheckModeStillReturnsTrue) {
  auto boot = sim::MakeBootModeReceiver(sim::OwnHub(1));
  boot.Interface(InterfaceRole::ota).featureValues = {{0xFF01, 1}, {0xFF05, 4}};
  sim::PlugUsbDevice(boot);
  EXPECT_TRUE(ScanDevices(ScanMode::Check));
  EXPECT_EQ(Slot(0).interfaceFlags, 3);
  EXPECT_EQ(Slot(0).deviceKind, kKindReceiver);
}

// A repeated OTA value rewrites the same path instead of adding to it.
TEST_F(ScanTest, TwoOtaValuesInOneInterfaceStoreTheSamePath) {
  auto mouse = sim::MakeMouse(sim::OwnHub(1));
  mouse.Interface(InterfaceRole::ota).featureValues = {{0xFF00, 1}, {0xFF00, 1}};
  sim::PlugUsbDevice(mouse);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).otaPath, mouse.Interface(InterfaceRole::ota).path);
}

// The second OTA-role interface has a shorter path and no identity device. Its path must replace
// the first one whole, with no tail of the longer path left behind.
TEST_F(ScanTest, ALaterInterfaceOfTheSameRoleReplacesThePathWhole) {
  auto mouse = sim::MakeMouse(sim::OwnHub(1));
  auto second = mouse.Interface(InterfaceRole::ota);
  second.path = L"\\\\?\\hid#short";
  second.model = nullptr;
  mouse.interfaces.push_back(second);
  sim::PlugUsbDevice(mouse);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).otaPath, L"\\\\?\\hid#short");
}

TEST_F(ScanTest, IdsAreThoseOfTheInterfaceThatOpenedTheSlot) {
  // Receiver and boot interfaces under one parent: in Check mode the 0x9999 one opens the
  // record, the 0x622C one joins it without changing the ids.
  auto boot = sim::MakeBootModeReceiver(sim::OwnHub(1));
  auto mouse = sim::MakeMouse(sim::OwnHub(1));
  SetParent(boot, L"USB\\VID_093A&PID_9999\\5&AAAA&0&1");
  SetParent(mouse, L"USB\\VID_093A&PID_622C\\5&AAAA&0&1");
  sim::PlugUsbDevice(boot);
  sim::PlugUsbDevice(mouse);
  // Both parents have no MI_ part, so the group id is kept whole, as in the Receiver grouping
  // case.
  EXPECT_TRUE(ScanDevices(ScanMode::Check));
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).groupId, L"5&AAAA&0&1");
  EXPECT_EQ(Slot(0).productId, 0x9999);
  EXPECT_EQ(Slot(0).identityPath, mouse.Interface(InterfaceRole::identity).path);
  // The identity step goes by the identity interface's own product id.
  EXPECT_EQ(Slot(0).deviceKind, kKindMouse);
  // Model 2 is what the default mouse answer gives, as in TwoIdenticalDevicesInEnumerationOrder.
  EXPECT_EQ(Slot(0).model, 2);
}

// properties replace every interface's own list, so they alone decide the grouping id.
struct GroupingCase {
  const char* name;
  std::vector<sim::DeviceProperty> properties;
  std::wstring groupId;  // empty: the device is not recorded (the table is empty)
};

class GroupingIds : public ScanTest, public ::testing::WithParamInterface<GroupingCase> {};

// An empty expected id means the receiver is never recorded, because the table is empty when it is
// met. Otherwise all three interfaces must join one record (flags 3).
TEST_P(GroupingIds, AreCutFromTheParentOrElseTheFirstValueNamingUsb) {
  auto receiver = sim::MakeReceiver(sim::OwnHub(1));
  for (auto& description : receiver.interfaces) description.properties = GetParam().properties;
  sim::PlugUsbDevice(receiver);
  ScanDevices(ScanMode::Normal);
  if (GetParam().groupId.empty()) {
    EXPECT_EQ(DeviceTable.deviceCount, 0);
    // Not recorded, so never asked.
    EXPECT_EQ(IdentityRequests(), 0u);
  } else {
    ASSERT_EQ(DeviceTable.deviceCount, 1);
    EXPECT_EQ(Slot(0).groupId, GetParam().groupId);
    EXPECT_EQ(Slot(0).interfaceFlags, 3);
  }
}

// A property whose value is the given text.
sim::DeviceProperty Text(const hid::PropertyKey& key, std::wstring_view text) {
  return {key, sim::TextValue(text)};
}

// A key that differs from the others only in its property id, so lookups by named key never match
// it.
hid::PropertyKey Key(std::uint32_t id) {
  return {{0x11, 0x22, 0x33}, id};
}

using namespace sim::property_keys;

// Worked cases: a composite parent "...MI_01\\7&2A3B4C5D&0&0001" loses its last two &-fields,
// giving "7&2A3B4C5D". A non-composite parent keeps everything after its last backslash.
// "USB\\ROOT_HUB" has no instance part, and lower-case "usb" does not match, so both give no id.
// The UTF-16 value "USB\\\\9&Q&" gives "9&Q&".
INSTANTIATE_TEST_SUITE_P(
    Values, GroupingIds,
    ::testing::Values(
        GroupingCase{"CompositeInterface",
                     {Text(kParent, L"USB\\VID_093A&PID_622C&MI_01\\7&2A3B4C5D&0&0001")},
                     L"7&2A3B4C5D"},
        GroupingCase{"Receiver",
                     {Text(kParent, L"USB\\VID_093A&PID_522C\\5&1F2E3D4C&0&2")},
                     L"5&1F2E3D4C&0&2"},
        GroupingCase{
            "SerialNumbered", {Text(kParent, L"USB\\VID_093A&PID_522C\\0123ABCD")}, L"0123ABCD"},
        GroupingCase{"RepeatedTail", {Text(kParent, L"USB\\VID_093A&PID_522C\\X&Y&Y")}, L"X&Y&Y"},
        GroupingCase{"RepeatedTailOfAComposite",
                     {Text(kParent, L"USB\\VID_093A&PID_622C&MI_01\\X&Y&Y")},
                     L"X"},
        GroupingCase{"RootHub", {Text(kParent, L"USB\\ROOT_HUB")}, L""},
        GroupingCase{
            "LowerCaseOnly", {Text(kParent, L"usb\\vid_093a&pid_522c\\5&1f2e3d4c&0&2")}, L""},
        GroupingCase{"NoUsbAtAll",
                     {Text(kDeviceDesc, L"HID-compliant vendor-defined device"),
                      Text(kInstanceId, L"HID\\VID_093A&PID_522C&COL03\\6&1F2E3D4C&0&0002")},
                     L""},
        // The parent is read by name, whatever comes before it.
        GroupingCase{"ParentAfterAProductStringNamingUsb",
                     {Text(kBusReportedDeviceDesc, L"2.4G USB Receiver"),
                      Text(kParent, L"USB\\VID_093A&PID_522C\\5&1F2E3D4C&0&2")},
                     L"5&1F2E3D4C&0&2"},
        GroupingCase{"ParentNotNamingUsbDecidesAlone",
                     {Text(kDriver, L"ROOT\\USB\\3&ABC&1&2"),
                      Text(kParent, L"BTHLEDEVICE\\{00001812}_DEV_VID&02093A\\8&1&0&0003")},
                     L""},
        // Without a readable parent, the first value naming USB ends the search over the
        // keys, even when it cannot be cut.
        GroupingCase{"FirstUsbValueDecidesWithoutAParent",
                     {Text(kBusReportedDeviceDesc, L"USB Receiver"),
                      {kParent, sim::TextValue(L"USB\\VID_093A&PID_522C\\5&1F2E3D4C&0&2"), true},
                      Text(kInstanceId, L"USB\\VID_093A&PID_522C\\5&1F2E3D4C&0&2")},
                     L""},
        GroupingCase{"UsbAnywhereInTheValue",
                     {Text(kHardwareIds, L"HID\\HidUsb"), Text(kDriver, L"ROOT\\USB\\3&ABC&1&2")},
                     L"3&ABC&1&2"},
        // Keys the call did not fill have property id 0 and are passed over.
        GroupingCase{"KeyWithIdZero",
                     {Text(Key(0), L"USB\\A\\1&B&C"), Text(Key(7), L"USB\\A\\2&B&C")},
                     L"2&B&C"},
        GroupingCase{
            "UnreadableValueIsSkipped",
            {{kDeviceDesc, sim::TextValue(L"USB\\A\\1&B&C"), true}, Text(Key(7), L"USB\\A\\2&B&C")},
            L"2&B&C"},
        // The value is read as text whatever its type.
        GroupingCase{"BinaryValueReadAsText",
                     {{kClassGuid,
                       {'U', 0, 'S', 0, 'B', 0, '\\', 0, '\\', 0, '9', 0, '&', 0, 'Q', 0, '&', 0}},
                      Text(Key(7), L"USB\\A\\2&B&C")},
                     L"9&Q&"}),
    discovery_testing::CaseName{});

// A device whose grouping id is empty is dropped while the table is empty, so it is never asked.
// After a record exists, its interfaces open and fill one record with an empty id.
TEST_F(ScanTest, EmptyGroupingIdsJoinOneRecordOnceTheTableHoldsADevice) {
  const auto mouse = sim::MakeMouse(sim::OwnHub(1));
  auto anonymous = sim::MakeReceiver(
      sim::OwnHub(2), {.identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(1, 0))});
  SetParent(anonymous, L"USB\\ROOT_HUB");
  // Enumerated first, while the table is still empty: not recorded, not asked.
  sim::PlugUsbDevice(anonymous);
  sim::PlugUsbDevice(mouse);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).productId, 0x622C);
  EXPECT_EQ(IdentityRequests(), 1u);

  // Same devices in the other order: this time the mouse is recorded first.
  sim::ResetBus();
  sim::PlugUsbDevice(mouse);
  sim::PlugUsbDevice(anonymous);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 2);
  EXPECT_EQ(Slot(1).groupId, L"");
  EXPECT_EQ(Slot(1).productId, 0x522C);
  EXPECT_EQ(Slot(1).interfaceFlags, 3);
  EXPECT_EQ(Slot(1).otaPath, anonymous.Interface(InterfaceRole::ota).path);
  EXPECT_EQ(Slot(1).identityPath, anonymous.Interface(InterfaceRole::identity).path);
  EXPECT_EQ(Slot(1).outputPath, anonymous.Interface(InterfaceRole::output).path);
  EXPECT_EQ(Slot(1).model, 1);
}

// Records follow enumeration order, not the hubs' numbers. Separate hubs give separate parents, so
// the two identical mice get distinct group ids.
TEST_F(ScanTest, TwoIdenticalDevicesInEnumerationOrder) {
  const auto first = sim::MakeMouse(sim::OwnHub(4));
  const auto second = sim::MakeMouse(sim::OwnHub(7));
  sim::PlugUsbDevice(second);
  sim::PlugUsbDevice(first);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 2);
  EXPECT_NE(Slot(0).groupId, Slot(1).groupId);
  EXPECT_EQ(Slot(0).otaPath, second.Interface(InterfaceRole::ota).path);
  EXPECT_EQ(Slot(1).otaPath, first.Interface(InterfaceRole::ota).path);
  EXPECT_EQ(Slot(0).model, 2);
  EXPECT_EQ(Slot(1).model, 2);
}

// The pointer interface opens nothing. The receiver's OTA interface opens slot 0, and the mouse's
// identity interface opens slot 1, which its OTA interface joins because they share a parent.
TEST_F(ScanTest, OrderFollowsTheFirstRecordedInterfaceOfEachDevice) {
  const auto mouse = sim::MakeMouse(sim::OwnHub(1));
  const auto receiver = sim::MakeReceiver(sim::OwnHub(2));
  sim::UsbDevice mixed;
  // The mouse's pointer interface comes first but is not recorded.
  mixed.interfaces = {mouse.interfaces[0], receiver.Interface(InterfaceRole::ota),
                      mouse.Interface(InterfaceRole::identity),
                      mouse.Interface(InterfaceRole::ota)};
  sim::PlugUsbDevice(mixed);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 2);
  EXPECT_EQ(Slot(0).productId, 0x522C);
  EXPECT_EQ(Slot(1).productId, 0x622C);
  EXPECT_EQ(Slot(1).interfaceFlags, 3);
}

// The mouse is recorded, then the boot receiver's OTA path is stored before its output interface's
// detail allocation fails. The scan stops there: the later device is never opened, earlier records
// stay, and false is returned.
TEST_F(ScanTest, AnAllocationFailureHalfwayKeepsEarlierRecordsAndReturnsFalse) {
  sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(1)));
  auto failing = sim::MakeBootModeReceiver(sim::OwnHub(2));
  failing.Interface(InterfaceRole::output).faults.failDetailAllocation = true;
  sim::PlugUsbDevice(failing);
  const auto later = sim::MakeBootModeReceiver(sim::OwnHub(3));
  sim::PlugUsbDevice(later);

  // False although an OTA interface was seen before the failure.
  EXPECT_FALSE(ScanDevices(ScanMode::Check));
  ASSERT_EQ(DeviceTable.deviceCount, 2);
  EXPECT_EQ(Slot(0).productId, 0x622C);
  EXPECT_EQ(Slot(1).productId, 0x9999);
  EXPECT_EQ(Slot(1).otaPath, failing.Interface(InterfaceRole::ota).path);
  EXPECT_EQ(Slot(1).outputPath, L"");
  EXPECT_TRUE(Events("hid_open", later.Interface(InterfaceRole::ota).path).empty());
}

// The wanted ids are already set for Check mode even though enumeration failed, so they are set
// before the interface set is taken.
TEST_F(ScanTest, AFailingInterfaceSetGivesAnEmptyTable) {
  sim::PlugUsbDevice(sim::MakeBootModeReceiver(sim::OwnHub(1)));
  sim::FailInterfaceSets(true);
  EXPECT_FALSE(ScanDevices(ScanMode::Check));
  EXPECT_EQ(DeviceTable.deviceCount, 0);
  EXPECT_EQ(DeviceTable.wantedReceiverProductId, 0x9999);
}

// Stale state is left on purpose: a device path and two open identity handles. Every scan must
// clear the path, close both handles and set them invalid. The unplugged mouse then vanishes, so
// the receiver moves to slot 0.
TEST_F(ScanTest, EveryScanStartsAfreshAndLeavesThePathEmptyAndTheIdentityHandlesClosed) {
  const auto mouse = sim::MakeMouse(sim::OwnHub(1));
  sim::PlugUsbDevice(mouse);
  sim::PlugUsbDevice(sim::MakeReceiver(sim::OwnHub(2)));
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 2);

  sim::UnplugUsbDevice(mouse);
  UpgradeState.currentDevicePath = L"\\\\?\\hid#left#over";
  identityReadHandle = hid::Open(Slot(1).otaPath, hid::Access::read);
  identityWriteHandle = hid::Open(Slot(1).otaPath, hid::Access::write);
  ASSERT_EQ(sim::OpenHandleCount(), 2u);
  for (const auto mode : {ScanMode::Check, ScanMode::Normal}) {
    ScanDevices(mode);
    EXPECT_EQ(UpgradeState.currentDevicePath, L"");
    EXPECT_EQ(identityReadHandle, hid::kInvalidHandle);
    EXPECT_EQ(identityWriteHandle, hid::kInvalidHandle);
    EXPECT_EQ(sim::OpenHandleCount(), 0u);
  }
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).productId, 0x522C);
  ExpectFreeFrom(1);
}

// Nothing is plugged in: only the receiver product id changes with the mode, while vendor and
// mouse ids stay the same.
TEST_F(ScanTest, WantedIdsFollowTheMode) {
  ScanDevices(ScanMode::Check);
  EXPECT_EQ(DeviceTable.wantedVendorId, 0x093A);
  EXPECT_EQ(DeviceTable.wantedMouseProductId, 0x622C);
  EXPECT_EQ(DeviceTable.wantedReceiverProductId, 0x9999);
  ScanDevices(ScanMode::Normal);
  EXPECT_EQ(DeviceTable.wantedVendorId, 0x093A);
  EXPECT_EQ(DeviceTable.wantedMouseProductId, 0x622C);
  EXPECT_EQ(DeviceTable.wantedReceiverProductId, 0x522C);
}

// The third device's product id is not served, so it gets no pause. The mouse and the receiver
// each cost 30 ms, giving 60 ms over two sleeps.
TEST_F(ScanTest, EachRecordedIdentityInterfaceCostsOneThirtyMillisecondPause) {
  sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(1)));
  sim::PlugUsbDevice(sim::MakeReceiver(sim::OwnHub(2)));
  sim::PlugUsbDevice(sim::MakeOtherDevice(sim::OwnHub(3), 0x093A, 0x1234));
  const auto start = sim::NowMs();
  ScanDevices(ScanMode::Normal);
  EXPECT_EQ(sim::NowMs() - start, 60u);
  EXPECT_EQ(Sleeps().size(), 2u);
}

// The scan opens the OTA interface once with "query" access and closes it once.
TEST_F(ScanTest, QueryHandlesAreOpenedWithoutAccessAndTakeNoReport) {
  const auto mouse = sim::MakeMouse(sim::OwnHub(1));
  sim::PlugUsbDevice(mouse);
  const auto& path = mouse.Interface(InterfaceRole::ota).path;
  ScanDevices(ScanMode::Normal);
  const auto opens = Events("hid_open", path);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].Text("access"), "query");
  EXPECT_EQ(Events("hid_close", path).size(), 1u);

  auto handle = hid::OpenForQuery(path);
  ASSERT_NE(handle, hid::kInvalidHandle);
  // A 64-byte feature report. Neither set nor get succeeds on a query handle, so the scan cannot
  // send reports through one.
  std::vector<std::uint8_t> report(64, 0);
  report[0] = 3;
  EXPECT_FALSE(hid::SetFeature(handle, report));
  EXPECT_FALSE(hid::GetFeature(handle, report));
  hid::Close(handle);
}

}  // namespace
