// The udev rule that gives the user the devices' nodes is held to the ids the program
// serves: a product added to one and not the other would be found but refused, or given
// away but never used.
#include "discovery/device_ids.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string HidDeviceNamePattern(std::uint16_t product) {
  char pattern[32];
  std::snprintf(pattern, sizeof pattern, "0003:%04X:%04X.*", kVendorId, product);
  return pattern;
}

// The alternatives of the rule's KERNELS match.
std::set<std::string> KernelsPatterns(const std::string& rule) {
  const std::string key = "KERNELS==\"";
  const auto start = rule.find(key);
  if (start == std::string::npos) return {};
  const auto end = rule.find('"', start + key.size());
  std::set<std::string> patterns;
  std::stringstream alternatives(rule.substr(start + key.size(), end - start - key.size()));
  for (std::string pattern; std::getline(alternatives, pattern, '|');) patterns.insert(pattern);
  return patterns;
}

TEST(DeviceIds, TheUdevRuleGivesExactlyTheServedProducts) {
  std::ifstream file(ORVIK_UDEV_RULE_FILE);
  ASSERT_TRUE(file) << ORVIK_UDEV_RULE_FILE;
  std::string rule;
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with("#")) rule += line;
  }
  const std::set<std::string> served = {HidDeviceNamePattern(kMouseProductId),
                                        HidDeviceNamePattern(kReceiverProductId),
                                        HidDeviceNamePattern(kBootModeProductId)};
  EXPECT_EQ(KernelsPatterns(rule), served);
  EXPECT_NE(rule.find("KERNEL==\"hidraw*\""), std::string::npos);
  EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos);
}

}  // namespace
