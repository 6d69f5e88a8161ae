// A HID report descriptor read the way the Windows HID parser presents a device, so that
// the scan finds on Linux what it finds on Windows: one interface per top-level
// collection, each with its usage and its feature value capabilities.
//
// The rule for value capabilities, as the Windows parser counts them: a Feature main
// item that is not Constant and is Variable, with a report size of more than one bit,
// gives one capability per usage entry that the local state holds for it (a usage, or a
// usage range counted once by its first usage), in descriptor order; without any usage
// it gives one with usage 0. Array items and one-bit Variable items are buttons, not
// values; Constant items are padding and give nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hidraw {

struct FeatureValue {
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 0;  // the first usage of a range
  std::uint8_t reportId = 0;
  friend bool operator==(const FeatureValue&, const FeatureValue&) = default;
};

struct TopLevelCollection {
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 0;
  std::vector<FeatureValue> featureValues;
  friend bool operator==(const TopLevelCollection&, const TopLevelCollection&) = default;
};

// Bounds that a real device stays far within; a descriptor past them is refused whole.
inline constexpr std::size_t kMaxTopLevelCollections = 32;
inline constexpr std::size_t kMaxCollectionDepth = 32;
inline constexpr std::size_t kMaxPushDepth = 16;
inline constexpr std::size_t kMaxFeatureValues = 1024;

// Nullopt for a descriptor that is malformed (a truncated item, an unbalanced collection
// or pop) or past the bounds above.
std::optional<std::vector<TopLevelCollection>> ParseReportDescriptor(
    std::span<const std::uint8_t> descriptor);

}  // namespace hidraw
