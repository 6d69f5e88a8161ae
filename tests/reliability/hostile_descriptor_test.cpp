// Report descriptors a broken or malicious device could hand the kernel: the parser
// refuses each one whole, without a crash, an overflow or a runaway allocation, and so
// the device's interfaces are passed over.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/report_descriptor.h"
#include "reliability/figures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Concatenates `times` copies of part; with times 0 the result is empty.
Bytes Repeat(const Bytes& part, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Concatenates the parts in order, so each case reads as its descriptor's item sequence.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// kOpen begins every case and kClose ends what it begins; NestingUpToTheBound below shows that
// kOpen, kValue and kClose in that order, with nesting inside the bound, form a descriptor the
// parser takes.
const Bytes kOpen = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
const Bytes kClose = {0xC0};
const Bytes kValue = {0x09, 0x01, 0x75, 0x08, 0x95, 0x3F, 0xB1, 0x02};

struct HostileCase {
  const char* name;
  Bytes descriptor;
};

// All three suites in this file count under one kind, so the figures give a single total for
// hostile descriptors.
class HostileDescriptor : public ::testing::TestWithParam<HostileCase> {
 protected:
  void TearDown() override { reliability::CountCase("hostile descriptors", !HasFailure()); }
};

// Refusal is the whole result: has_value() must be false, with no partial list returned.
TEST_P(HostileDescriptor, IsRefusedWhole) {
  EXPECT_FALSE(hidraw::ParseReportDescriptor(GetParam().descriptor).has_value());
}

// In NestingPastTheBound, kOpen opens one level and each repeated pair another, giving
// kMaxCollectionDepth + 1 levels closed by exactly as many kClose; only the depth is at fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDescriptor,
    ::testing::Values(
        HostileCase{"NestingPastTheBound",
                    Join({kOpen, Repeat({0xA1, 0x02}, hidraw::kMaxCollectionDepth),
                          Repeat(kClose, hidraw::kMaxCollectionDepth + 1)})},
        HostileCase{"EndWithoutCollection", Join({kOpen, kClose, kClose})},
        HostileCase{"CollectionNeverClosed", Join({kOpen, kValue})},
        HostileCase{"PopWithoutPush", Join({kOpen, Bytes{0xB4}, kClose})},
        HostileCase{"PushesPastTheBound",
                    Join({kOpen, Repeat({0xA4}, hidraw::kMaxPushDepth + 1), kClose})},
        HostileCase{"MoreCollectionsThanAnyDevice",
                    Repeat(Join({kOpen, kClose}), hidraw::kMaxTopLevelCollections + 1)},
        HostileCase{"MoreValuesThanAnyDevice",
                    Join({kOpen, Repeat(kValue, hidraw::kMaxFeatureValues + 1), kClose})},
        HostileCase{"FeatureOutsideEveryCollection", kValue},
        HostileCase{"ReportIdZero", Join({kOpen, Bytes{0x85, 0x00}, kValue, kClose})},
        HostileCase{"ItemCutShort", Join({kOpen, Bytes{0x27, 0xFF, 0xFF}})},
        HostileCase{"LongItemCutShort", Join({kOpen, Bytes{0xFE, 0xFF, 0x10, 0x00}})},
        HostileCase{"LongItemWithoutItsHeader", Join({kOpen, Bytes{0xFE, 0x01}})}),
    [](const auto& p) { return std::string(p.param.name); });

class HostileButParsed : public ::testing::TestWithParam<HostileCase> {
 protected:
  void TearDown() override { reliability::CountCase("hostile descriptors", !HasFailure()); }
};

// Huge counts and sizes describe reports the parser never lays out: they are taken as
// they stand, and cost nothing.
TEST_P(HostileButParsed, IsTakenWithoutLayingOutItsReports) {
  const auto parsed = hidraw::ParseReportDescriptor(GetParam().descriptor);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_EQ((*parsed)[0].featureValues.size(), 1u);
}

// NestingUpToTheBound opens kOpen plus kMaxCollectionDepth - 1 levels, kMaxCollectionDepth in all,
// and closes as many; that is one level fewer than the refused case.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileButParsed,
    ::testing::Values(
        HostileCase{"HugeReportCountAndSize", Join({kOpen,
                                                    Bytes{0x09, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0xB1, 0x02},
                                                    kClose})},
        HostileCase{"NestingUpToTheBound",
                    Join({kOpen, Repeat({0xA1, 0x02}, hidraw::kMaxCollectionDepth - 1), kValue,
                          Repeat(kClose, hidraw::kMaxCollectionDepth)})}),
    [](const auto& p) { return std::string(p.param.name); });

// Fifty thousand repeated three-byte items before one value: the descriptor is still taken, and
// the value list stops at exactly kMaxFeatureValues rather than being refused or growing.
TEST(HostileDescriptorUsages, ThousandsOfUsagesOnOneItemStopAtTheBound) {
  const auto parsed =
      hidraw::ParseReportDescriptor(Join({kOpen, Repeat({0x0A, 0x01, 0x00}, 50000),
                                          Bytes{0x75, 0x08, 0x95, 0x01, 0xB1, 0x02}, kClose}));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ((*parsed)[0].featureValues.size(), hidraw::kMaxFeatureValues);
  // A plain TEST has no fixture TearDown, so it counts itself here; if an ASSERT above fails, the
  // test returns early and this case is not counted.
  reliability::CountCase("hostile descriptors", !::testing::Test::HasFailure());
}

}  // namespace
