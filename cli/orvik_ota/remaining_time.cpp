#include "cli/orvik_ota/remaining_time.h"

#include <algorithm>
#include <cmath>

#include "texts/texts.h"

namespace orvik_ota {

std::string RemainingTimeText(std::uint64_t upgradePausesMs, int high, int position,
                              double pauseSpeed) {
  if (high <= 0 || position >= high || upgradePausesMs == 0) return {};
  const double share = static_cast<double>(high - std::max(position, 0)) / high;
  const double seconds =
      static_cast<double>(upgradePausesMs) * share / 1000.0 / std::max(pauseSpeed, 1.0);
  const std::string whole = std::to_string(static_cast<long long>(std::ceil(seconds)));
  return texts::Utf8Format(texts::TextId::otaTimeLeft, {{"seconds", whole}});
}

}  // namespace orvik_ota
