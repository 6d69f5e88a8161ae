// The bytes of one image the build embedded, to compare with what a device model rebuilt;
// empty when the build has no such image.
#pragma once

#include <cstdint>
#include <vector>

#include "update/firmware_catalogue.h"

namespace testing_support {

inline std::vector<std::uint8_t> EmbeddedImage(std::uint16_t id) {
  const auto image = LoadFirmwareImage(id);
  return image ? std::vector<std::uint8_t>(image->data, image->data + image->size)
               : std::vector<std::uint8_t>{};
}

}  // namespace testing_support
