#include "tools/orvik_ota/access_hint.h"

#include <unistd.h>

#include <algorithm>

namespace orvik_ota {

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
  const std::string refused = "orvik-ota: no permission to open " + node + ". ";
  if (!ruleInstalled) {
    return refused +
           "The udev rule 70-orvik-ota.rules is not installed: install it (see \"man "
           "orvik-ota\"), then plug the device in again.";
  }
  return refused +
         "The udev rule 70-orvik-ota.rules is installed, and gives the devices only to the "
         "user logged in at this machine's own seat: run orvik-ota as that user (an ssh "
         "session of that user works too), or as root, or add a rule that gives the nodes to "
         "a group of yours (see \"man orvik-ota\").";
}

}  // namespace orvik_ota
