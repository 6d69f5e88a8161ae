/*
 * Estimates time left as the unreached share of all upgrade pauses over the pause speed, e.g.
 * 60000 ms, high 100, position 25, speed 1: "about 45 s left"; empty when unknowable.
 */
#include "tools/orvik_ota/remaining_time.h"

#include <algorithm>
#include <cmath>

namespace orvik_ota {

std::string RemainingTimeText(std::uint64_t upgradePausesMs, int high, int position,
                              double pauseSpeed) {
  if (high <= 0 || position >= high || upgradePausesMs == 0) return {};
  const double share = static_cast<double>(high - std::max(position, 0)) / high;
  const double seconds =
      static_cast<double>(upgradePausesMs) * share / 1000.0 / std::max(pauseSpeed, 1.0);
  return "about " + std::to_string(static_cast<long long>(std::ceil(seconds))) + " s left";
}

}  // namespace orvik_ota
