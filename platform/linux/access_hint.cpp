#include "platform/linux/access_hint.h"

#include <unistd.h>

#include <algorithm>

#include "texts/texts.h"

namespace linux_os {

std::vector<std::string> UdevRulePlaces() {
  return {"/etc/udev/rules.d/70-orvik-ota.rules", "/run/udev/rules.d/70-orvik-ota.rules",
          "/usr/lib/udev/rules.d/70-orvik-ota.rules", "/lib/udev/rules.d/70-orvik-ota.rules"};
}

bool UdevRuleInstalled(const std::vector<std::string>& places) {
  return std::any_of(places.begin(), places.end(),
                     [](const std::string& place) { return access(place.c_str(), F_OK) == 0; });
}

// The rule's uaccess tag gives the nodes to the user of the machine's active local seat,
// in every session of that user; to nobody else, and to nobody while no one is logged in
// at the seat.
std::string RefusedOpenHint(const std::string& node, bool ruleInstalled) {
  using texts::TextId;
  return texts::Utf8Format(TextId::otaNoPermission, {{"node", node}}) +
         texts::Utf8Text(ruleInstalled ? TextId::otaRuleSeatOnly : TextId::otaRuleMissing);
}

}  // namespace linux_os
