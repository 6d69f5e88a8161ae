/*
 * Estimates the seconds an upgrade still needs from its total pause time, the share of the bar
 * still to go and the pause speed, and formats that as localized text.
 */
#include "cli/orvik_ota/remaining_time.h"

#include <algorithm>
#include <cmath>

#include "texts/texts.h"

namespace orvik_ota {

std::optional<long long> RemainingSeconds(std::uint64_t upgradePausesMs, int high, int position,
                                          double pauseSpeed) {
  if (high <= 0 || position >= high || upgradePausesMs == 0) return std::nullopt;
  // A negative position counts as 0 and a speed below 1 as 1; e.g. 60000 ms with 25 of 100 gives
  // 0.75 × 60 = 45 s, and speed 2 gives 22.5, rounded up to 23.
  const double share = static_cast<double>(high - std::max(position, 0)) / high;
  const double seconds =
      static_cast<double>(upgradePausesMs) * share / 1000.0 / std::max(pauseSpeed, 1.0);
  return static_cast<long long>(std::ceil(seconds));
}

std::string RemainingTimeText(std::uint64_t upgradePausesMs, int high, int position,
                              double pauseSpeed) {
  const auto seconds = RemainingSeconds(upgradePausesMs, high, position, pauseSpeed);
  if (!seconds) return {};
  return texts::Utf8Format(texts::TextId::otaTimeLeft, {{"seconds", std::to_string(*seconds)}});
}

}  // namespace orvik_ota
