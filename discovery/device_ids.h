// The USB ids of the devices the program serves.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t kVendorId = 0x093A;
inline constexpr std::uint16_t kMouseProductId = 0x622C;
inline constexpr std::uint16_t kReceiverProductId = 0x522C;
// A receiver restarted into its boot mode.
inline constexpr std::uint16_t kBootModeProductId = 0x9999;
