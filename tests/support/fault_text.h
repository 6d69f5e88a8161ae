// The faults a device model found, as one line of a failure message.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The faults a device model found, for a failure message.
inline std::string Joined(const std::vector<std::string>& faults) {
  std::string out;
  for (const auto& fault : faults) out += fault + "; ";
  return out.empty() ? "no fault recorded" : out;
}

}  // namespace testing_support
