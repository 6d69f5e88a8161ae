// The time an upgrade still needs, from the pauses the program makes: what the worker's
// pauses add up to for the image (a lower bound, as the device's answers take time of
// their own), in the share of the bar still to go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvik_ota {

// Whole seconds, rounded up; none when the bar is full or empty-ranged, or nothing pauses.
std::optional<long long> RemainingSeconds(std::uint64_t upgradePausesMs, int high, int position,
                                          double pauseSpeed);

// "about 75 s left"; empty when the bar is full or empty-ranged. `pauseSpeed` is how
// many times faster the pauses run than their length.
std::string RemainingTimeText(std::uint64_t upgradePausesMs, int high, int position,
                              double pauseSpeed);

}  // namespace orvik_ota
