// What a user refused a node is told: the causes that apply, and what to do for each.
#pragma once

#include <string>
#include <vector>

namespace linux_os {

// Where udev reads the rule that orvik-ota installs.
std::vector<std::string> UdevRulePlaces();
bool UdevRuleInstalled(const std::vector<std::string>& places = UdevRulePlaces());

// One line for a node that could not be opened for want of permission.
std::string RefusedOpenHint(const std::string& node, bool ruleInstalled);

}  // namespace linux_os
