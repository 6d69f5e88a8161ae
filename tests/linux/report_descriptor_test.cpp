// The report-descriptor parser: top-level collections and the feature value
// capabilities the Windows parser would count, item by item.
#include "platform/linux/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using hidraw::FeatureValue;
using hidraw::TopLevelCollection;
using Bytes = std::vector<std::uint8_t>;

// Concatenates item byte runs in order, so each test spells a descriptor as a list of items and
// nested lists.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Short items, as a descriptor spells them.
Bytes UsagePage(std::uint16_t page) {
  // Usage Page with two data bytes, low byte first: UsagePage(0xFF05) gives 06 05 FF.
  return {0x06, static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(page >> 8)};
}
Bytes Usage(std::uint8_t usage) {
  return {0x09, usage};
}
Bytes ExtendedUsage(std::uint16_t page, std::uint16_t usage) {
  // A 32-bit Usage (prefix 0x0B, four data bytes): usage in the low half and page in the high
  // half, each low byte first, so ExtendedUsage(0xFF05, 4) gives 0B 04 00 05 FF.
  return {0x0B, static_cast<std::uint8_t>(usage), static_cast<std::uint8_t>(usage >> 8),
          static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(page >> 8)};
}
Bytes UsageRange(std::uint8_t first, std::uint8_t last) {
  // Usage Minimum then Usage Maximum, one data byte each.
  return {0x19, first, 0x29, last};
}
Bytes Application() {
  // Collection item with data 1, an application collection, which starts a top-level collection
  // when no other collection is open.
  return {0xA1, 0x01};
}
Bytes Logical() {
  // Collection data 2 is a logical collection, which the parser keeps inside the open top-level
  // collection.
  return {0xA1, 0x02};
}
Bytes End() {
  return {0xC0};
}
// Report ID, Report Size in bits, Report Count and the Feature main item all take one data byte
// here.
Bytes ReportId(std::uint8_t id) {
  return {0x85, id};
}
Bytes Size(std::uint8_t bits) {
  return {0x75, bits};
}
Bytes Count(std::uint8_t count) {
  return {0x95, count};
}
Bytes Feature(std::uint8_t flags) {
  return {0xB1, flags};
}
Bytes Push() {
  // Push and Pop carry no data: they save and restore the global state, such as page, size and
  // report id.
  return {0xA4};
}
Bytes Pop() {
  return {0xB4};
}

// Main-item flag bits: bit 0 constant, bit 1 variable. kConstant sets both bits, so it differs
// from kDataVariable only by being constant.
constexpr std::uint8_t kDataVariable = 0x02;
constexpr std::uint8_t kDataArray = 0x00;
constexpr std::uint8_t kConstant = 0x03;

// A vendor collection with one 64-byte feature value, as the devices' OTA and identity
// interfaces have.
Bytes VendorCollection(std::uint16_t page, std::uint8_t usage, std::uint8_t valueUsage,
                       std::uint8_t reportId) {
  // Size(8) with Count(63) gives 63 data bytes; together with the report id byte that makes the
  // 64.
  return Join({UsagePage(page), Usage(usage), Application(), ReportId(reportId), Usage(valueUsage),
               Size(8), Count(63), Feature(kDataVariable), End()});
}

std::vector<TopLevelCollection> Parsed(const Bytes& descriptor) {
  // A descriptor the parser rejects fails the test here and yields no collections, so the caller's
  // size assertion stops it.
  const auto parsed = hidraw::ParseReportDescriptor(descriptor);
  EXPECT_TRUE(parsed.has_value());
  return parsed.value_or(std::vector<TopLevelCollection>{});
}

TEST(ReportDescriptor, EachTopLevelCollectionIsAnInterfaceWithItsFeatureValues) {
  // The pointer collection nests a physical collection (A1 00) and holds only an Input item (81),
  // so it counts as one top-level collection with no feature values.
  const auto collections = Parsed(Join({
      // A pointer with buttons and axes: no feature values.
      {0x05, 0x01},
      Usage(0x02),
      Application(),
      Usage(0x01),
      {0xA1, 0x00},  // physical
      {0x05, 0x09},
      UsageRange(1, 5),
      Size(1),
      Count(5),
      {0x81, 0x02},
      End(),
      End(),
      VendorCollection(0xFF00, 0x01, 0x01, 3),
      VendorCollection(0xFF05, 0x04, 0x04, 9),
      // The output collection: an output report, no feature values.
      UsagePage(0xFF05),
      Usage(0x01),
      Application(),
      ReportId(8),
      Usage(0x01),
      Size(8),
      Count(64),
      {0x91, 0x02},
      End(),
  }));
  ASSERT_EQ(collections.size(), 4u);
  // Expected fields are page and usage, then each feature value as page, usage and report id; the
  // report id is 0 when none was set.
  EXPECT_EQ(collections[0], (TopLevelCollection{0x0001, 0x0002, {}}));
  EXPECT_EQ(collections[1], (TopLevelCollection{0xFF00, 0x0001, {{0xFF00, 0x0001, 3}}}));
  EXPECT_EQ(collections[2], (TopLevelCollection{0xFF05, 0x0004, {{0xFF05, 0x0004, 9}}}));
  EXPECT_EQ(collections[3], (TopLevelCollection{0xFF05, 0x0001, {}}));
}

struct CountCase {
  const char* name;
  Bytes items;  // inside one application collection of page 0xFF00, usage 1
  std::vector<FeatureValue> values;
};

class FeatureValueCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(FeatureValueCount, FollowsTheWindowsParser) {
  // Each case's items go inside the vendor application collection of page 0xFF00, usage 1, so the
  // cases differ only in their feature values.
  const auto collections =
      Parsed(Join({UsagePage(0xFF00), Usage(0x01), Application(), GetParam().items, End()}));
  ASSERT_EQ(collections.size(), 1u);
  EXPECT_EQ(collections[0].featureValues, GetParam().values);
}

// In the long item, 0xFE is followed by its data size (2), its tag and then the two data bytes the
// parser must step over. The last argument names each instance after its case, so a failure shows
// which case it was.
INSTANTIATE_TEST_SUITE_P(
    Items, FeatureValueCount,
    ::testing::Values(
        CountCase{"OneVariableValue",
                  Join({ReportId(3), Usage(1), Size(8), Count(63), Feature(kDataVariable)}),
                  {{0xFF00, 1, 3}}},
        CountCase{
            "OneUsagePerValueInOrder",
            Join({ReportId(5), Usage(4), Usage(2), Size(8), Count(2), Feature(kDataVariable)}),
            {{0xFF00, 4, 5}, {0xFF00, 2, 5}}},
        CountCase{"ARangeCountsOnceByItsFirstUsage",
                  Join({UsageRange(0x10, 0x1F), Size(16), Count(16), Feature(kDataVariable)}),
                  {{0xFF00, 0x10, 0}}},
        CountCase{"WithoutUsageOneValueOfUsageZero",
                  Join({Size(8), Count(4), Feature(kDataVariable)}),
                  {{0xFF00, 0, 0}}},
        CountCase{"ArraysAreButtons", Join({Usage(1), Size(8), Count(1), Feature(kDataArray)}), {}},
        CountCase{"OneBitVariablesAreButtons",
                  Join({Usage(1), Size(1), Count(8), Feature(kDataVariable)}),
                  {}},
        CountCase{
            "ConstantsArePadding", Join({Usage(1), Size(8), Count(8), Feature(kConstant)}), {}},
        CountCase{"InputAndOutputItemsAreNotFeatures",
                  Join({Usage(1), Size(8), Count(8), {0x81, 0x02}, Usage(2), {0x91, 0x02}}),
                  {}},
        // A 32-bit usage names its own page; the global page is left alone.
        CountCase{
            "ExtendedUsageCarriesItsPage",
            Join({ExtendedUsage(0xFF05, 4), Usage(7), Size(8), Count(2), Feature(kDataVariable)}),
            {{0xFF05, 4, 0}, {0xFF00, 7, 0}}},
        // The page of a short usage is the one in force at the main item.
        CountCase{"PageAtTheMainItem",
                  Join({Usage(1), UsagePage(0xFF01), Size(8), Count(1), Feature(kDataVariable)}),
                  {{0xFF01, 1, 0}}},
        CountCase{"PopRestoresPageSizeAndReportId",
                  Join({ReportId(3), Size(8), Push(), UsagePage(0xFF05), ReportId(9), Size(1),
                        Pop(), Usage(1), Count(1), Feature(kDataVariable)}),
                  {{0xFF00, 1, 3}}},
        // The local state ends with each main item.
        CountCase{"UsagesEndWithTheMainItem",
                  Join({Usage(1), Size(8), Count(1), Feature(kDataVariable), Count(1),
                        Feature(kDataVariable)}),
                  {{0xFF00, 1, 0}, {0xFF00, 0, 0}}},
        CountCase{
            "NestedCollectionsBelongToTheTopLevelOne",
            Join({Usage(2), Logical(), Usage(3), Size(8), Count(1), Feature(kDataVariable), End()}),
            {{0xFF00, 3, 0}}},
        // Long items are read past.
        CountCase{"LongItemsAreSkipped",
                  Join({{0xFE, 0x02, 0x10, 0xAA, 0xBB},
                        Usage(1),
                        Size(8),
                        Count(1),
                        Feature(kDataVariable)}),
                  {{0xFF00, 1, 0}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReportDescriptor, ACollectionWithoutUsageTakesThePage) {
  // An application collection with no usage before it gets usage 0 and the page in force. An empty
  // descriptor still parses, to no collections, because Parsed expects a value.
  const auto collections = Parsed(Join({UsagePage(0xFF01), Application(), End()}));
  ASSERT_EQ(collections.size(), 1u);
  EXPECT_EQ(collections[0], (TopLevelCollection{0xFF01, 0, {}}));
  EXPECT_TRUE(Parsed({}).empty());
}

}  // namespace
