// Any bytes as a device's report descriptor: the parser ends, stays within its bounds,
// and what it gives is a whole set of interfaces or nothing.
#include <cstring>
#include <memory>
#include <span>

#include "fuzz_machine.h"
#include "platform/linux/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A buffer of exactly the descriptor's size, so a read past it is caught.
  auto buffer = std::make_unique<std::uint8_t[]>(size);
  if (size > 0) std::memcpy(buffer.get(), data, size);
  const auto parsed =
      hidraw::ParseReportDescriptor(std::span<const std::uint8_t>(buffer.get(), size));
  if (!parsed) return 0;
  FUZZ_CHECK(parsed->size() <= hidraw::kMaxTopLevelCollections);
  // Every collection takes at least two bytes (its item and its end).
  FUZZ_CHECK(parsed->size() * 2 <= size);
  for (const auto& collection : *parsed) {
    FUZZ_CHECK(collection.featureValues.size() <= hidraw::kMaxFeatureValues);
  }
  return 0;
}
