// orvik-ota's udev rule as udev applies it, against the sysfs of the running kernel:
// where no udev daemon runs, the test's stand-in for udevadm test.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvik_udev_rule.h"  // kOrvikUdevRule, the shipped rule's text

namespace vm {

struct UdevRule {
  std::string kernel;     // KERNEL==
  std::string subsystem;  // SUBSYSTEM==
  std::string kernels;    // KERNELS==
  std::string tag;        // TAG+=
};

// The one rule of the text; nullopt when it has another key, or not exactly one rule.
std::optional<UdevRule> ParseUdevRule(std::string_view text);

// Whether the rule matches the hidraw node of this name (as in /sys/class/hidraw).
bool RuleMatchesNode(const UdevRule& rule, const std::string& nodeName);

}  // namespace vm
