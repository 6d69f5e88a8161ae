// The enumeration calls of the backend, one by one, against what SetupAPI and the HID
// parser can answer: sets, members, details, keys, property values and capabilities.
#include "platform/hid_enum.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "fake_devices.h"
#include "fake_hid_machine.h"

namespace {

// The instance part of the composite mouse that every test plugs; the expected USB device id is
// built from it.
const std::wstring kInstance = L"7&2A3B4C5D";

class Enumeration : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts with one composite mouse, which the walk test sees as four interface
    // members.
    mouse_ = fake::PlugCompositeMouse(machine_, kInstance, fake::MouseAnswer(2, 0xF0));
  }
  void TearDown() override {
    // Closing here covers tests that leave a set open; closing the invalid set does nothing, as
    // the walk test checks.
    hid::CloseInterfaceSet(set_);
    // Every test also requires the fake machine to have recorded no misuse and no leaks.
    EXPECT_EQ(machine_.faults, std::vector<std::string>{});
    EXPECT_EQ(machine_.Leaks(), std::vector<std::string>{});
  }
  fake::Interface& Ota() { return machine_.interfaces[mouse_.ota]; }
  fake::DeviceNode& OtaNode() { return machine_.nodes[Ota().node]; }
  // The tests use the OTA interface's index in the machine as its member index in the set.
  std::uint32_t OtaMember() const { return static_cast<std::uint32_t>(mouse_.ota); }

  fake::FakeHidMachine machine_;
  fake::Plugged mouse_;
  hid::InterfaceSet set_ = hid::kInvalidInterfaceSet;
};

TEST_F(Enumeration, OpensThePresentHidInterfacesAndWalksEveryMember) {
  set_ = hid::OpenPresentInterfaces();
  ASSERT_NE(set_, hid::kInvalidInterfaceSet);
  // The set is asked for once, for present device interfaces only.
  EXPECT_EQ(machine_.classDevsFlags, std::vector<DWORD>{DIGCF_PRESENT | DIGCF_DEVICEINTERFACE});
  // Pins the combined flags as a raw number too.
  EXPECT_EQ(machine_.classDevsFlags[0], 0x12u);
  // The mouse gives members 0 to 3, and there is no member 4.
  for (std::uint32_t member = 0; member < 4; ++member)
    EXPECT_TRUE(hid::InterfaceExists(set_, member));
  EXPECT_FALSE(hid::InterfaceExists(set_, 4));
  hid::CloseInterfaceSet(set_);
  EXPECT_EQ(set_, hid::kInvalidInterfaceSet);
  // The first close reset the handle to invalid, so the second close destroys nothing and
  // setsDestroyed stays 1.
  hid::CloseInterfaceSet(set_);
  EXPECT_EQ(machine_.setsDestroyed, 1u);
  // An invalid set reports no members.
  EXPECT_FALSE(hid::InterfaceExists(set_, 0));
}

TEST_F(Enumeration, ASetThatCannotBeMadeIsInvalidAndNeverDestroyed) {
  // When the class-devices call fails, the backend returns the invalid set, and closing that set
  // must not reach the destroy call.
  machine_.classDevsFail = true;
  set_ = hid::OpenPresentInterfaces();
  EXPECT_EQ(set_, hid::kInvalidInterfaceSet);
  hid::CloseInterfaceSet(set_);
  EXPECT_EQ(machine_.setsDestroyed, 0u);
  // Reading a detail from the invalid set reports unavailable.
  EXPECT_EQ(hid::ReadInterfaceDetail(set_, 0).status, hid::DetailStatus::unavailable);
}

TEST_F(Enumeration, AMemberWhoseEnumerationFailsEndsTheWalk) {
  // Member 2's enumeration fails, so members from 2 on count as absent even though the machine
  // holds them.
  machine_.enumerationFailsAt = 2;
  set_ = hid::OpenPresentInterfaces();
  EXPECT_TRUE(hid::InterfaceExists(set_, 1));
  EXPECT_FALSE(hid::InterfaceExists(set_, 2));
  EXPECT_EQ(hid::ReadInterfaceDetail(set_, 2).status, hid::DetailStatus::unavailable);
}

TEST_F(Enumeration, DetailCallsFollowTheSizeProtocol) {
  set_ = hid::OpenPresentInterfaces();
  // The size protocol: first a call without a buffer to learn the required size, then a call with
  // a buffer of that size.
  const auto detail = hid::ReadInterfaceDetail(set_, OtaMember());
  EXPECT_EQ(detail.status, hid::DetailStatus::ok);
  EXPECT_EQ(detail.path, Ota().path);
  ASSERT_EQ(machine_.detailCalls.size(), 2u);
  const auto& ask = machine_.detailCalls[0];
  EXPECT_FALSE(ask.withBuffer);
  EXPECT_EQ(ask.bufferSize, 0u);
  EXPECT_TRUE(ask.requiredOut);
  // The first call asks only for the required size, not for the device node.
  EXPECT_FALSE(ask.nodeOut);
  const auto& read = machine_.detailCalls[1];
  EXPECT_TRUE(read.withBuffer);
  // 6 where SetupAPI packs to one byte (32-bit), 8 in 64-bit builds.
  EXPECT_EQ(read.detailCbSize, sizeof(void*) == 8 ? 8u : 6u);
  // The header up to DevicePath plus the path and its terminator in wide characters; for example,
  // a 40-character path adds 82 bytes to a 4-byte offset.
  EXPECT_EQ(read.bufferSize, offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                 (Ota().path.size() + 1) * sizeof(WCHAR));
  // The second call also fetches the device node, which the property calls use later.
  EXPECT_TRUE(read.nodeOut);
}

struct DetailCase {
  const char* name;
  // Changes the OTA interface before the set is opened.
  std::function<void(fake::Interface&)> arrange;
  hid::DetailStatus status;
  // How many detail calls are expected: 1 when the size answer alone rules the detail out.
  std::size_t detailCalls;
};

class Details : public Enumeration, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(Details, AreReadWholeOrPassedOver) {
  const auto& c = GetParam();
  c.arrange(Ota());
  set_ = hid::OpenPresentInterfaces();
  const auto detail = hid::ReadInterfaceDetail(set_, OtaMember());
  EXPECT_EQ(detail.status, c.status);
  // A detail that is not read whole yields an empty path.
  EXPECT_EQ(detail.path, c.status == hid::DetailStatus::ok ? Ota().path : L"");
  EXPECT_EQ(machine_.detailCalls.size(), c.detailCalls);
  // Only a detail read whole names the device node the property calls use.
  std::array<hid::PropertyKey, 8> keys{};
  EXPECT_EQ(hid::GetDevicePropertyKeys(set_, OtaMember(), keys), c.status == hid::DetailStatus::ok);
}

constexpr DWORD kDetailHeader = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);

// Sizes too small for the structure stop after the first call. A failing second call, a missing
// terminator or a size that cuts the path are caught after the second. A size larger than needed
// is still read.
INSTANTIATE_TEST_SUITE_P(
    Cases, Details,
    ::testing::Values(
        DetailCase{"Ordinary", [](fake::Interface&) {}, hid::DetailStatus::ok, 2},
        DetailCase{"RequiredSizeZero", [](fake::Interface& i) { i.requiredSize = 0; },
                   hid::DetailStatus::unavailable, 1},
        DetailCase{"RequiredSizeBelowTheStructure",
                   [](fake::Interface& i) {
                     // One byte short of the structure's fixed size.
                     i.requiredSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) - 1;
                   },
                   hid::DetailStatus::unavailable, 1},
        DetailCase{"SecondCallFails", [](fake::Interface& i) { i.detailFails = true; },
                   hid::DetailStatus::unavailable, 2},
        DetailCase{"PathWithoutTerminator", [](fake::Interface& i) { i.unterminated = true; },
                   hid::DetailStatus::unavailable, 2},
        DetailCase{"RequiredSizeCutsThePath",
                   [](fake::Interface& i) { i.requiredSize = kDetailHeader + 10 * sizeof(WCHAR); },
                   hid::DetailStatus::unavailable, 2},
        DetailCase{"RequiredSizeWithRoomToSpare",
                   [](fake::Interface& i) {
                     // Nine spare characters past the path; the path is still taken up to its
                     // terminator, not to the end of the buffer.
                     i.requiredSize =
                         kDetailHeader + static_cast<DWORD>(i.path.size() + 9) * sizeof(WCHAR);
                   },
                   hid::DetailStatus::ok, 2}),
    [](const auto& p) { return std::string(p.param.name); });

class PropertyCalls : public Enumeration {
 protected:
  void SetUp() override {
    Enumeration::SetUp();
    set_ = hid::OpenPresentInterfaces();
    ASSERT_EQ(hid::ReadInterfaceDetail(set_, OtaMember()).status, hid::DetailStatus::ok);
  }
  // Each property shares the device-description key's category and differs only in pid; the
  // default value is the two bytes 1 and 0, typed as a string.
  static fake::Property Numbered(std::uint32_t id, std::vector<std::uint8_t> value = {1, 0}) {
    fake::Property property{fake::kDeviceDescKey, std::move(value), DEVPROP_TYPE_STRING};
    property.key.pid = id;
    return property;
  }
  void HoldProperties(std::size_t count) {
    OtaNode().properties.clear();
    for (std::size_t i = 0; i < count; ++i) {
      // The pids start at 100, so the 128th property has id 227.
      OtaNode().properties.push_back(Numbered(static_cast<std::uint32_t>(100 + i)));
    }
  }
};

TEST_F(PropertyCalls, KeysFillTheArrayFromTheStartAndLeaveTheRestZero) {
  // Room for 128 keys, more than the node holds, so the unused tail must stay zero.
  std::array<hid::PropertyKey, 128> keys{};
  ASSERT_TRUE(hid::GetDevicePropertyKeys(set_, OtaMember(), keys));
  ASSERT_EQ(machine_.keysCalls.size(), 1u);
  EXPECT_EQ(machine_.keysCalls[0].node, Ota().node);
  // The backend passes the array's own capacity, asks for no required count and passes no flags.
  EXPECT_EQ(machine_.keysCalls[0].capacity, 128u);
  EXPECT_FALSE(machine_.keysCalls[0].requiredOut);
  EXPECT_EQ(machine_.keysCalls[0].flags, 0u);
  hid::PropertyKey parent;
  std::memcpy(parent.category.data(), &fake::kParentKey.fmtid, 16);
  parent.id = fake::kParentKey.pid;
  // The parent key sits at index 4, so the node holds five keys, and every later entry stays zero.
  EXPECT_EQ(keys[4], parent);
  for (std::size_t i = 5; i < keys.size(); ++i) EXPECT_EQ(keys[i], hid::PropertyKey{}) << i;
}

TEST_F(PropertyCalls, KeysFitUpToTheCapacityAndFailBeyondIt) {
  std::array<hid::PropertyKey, 128> keys{};
  HoldProperties(128);
  ASSERT_TRUE(hid::GetDevicePropertyKeys(set_, OtaMember(), keys));
  // Exactly 128 keys fit, while 129 make the call fail rather than return a truncated list.
  EXPECT_EQ(keys[127].id, 227u);
  HoldProperties(129);
  EXPECT_FALSE(hid::GetDevicePropertyKeys(set_, OtaMember(), keys));
  HoldProperties(1);
  // A failing keys call also reports false.
  OtaNode().keysFail = true;
  EXPECT_FALSE(hid::GetDevicePropertyKeys(set_, OtaMember(), keys));
}

struct ValueCase {
  const char* name;
  std::vector<std::uint8_t> value;
  bool read;
};

class PropertyValues : public PropertyCalls, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(PropertyValues, AreCopiedFromTheStartAndNothingAfterIsTouched) {
  const auto& c = GetParam();
  // The node holds only property 7. The buffer is prefilled with 0xAB, so any write past the value
  // shows.
  OtaNode().properties = {Numbered(7, c.value)};
  hid::PropertyKey key;
  std::memcpy(key.category.data(), &fake::kDeviceDescKey.fmtid, 16);
  key.id = 7;
  std::vector<std::uint8_t> buffer(16, 0xAB);
  EXPECT_EQ(hid::GetDeviceProperty(set_, OtaMember(), key, buffer), c.read);
  ASSERT_EQ(machine_.propertyCalls.size(), 1u);
  // The backend passes the whole buffer size, asks for no required size and passes no flags.
  EXPECT_EQ(machine_.propertyCalls[0].size, 16u);
  EXPECT_FALSE(machine_.propertyCalls[0].requiredOut);
  EXPECT_EQ(machine_.propertyCalls[0].flags, 0u);
  std::vector<std::uint8_t> expected(16, 0xAB);
  // On success the value's bytes lie at the start of the buffer; on failure the buffer is
  // unchanged.
  if (c.read) std::copy(c.value.begin(), c.value.end(), expected.begin());
  EXPECT_EQ(buffer, expected);
}

// Values of 8, 3, 0 and 16 bytes are read, with no terminator required. A 17-byte value, one more
// than the buffer, fails and leaves the buffer untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyValues,
    ::testing::Values(ValueCase{"Text", {'U', 0, 'S', 0, 'B', 0, 0, 0}, true},
                      ValueCase{"OddLength", {'U', 0, 'S'}, true}, ValueCase{"Empty", {}, true},
                      ValueCase{"FillsTheBufferWithoutTerminator",
                                std::vector<std::uint8_t>(16, 'A'), true},
                      ValueCase{"LargerThanTheBuffer", std::vector<std::uint8_t>(17, 'A'), false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PropertyCalls, AnUnknownKeyOrAMemberWithoutDetailReadsNothing) {
  hid::PropertyKey unknown;
  // No property of the node has pid 99.
  unknown.id = 99;
  std::vector<std::uint8_t> buffer(8, 0xAB);
  EXPECT_FALSE(hid::GetDeviceProperty(set_, OtaMember(), unknown, buffer));
  std::array<hid::PropertyKey, 4> keys{};
  // The next member's detail was never read, so no device node is known for it, and both calls
  // fail without touching the buffer.
  EXPECT_FALSE(hid::GetDevicePropertyKeys(set_, OtaMember() + 1, keys));
  EXPECT_FALSE(hid::GetDeviceProperty(set_, OtaMember() + 1, unknown, buffer));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 0xAB));
}

TEST_F(PropertyCalls, TheUsbDeviceOfACompositeInterfaceIsItsParentsParent) {
  std::wstring id;
  ASSERT_TRUE(hid::GetUsbDeviceInstanceId(set_, OtaMember(), id));
  // The OTA interface's parent is the composite node, and that node's parent is the USB device.
  EXPECT_EQ(id, fake::UsbDeviceId(fake::kMouseProductId, kInstance));
  // One parent lookup and one id read for each of the two levels.
  EXPECT_EQ(machine_.parentCalls, 2u);
  EXPECT_EQ(machine_.deviceIdCalls, 2u);
}

// The tree above the OTA node, as the configuration manager may show it.
struct UsbDeviceCase {
  const char* name;
  std::function<DWORD(fake::FakeHidMachine&)> parent;  // of the OTA node
  std::wstring expected;                               // empty: no USB device
};

class UsbDevices : public PropertyCalls, public ::testing::WithParamInterface<UsbDeviceCase> {};

TEST_P(UsbDevices, AreTheNodeAboveTheInterfacesOfTheDevice) {
  OtaNode().parent = GetParam().parent(machine_);
  // Prefilled so the test can see that a failed lookup leaves the id unchanged.
  std::wstring id = L"untouched";
  EXPECT_EQ(hid::GetUsbDeviceInstanceId(set_, OtaMember(), id), !GetParam().expected.empty());
  EXPECT_EQ(id, GetParam().expected.empty() ? L"untouched" : GetParam().expected);
}

// A device instance id with no interface part, expected back whole.
const std::wstring kBootDevice = L"USB\\VID_093A&PID_9999\\5&1F2E3D4C&0&2";

INSTANTIATE_TEST_SUITE_P(
    Trees, UsbDevices,
    ::testing::Values(
        UsbDeviceCase{"OneInterfaceDevice",
                      [](fake::FakeHidMachine& m) { return m.UsbNodeOf(kBootDevice, 0); },
                      kBootDevice},
        UsbDeviceCase{"SerialNumbered",
                      [](fake::FakeHidMachine& m) {
                        // A serial-number instance part with no ampersands still counts as a USB
                        // device.
                        return m.UsbNodeOf(L"USB\\VID_093A&PID_522C\\0123ABCD", 0);
                      },
                      L"USB\\VID_093A&PID_522C\\0123ABCD"},
        UsbDeviceCase{"NoParent", [](fake::FakeHidMachine&) { return DWORD{0}; }, L""},
        UsbDeviceCase{"InterfaceWithoutItsDevice",
                      [](fake::FakeHidMachine& m) {
                        // An id with "&MI_" names one interface of a composite device, not the
                        // device itself, so nothing is returned.
                        return m.UsbNodeOf(L"USB\\VID_093A&PID_522C&MI_01\\7&2A&0&0001", 0);
                      },
                      L""},
        UsbDeviceCase{"BluetoothDevice",
                      [](fake::FakeHidMachine& m) {
                        // A Bluetooth LE enumerator, not USB, so no USB device id is reported.
                        return m.UsbNodeOf(L"BTHLEDEVICE\\{00001812}_VID&02093A\\9&1&0&3", 0);
                      },
                      L""},
        UsbDeviceCase{"IdLongerThanTheSystemAllows",
                      [](fake::FakeHidMachine& m) {
                        // An id longer than the system allows is refused rather than returned cut
                        // short.
                        return m.UsbNodeOf(L"USB\\VID_093A&PID_9999\\" + std::wstring(250, L'A'),
                                           0);
                      },
                      L""}),
    [](const auto& p) { return std::string(p.param.name); });

class Capabilities : public Enumeration {
 protected:
  void SetUp() override {
    Enumeration::SetUp();
    // Opened for query only; the tests read attributes and parsed data through this handle.
    handle_ = hid::OpenForQuery(Ota().path);
    ASSERT_NE(handle_, hid::kInvalidHandle);
  }
  void TearDown() override {
    // FreeParsedData skips kNoParsedData, so TearDown can free even when a test already freed or
    // never fetched it.
    hid::FreeParsedData(parsed_);
    hid::Close(handle_);
    Enumeration::TearDown();
  }
  hid::Handle handle_ = hid::kInvalidHandle;
  hid::ParsedData parsed_ = hid::kNoParsedData;
};

TEST_F(Capabilities, AttributesAndParsedDataComeFromTheOpenInterface) {
  hid::Attributes attributes;
  ASSERT_TRUE(hid::GetAttributes(handle_, attributes));
  EXPECT_EQ(attributes.vendorId, fake::kVendorId);
  EXPECT_EQ(attributes.productId, fake::kMouseProductId);
  ASSERT_TRUE(hid::GetParsedData(handle_, parsed_));
  hid::TopLevelCaps caps;
  EXPECT_EQ(hid::GetCaps(parsed_, caps), hid::ParserStatus::success);
  EXPECT_EQ(caps.usagePage, 0xFF00);
  EXPECT_EQ(caps.usage, 1);
  // The OTA interface's parsed data has a single feature value by default.
  EXPECT_EQ(caps.numberFeatureValueCaps, 1);
  hid::FreeParsedData(parsed_);
  EXPECT_EQ(parsed_, hid::kNoParsedData);
  hid::FreeParsedData(parsed_);  // left alone: the machine reports a second free as a fault

  Ota().attributesFail = true;
  Ota().parsedDataFails = true;
  // Failing attribute and parsed-data calls give false, and parsed_ stays kNoParsedData.
  EXPECT_FALSE(hid::GetAttributes(handle_, attributes));
  EXPECT_FALSE(hid::GetParsedData(handle_, parsed_));
  EXPECT_EQ(parsed_, hid::kNoParsedData);
}

TEST_F(Capabilities, ParserStatusesPassThroughUnchanged) {
  ASSERT_TRUE(hid::GetParsedData(handle_, parsed_));
  hid::TopLevelCaps caps;
  Ota().capsStatus = HIDP_STATUS_INVALID_PREPARSED_DATA;
  EXPECT_EQ(hid::GetCaps(parsed_, caps), hid::ParserStatus::invalidPreparsedData);
  // Any other status value comes back bit for bit through the enum.
  Ota().capsStatus = static_cast<NTSTATUS>(0xC0110004);
  EXPECT_EQ(static_cast<std::uint32_t>(hid::GetCaps(parsed_, caps)), 0xC0110004u);
  std::array<hid::ValueCaps, 1> values{};
  std::uint16_t count = 0;
  Ota().valueCapsStatus = HIDP_STATUS_INVALID_PREPARSED_DATA;
  EXPECT_EQ(hid::GetFeatureValueCaps(parsed_, values, count),
            hid::ParserStatus::invalidPreparsedData);
}

TEST_F(Capabilities, FeatureValuesAreAskedForWithTheCallersCapacityOnly) {
  // Four values for a capacity of two: the first two land in order, and the third slot keeps its
  // marker.
  Ota().featureValues = {{0xFF05, 4, 9}, {0xFF00, 1, 3}, {0xFF01, 1, 4}, {0xFF02, 2, 5}};
  ASSERT_TRUE(hid::GetParsedData(handle_, parsed_));
  std::array<hid::ValueCaps, 3> values{};
  values[2] = {0xAAAA, 0xBBBB};
  std::uint16_t count = 0;
  // Only the first two slots are offered to the parser.
  const auto status = hid::GetFeatureValueCaps(parsed_, std::span(values).first(2), count);
  EXPECT_EQ(status, hid::ParserStatus::bufferTooSmall);
  EXPECT_EQ(count, 4) << "the count the parser reports";
  EXPECT_EQ(values[0].usagePage, 0xFF05);
  EXPECT_EQ(values[0].usage, 4);
  EXPECT_EQ(values[1].usagePage, 0xFF00);
  EXPECT_EQ(values[1].usage, 1);
  EXPECT_EQ(values[2].usagePage, 0xAAAA) << "nothing beyond the capacity";
  ASSERT_EQ(machine_.valueCapsCalls.size(), 1u);
  const auto& call = machine_.valueCapsCalls[0];
  EXPECT_EQ(call.type, HidP_Feature);
  // All three filters are zero, so every feature value is asked for.
  EXPECT_EQ(call.usagePage, 0);
  EXPECT_EQ(call.linkCollection, 0);
  EXPECT_EQ(call.usage, 0);
  EXPECT_EQ(call.capacity, 2);

  // A count beyond the capacity reads no entry past it.
  Ota().returnedValueCount = 200;
  count = 0;
  EXPECT_EQ(hid::GetFeatureValueCaps(parsed_, std::span(values).first(2), count),
            hid::ParserStatus::bufferTooSmall);
  // Even with the parser claiming 200 entries, nothing is copied past the second slot.
  EXPECT_EQ(values[2].usagePage, 0xAAAA);

  // Capacity 0 still hands the parser an array.
  EXPECT_EQ(hid::GetFeatureValueCaps(parsed_, {}, count), hid::ParserStatus::bufferTooSmall);
  // An empty span still passes a non-null array, with capacity 0.
  EXPECT_EQ(machine_.valueCapsCalls.back().capacity, 0);
  EXPECT_FALSE(machine_.valueCapsCalls.back().nullArray);
}

}  // namespace
