// Deterministic image bytes for tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

// Bytes that are not a repeating pattern, so a misplaced or repeated chunk shows.
inline std::vector<std::uint8_t> MakeImage(std::uint32_t size, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> image(size);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : image) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return image;
}

}  // namespace testing_support
