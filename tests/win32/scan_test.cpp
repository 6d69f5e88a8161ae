// The device scan and the identity query through the real Win32 backend: composite mice
// and receivers on the fake machine, and every call of the way that can fail.
#include "discovery/device_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "discovery/device_table.h"
#include "discovery/identity_query.h"
#include "fake_devices.h"
#include "fake_hid_machine.h"
#include "state/upgrade_state.h"

namespace {

// Instance ids the fakes put in each node's USB parent; the tests compare each record's groupId
// against them.
const std::wstring kMouseInstance = L"7&2A3B4C5D";
const std::wstring kReceiverInstance = L"6&3C4D5E6F";

// SetUp empties the global DeviceTable and leaves a stale currentDevicePath for the scan to clear;
// TearDown checks the fake machine saw no fault or leak, both identity handles are back to invalid
// and every device info set opened was destroyed, then empties the table again so no record
// outlives the test.
class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    DeviceTable = DeviceTableRecord{};
    UpgradeState.currentDevicePath = L"left over";
  }
  void TearDown() override {
    EXPECT_EQ(machine_.faults, std::vector<std::string>{});
    EXPECT_EQ(machine_.Leaks(), std::vector<std::string>{});
    EXPECT_EQ(identityReadHandle, hid::kInvalidHandle);
    EXPECT_EQ(identityWriteHandle, hid::kInvalidHandle);
    EXPECT_EQ(machine_.setsOpened, machine_.setsDestroyed);
    DeviceTable = DeviceTableRecord{};
  }
  static const DeviceRecord& Slot(std::size_t index) { return DeviceTable.records[index]; }
  // Indices come from the Plug helpers and index the machine's interface list in plug order.
  const std::wstring& PathOf(int index) const { return machine_.interfaces[index].path; }
  fake::Interface& At(int index) { return machine_.interfaces[index]; }

  // Opens for reading or writing: those of the identity query.
  std::size_t ReportOpens(int index) const {
    // Query opens ask for no access, so only the identity query's read and write opens count; each
    // comparison adds 0 or 1.
    std::size_t count = 0;
    for (const auto& open : machine_.OpensOf(PathOf(index))) count += open.access != 0;
    return count;
  }

  fake::FakeHidMachine machine_;
};

TEST_F(Scan, CompositeMouseGivesOneRecordAndOneIdentityQuery) {
  // A foreign keyboard is plugged first, so the scan must pass over an interface that is not the
  // device's; the mouse's three interfaces then make a single record.
  fake::PlugForeignKeyboard(machine_);
  const auto mouse = fake::PlugCompositeMouse(machine_, kMouseInstance, fake::MouseAnswer(2, 0xF1));

  EXPECT_FALSE(ScanDevices(ScanMode::Normal));
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  const auto& record = Slot(0);
  EXPECT_EQ(record.inUse, 1);
  EXPECT_EQ(record.interfaceFlags, 3);
  EXPECT_EQ(record.groupId, kMouseInstance);
  EXPECT_EQ(record.otaPath, PathOf(mouse.ota));
  EXPECT_EQ(record.identityPath, PathOf(mouse.identity));
  EXPECT_EQ(record.outputPath, PathOf(mouse.output));
  EXPECT_EQ(record.vendorId, fake::kVendorId);
  EXPECT_EQ(record.productId, fake::kMouseProductId);
  EXPECT_EQ(record.deviceKind, kKindMouse);
  EXPECT_EQ(record.model, 2);
  EXPECT_EQ(record.sensor, 1);
  // Slot 1 left at its default shows that only one slot was written.
  EXPECT_EQ(Slot(1), DeviceRecord{});
  // The stale path from SetUp was cleared by the scan.
  EXPECT_TRUE(UpgradeState.currentDevicePath.empty());
  EXPECT_EQ(DeviceTable.wantedReceiverProductId, fake::kReceiverProductId);

  // Every interface is opened for the query once, with no access; the identity interface
  // is opened again for reading, then for writing.
  for (std::size_t i = 0; i < machine_.interfaces.size(); ++i) {
    const auto opens = machine_.OpensOf(machine_.interfaces[i].path);
    ASSERT_FALSE(opens.empty()) << i;
    EXPECT_EQ(opens[0].access, 0u);
    EXPECT_EQ(opens[0].flags, static_cast<DWORD>(FILE_FLAG_BACKUP_SEMANTICS));
    if (static_cast<int>(i) != mouse.identity) {
      EXPECT_EQ(opens.size(), 1u) << i;
    }
  }
  const auto identityOpens = machine_.OpensOf(PathOf(mouse.identity));
  ASSERT_EQ(identityOpens.size(), 3u);
  EXPECT_EQ(identityOpens[1].access, static_cast<DWORD>(GENERIC_READ));
  EXPECT_EQ(identityOpens[2].access, static_cast<DWORD>(GENERIC_WRITE));
  EXPECT_EQ(identityOpens[1].flags, static_cast<DWORD>(FILE_FLAG_OVERLAPPED));

  // The request on the write handle, the read of the answer on the read handle.
  const auto reports = machine_.ReportsOf(PathOf(mouse.identity));
  ASSERT_EQ(reports.size(), 2u);
  ASSERT_EQ(machine_.reports.size(), 2u);
  EXPECT_EQ(reports[0].kind, fake::ReportKind::setFeature);
  EXPECT_EQ(reports[0].access, static_cast<DWORD>(GENERIC_WRITE));
  // The request is nine bytes; the read goes out as the id and eight zeros, and the answer returns
  // in that same buffer.
  EXPECT_EQ(reports[0].bytes, (std::vector<std::uint8_t>{0x09, 0x8F, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reports[1].kind, fake::ReportKind::getFeature);
  EXPECT_EQ(reports[1].access, static_cast<DWORD>(GENERIC_READ));
  EXPECT_EQ(reports[1].bytes, (std::vector<std::uint8_t>{0x09, 0, 0, 0, 0, 0, 0, 0, 0}));

  // The value capabilities: the interface's own count, or none for the output candidate.
  std::vector<USHORT> capacities;
  for (const auto& call : machine_.valueCapsCalls) capacities.push_back(call.capacity);
  EXPECT_EQ(capacities, (std::vector<USHORT>{1, 1, 0}));
  // Each node's parent is read by name, so its keys are never listed.
  EXPECT_TRUE(machine_.keysCalls.empty());
  ASSERT_FALSE(machine_.propertyCalls.empty());
  for (const auto& call : machine_.propertyCalls) {
    // Every property read offers 2048 bytes, the size the ParentValueTooLargeForTheBuffer case
    // exceeds by two.
    EXPECT_EQ(call.size, 2048u);
    EXPECT_EQ(std::memcmp(&call.key, &fake::kParentKey, sizeof(DEVPROPKEY)), 0);
  }
}

TEST_F(Scan, BootModeReceiverIsFoundByACheckScanOnly) {
  // true plugs the boot-mode product; only a Check scan records it, and that scan then returns
  // true.
  const auto receiver =
      fake::PlugReceiver(machine_, kReceiverInstance, true, fake::ReceiverAnswer(2, 0xF0));
  EXPECT_TRUE(ScanDevices(ScanMode::Check));
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).productId, fake::kBootModeProductId);
  EXPECT_EQ(Slot(0).otaPath, PathOf(receiver.ota));
  EXPECT_EQ(Slot(0).outputPath, PathOf(receiver.output));
  EXPECT_EQ(Slot(0).deviceKind, kKindReceiver);
  // For a receiver, answer 2 with 0xF0 gives model 3, as in the Receiver8KBootStage case.
  EXPECT_EQ(Slot(0).model, 3);
  EXPECT_EQ(DeviceTable.wantedReceiverProductId, fake::kBootModeProductId);

  // A Normal scan rebuilds the table from scratch: the boot-mode receiver is dropped and slot 0 is
  // reset, not left over from the Check scan.
  EXPECT_FALSE(ScanDevices(ScanMode::Normal));
  EXPECT_EQ(DeviceTable.deviceCount, 0);
  EXPECT_EQ(Slot(0), DeviceRecord{});
}

TEST_F(Scan, ANoneCreatedDeviceSetLeavesTheTableEmpty) {
  fake::PlugCompositeMouse(machine_, kMouseInstance, fake::MouseAnswer(2, 0xF0));
  // With no device set created, neither mode opens an interface or destroys a set, and both return
  // false with an empty table.
  machine_.classDevsFail = true;
  for (const auto mode : {ScanMode::Normal, ScanMode::Check}) {
    EXPECT_FALSE(ScanDevices(mode));
    EXPECT_EQ(DeviceTable.deviceCount, 0);
  }
  EXPECT_TRUE(machine_.opens.empty());
  EXPECT_EQ(machine_.setsDestroyed, 0u);
}

TEST_F(Scan, TwoIdenticalMiceGiveTwoRecordsInEnumerationOrder) {
  const auto first = fake::PlugCompositeMouse(machine_, L"7&11111111", fake::MouseAnswer(2, 0xF0));
  const auto second = fake::PlugCompositeMouse(machine_, L"7&22222222", fake::MouseAnswer(3, 0xF1));
  // Records follow plug order, each keeping its own grouping id, paths and identity answer.
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 2);
  EXPECT_EQ(Slot(0).groupId, L"7&11111111");
  EXPECT_EQ(Slot(0).otaPath, PathOf(first.ota));
  EXPECT_EQ(Slot(0).model, 2);
  EXPECT_EQ(Slot(1).groupId, L"7&22222222");
  EXPECT_EQ(Slot(1).identityPath, PathOf(second.identity));
  EXPECT_EQ(Slot(1).model, 3);
  EXPECT_EQ(Slot(1).sensor, 1);
}

// One failure on the mouse's OTA interface; the rest of the mouse is found as before.
struct OtaFailureCase {
  const char* name;
  // arrange gets both the OTA interface and its device node, so a case can break either the
  // interface calls or the node's properties.
  std::function<void(fake::Interface&, fake::DeviceNode&)> arrange;
  bool opened;  // whether the query open happens at all
};

class OtaInterfaceFailures : public Scan, public ::testing::WithParamInterface<OtaFailureCase> {};

TEST_P(OtaInterfaceFailures, PassTheInterfaceOverAndReleaseWhatWasOpened) {
  const auto mouse = fake::PlugCompositeMouse(machine_, kMouseInstance, fake::MouseAnswer(2, 0xF0));
  // The node index is read from the interface, so the node altered is the one the OTA interface
  // belongs to.
  GetParam().arrange(At(mouse.ota), machine_.nodes[At(mouse.ota).node]);
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  // Only the OTA path is lost; the other two interfaces still group under the same id and the
  // identity query still runs.
  EXPECT_EQ(Slot(0).otaPath, L"");
  EXPECT_EQ(Slot(0).identityPath, PathOf(mouse.identity));
  EXPECT_EQ(Slot(0).outputPath, PathOf(mouse.output));
  EXPECT_EQ(Slot(0).model, 2);
  // Cases that fail before the path is read open nothing; the rest open the interface for the
  // query, and TearDown's leak check then requires that open to be closed.
  EXPECT_EQ(machine_.OpensOf(PathOf(mouse.ota)).empty(), !GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OtaInterfaceFailures,
    ::testing::Values(
        OtaFailureCase{"DetailSizeBelowTheStructure",
                       [](fake::Interface& i, fake::DeviceNode&) { i.requiredSize = 2; }, false},
        OtaFailureCase{"SecondDetailCallFails",
                       [](fake::Interface& i, fake::DeviceNode&) { i.detailFails = true; }, false},
        OtaFailureCase{"PathWithoutTerminator",
                       [](fake::Interface& i, fake::DeviceNode&) { i.unterminated = true; }, false},
        OtaFailureCase{"PathOf260Units",
                       [](fake::Interface& i, fake::DeviceNode&) { i.path.resize(260, L'x'); },
                       false},
        OtaFailureCase{"OpenFails",
                       [](fake::Interface& i, fake::DeviceNode&) { i.openFails = true; }, true},
        OtaFailureCase{"AttributesFail",
                       [](fake::Interface& i, fake::DeviceNode&) { i.attributesFail = true; },
                       true},
        OtaFailureCase{"OtherProductId",
                       [](fake::Interface& i, fake::DeviceNode&) { i.productId = 0x622D; }, true},
        OtaFailureCase{"OtherVendorId",
                       [](fake::Interface& i, fake::DeviceNode&) { i.vendorId = 0x093B; }, true},
        OtaFailureCase{"ParsedDataFails",
                       [](fake::Interface& i, fake::DeviceNode&) { i.parsedDataFails = true; },
                       true},
        OtaFailureCase{"CapsInvalid",
                       [](fake::Interface& i, fake::DeviceNode&) {
                         i.capsStatus = HIDP_STATUS_INVALID_PREPARSED_DATA;
                       },
                       true},
        OtaFailureCase{"ValueCapsInvalid",
                       [](fake::Interface& i, fake::DeviceNode&) {
                         i.valueCapsStatus = HIDP_STATUS_INVALID_PREPARSED_DATA;
                       },
                       true},
        // Without a parent the keys are listed, and a node whose keys cannot be read
        // gives no grouping id.
        OtaFailureCase{"PropertyKeysFailWithoutAParent",
                       [](fake::Interface&, fake::DeviceNode& n) {
                         // pid 100 takes the parent entry off the parent key, so the scan cannot
                         // read the parent by name and lists the keys instead.
                         n.Parent().key.pid = 100;
                         n.keysFail = true;
                       },
                       true},
        OtaFailureCase{"MoreThan128PropertiesWithoutAParent",
                       [](fake::Interface&, fake::DeviceNode& n) {
                         n.Parent().key.pid = 100;
                         // Copies of the first property are put at the front until there are 129,
                         // one past the 128 the case name gives.
                         while (n.properties.size() < 129)
                           n.properties.insert(n.properties.begin(), n.properties[0]);
                       },
                       true},
        OtaFailureCase{"OnlyLowerCaseUsb",
                       [](fake::Interface&, fake::DeviceNode& n) {
                         // Lower-case usb is not taken as the USB parent, so the OTA interface
                         // gets no grouping id.
                         n.Parent().value =
                             fake::TextValue(L"usb\\VID_093A&PID_622C&MI_01\\7&2A3B4C5D&0&0001");
                       },
                       true},
        // The parent cannot be read, and the first value naming USB, the product string,
        // cannot be cut.
        OtaFailureCase{
            "ParentValueTooLargeForTheBuffer",
            [](fake::Interface&, fake::DeviceNode& n) { n.Parent().value.resize(2050, 0); }, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Scan, PathsUpTo259UnitsAreRecorded) {
  const auto mouse = fake::PlugCompositeMouse(machine_, kMouseInstance, fake::MouseAnswer(2, 0xF0));
  // 259 units is kept whole, while 260 in the PathOf260Units case is rejected before any open.
  At(mouse.ota).path.resize(259, L'x');
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).otaPath, PathOf(mouse.ota));
  EXPECT_EQ(Slot(0).otaPath.size(), 259u);
}

// The property value that names the USB parent, in shapes the system may return it.
struct ParentCase {
  const char* name;
  std::function<void(fake::DeviceNode&)> arrange;
  bool recorded;
};

class ParentValues : public Scan, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(ParentValues, GiveTheGroupingIdWithinTheBuffer) {
  // A receiver of one interface, so that its node's properties alone decide.
  const auto receiver =
      fake::PlugReceiver(machine_, kReceiverInstance, false, fake::ReceiverAnswer(1, 0));
  machine_.interfaces.resize(1);
  GetParam().arrange(machine_.nodes[At(receiver.ota).node]);
  ScanDevices(ScanMode::Normal);
  // Cases that give no grouping id expect no record at all.
  if (!GetParam().recorded) {
    EXPECT_EQ(DeviceTable.deviceCount, 0);
    return;
  }
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).groupId, kReceiverInstance);
  EXPECT_EQ(Slot(0).otaPath, PathOf(receiver.ota));
}

std::vector<std::uint8_t> Unterminated(const std::wstring& text) {
  // TextValue's bytes lose their last two, one UTF-16 unit, so the value ends without its
  // terminating zero.
  auto bytes = fake::TextValue(text);
  bytes.resize(bytes.size() - 2);
  return bytes;
}

// From the part after the second backslash, 6&3C4D5E6F&0&0000, the scan records 6&3C4D5E6F, which
// is kReceiverInstance.
const std::wstring kParent = L"USB\\VID_093A&PID_522C&MI_00\\6&3C4D5E6F&0&0000";

INSTANTIATE_TEST_SUITE_P(
    Shapes, ParentValues,
    ::testing::Values(
        ParentCase{"Terminated", [](fake::DeviceNode&) {}, true},
        ParentCase{"WithoutTerminator",
                   [](fake::DeviceNode& n) { n.Parent().value = Unterminated(kParent); }, true},
        ParentCase{"OddLength",
                   [](fake::DeviceNode& n) {
                     n.Parent().value = Unterminated(kParent);
                     // One extra byte leaves a half unit at the end, which must not spoil the id
                     // read before it.
                     n.Parent().value.push_back('7');
                   },
                   true},
        ParentCase{"EmptyValueFirst",
                   [](fake::DeviceNode& n) {
                     auto& p = n.properties;
                     // An empty value comes first, under the parent key changed by pid 40, so the
                     // scan must pass it to reach the real parent.
                     p.insert(p.begin(), fake::Property{fake::kParentKey, {}});
                     p.front().key.pid = 40;
                   },
                   true},
        // Only the product string names USB, and it is no instance id.
        ParentCase{"NoParent", [](fake::DeviceNode& n) { n.properties.pop_back(); }, false},
        ParentCase{
            "NoSecondBackslash",
            [](fake::DeviceNode& n) { n.Parent().value = fake::TextValue(L"USB\\ROOT_HUB30"); },
            false},
        // 1024 units and no zero anywhere: read within the buffer, and an id too long
        // for the record opens no slot.
        ParentCase{"FillsTheWholeBuffer",
                   [](fake::DeviceNode& n) {
                     std::wstring text = L"USB\\VID_093A\\6&";
                     // The 15-unit prefix padded to 1020, plus four more units, makes exactly 1024
                     // units, 2048 bytes once unterminated.
                     text.resize(1020, L'A');
                     text += L"&0&0";
                     n.Parent().value = Unterminated(text);
                   },
                   false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Scan, MoreThanTenFeatureValuesAreAllExamined) {
  const auto mouse = fake::PlugCompositeMouse(machine_, kMouseInstance, fake::MouseAnswer(2, 0xF0));
  auto& ota = At(mouse.ota);
  // The OTA value is twelfth, behind eleven that mean nothing here, so it lies past the tenth; the
  // capacity asked for is all 12.
  ota.featureValues.assign(11, fake::FeatureValue{0xFF02, 2, 5});
  ota.featureValues.push_back({0xFF00, 1, 3});
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).otaPath, PathOf(mouse.ota));
  EXPECT_EQ(machine_.valueCapsCalls[0].capacity, 12);
}

struct CountCase {
  const char* name;
  USHORT numberFeatureValueCaps;
  // returned, when set, is the count the fake parser hands back in place of its own.
  std::optional<USHORT> returned;
  bool otaRecorded;
};

class ReturnedCounts : public Scan, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ReturnedCounts, AreClampedToTheInterfacesOwnCount) {
  const auto& c = GetParam();
  const auto mouse = fake::PlugCompositeMouse(machine_, kMouseInstance, fake::MouseAnswer(2, 0xF0));
  auto& ota = At(mouse.ota);
  // The OTA value third, behind two that mean nothing here.
  ota.featureValues = {{0xFF02, 2, 5}, {0xFF02, 3, 6}, {0xFF00, 1, 3}};
  ota.numberFeatureValueCaps = c.numberFeatureValueCaps;
  ota.returnedValueCount = c.returned;
  ScanDevices(ScanMode::Normal);
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  // Any count below three stops short of the OTA value: caps count 2 with the parser saying 3 or
  // 300, or caps count 3 with the parser saying 2; only AllThree records the path.
  EXPECT_EQ(Slot(0).otaPath, c.otaRecorded ? PathOf(mouse.ota) : L"");
  // The capacity is the interface's own caps count in every case, whatever the parser later says.
  EXPECT_EQ(machine_.valueCapsCalls[0].capacity, c.numberFeatureValueCaps);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReturnedCounts,
                         ::testing::Values(CountCase{"AllThree", 3, std::nullopt, true},
                                           CountCase{"CapsCountTwoParserSaysThree", 2, std::nullopt,
                                                     false},
                                           CountCase{"CapsCountTwoParserSays300", 2, 300, false},
                                           CountCase{"ParserSaysFewer", 3, 2, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The identity query over the real report calls.
struct IdentityCase {
  const char* name;
  bool receiver;
  fake::IdentityAnswer answer;
  // arrange alters the identity interface before the scan, for example to refuse the request or
  // the read.
  std::function<void(fake::Interface&)> arrange;
  std::uint8_t model;
  std::uint8_t sensor;
  std::size_t reads;  // GetFeature calls that reach the device
};

class IdentityQueries : public Scan, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityQueries, StoreOnlyWhatAValidAnswerSays) {
  const auto& c = GetParam();
  const auto device = c.receiver ? fake::PlugReceiver(machine_, kReceiverInstance, false, c.answer)
                                 : fake::PlugCompositeMouse(machine_, kMouseInstance, c.answer);
  c.arrange(At(device.identity));
  ScanDevices(ScanMode::Normal);
  // Every case still records the device with its kind from the plug; an answer that is not stored
  // leaves model and sensor at 0.
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(Slot(0).deviceKind, c.receiver ? kKindReceiver : kKindMouse);
  EXPECT_EQ(Slot(0).model, c.model);
  EXPECT_EQ(Slot(0).sensor, c.sensor);
  std::size_t reads = 0;
  for (const auto& report : machine_.ReportsOf(PathOf(device.identity))) {
    // Only reads count: RequestNotTaken and DeviceCannotBeOpened expect none, so a refused request
    // or open stops the query before the read.
    reads += report.kind == fake::ReportKind::getFeature;
  }
  EXPECT_EQ(reads, c.reads);
  // Both the read and the write open are recorded in every case, even when they fail.
  EXPECT_EQ(ReportOpens(device.identity), 2u);
}

// For cases that leave the identity interface as plugged.
void NoChange(fake::Interface&) {}

// From the cases: a mouse keeps model 3 or 2 with sensor 1 or 0, but model 6 stores neither; a
// receiver answering 1 gives model 1, and 2 gives model 2 or 3 for the sub-code 0xFA or 0xF0, with
// 0xF1 giving 0; a mouse answer read by a receiver stores nothing.
INSTANTIATE_TEST_SUITE_P(
    Answers, IdentityQueries,
    ::testing::Values(
        IdentityCase{"MouseT82Sensor3950", false, fake::MouseAnswer(3, 0xF1), NoChange, 3, 1, 1},
        IdentityCase{"MouseSensorByteOutsideTheRange", false, fake::MouseAnswer(2, 0x00), NoChange,
                     2, 0, 1},
        IdentityCase{"MouseModel6", false, fake::MouseAnswer(6, 0xF1), NoChange, 0, 0, 1},
        IdentityCase{
            "WrongEcho", false, {0x09, 0x8E, 0x01, 2, 0, 0xF0, 0, 0, 0}, NoChange, 0, 0, 1},
        IdentityCase{
            "StatusZero", false, {0x09, 0x8F, 0x00, 2, 0, 0xF0, 0, 0, 0}, NoChange, 0, 0, 1},
        IdentityCase{"RequestNotTaken", false, fake::MouseAnswer(2, 0xF0),
                     [](fake::Interface& i) { i.setFeatureFails = true; }, 0, 0, 0},
        IdentityCase{"AnswerNotRead", false, fake::MouseAnswer(2, 0xF0),
                     [](fake::Interface& i) { i.getFeatureFails = true; }, 0, 0, 1},
        IdentityCase{"DeviceCannotBeOpened", false, fake::MouseAnswer(2, 0xF0),
                     [](fake::Interface& i) { i.reportOpensFail = true; }, 0, 0, 0},
        IdentityCase{"Receiver1K", true, fake::ReceiverAnswer(1, 0x33), NoChange, 1, 0, 1},
        IdentityCase{"Receiver8KOutputStage", true, fake::ReceiverAnswer(2, 0xFA), NoChange, 2, 0,
                     1},
        IdentityCase{"Receiver8KBootStage", true, fake::ReceiverAnswer(2, 0xF0), NoChange, 3, 0, 1},
        IdentityCase{"ReceiverUnknownSubCode", true, fake::ReceiverAnswer(2, 0xF1), NoChange, 0, 0,
                     1},
        IdentityCase{"ReceiverReadsItsOwnBytesOnly", true, fake::MouseAnswer(2, 0xF0), NoChange, 0,
                     0, 1}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
