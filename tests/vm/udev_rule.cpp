/*
 * Parses a udev rules text holding exactly one rule into its four known keys, then checks that
 * rule against a hidraw node using the running kernel's sysfs. RuleMatchesNode only reads what
 * ParseUdevRule filled in. It skips any key left empty and fails on the first non-matching one.
 */
#include "tests/vm/udev_rule.h"

#include <fnmatch.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

namespace vm {
namespace {

// Strips spaces and tabs at both ends, so an all-blank line becomes empty and the parser can skip
// it.
std::string Trim(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// As udev matches a value: any of the patterns separated by "|".
bool Glob(const std::string& patterns, const std::string& text) {
  std::size_t start = 0;
  for (;;) {
    const auto bar = patterns.find('|', start);
    // When no bar is left, bar is npos and the length wraps, so substr takes the rest: "a|b" tries
    // "a" and then "b".
    const std::string pattern = patterns.substr(start, bar - start);
    if (fnmatch(pattern.c_str(), text.c_str(), 0) == 0) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  // A sysfs path that does not resolve gives an empty string instead of an error.
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

}  // namespace

std::optional<UdevRule> ParseUdevRule(std::string_view text) {
  std::optional<UdevRule> rule;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    // A second non-comment line means more than one rule, so the whole text is rejected.
    if (rule) return std::nullopt;
    rule.emplace();
    std::istringstream pairs(line);
    for (std::string pair; std::getline(pairs, pair, ',');) {
      pair = Trim(pair);
      // The operator starts at the first "=" or "+". So KERNEL=="x" splits into the key KERNEL,
      // the operator "==" and the value x.
      const auto op = pair.find_first_of("=+");
      if (op == std::string::npos) return std::nullopt;
      const std::string key = pair.substr(0, op);
      const auto quote = pair.find('"');
      // The value must be quoted and must end the pair. The operator runs up to the first quote,
      // so a space before the quote becomes part of oper and no key accepts it.
      if (quote == std::string::npos || pair.back() != '"') return std::nullopt;
      const std::string oper = pair.substr(op, quote - op);
      const std::string value = pair.substr(quote + 1, pair.size() - quote - 2);
      if (key == "KERNEL" && oper == "==") {
        rule->kernel = value;
      } else if (key == "SUBSYSTEM" && oper == "==") {
        rule->subsystem = value;
      } else if (key == "KERNELS" && oper == "==") {
        rule->kernels = value;
      } else if (key == "TAG" && oper == "+=") {
        rule->tag = value;
      } else {
        return std::nullopt;
      }
    }
  }
  // A text with only comments or blank lines emplaces nothing, so this is nullopt.
  return rule;
}

bool RuleMatchesNode(const UdevRule& rule, const std::string& nodeName) {
  const std::string device = "/sys/class/hidraw/" + nodeName;
  if (!rule.kernel.empty() && !Glob(rule.kernel, nodeName)) return false;
  if (!rule.subsystem.empty()) {
    const std::string subsystem = Resolved(device + "/subsystem");
    // The subsystem link resolves to the subsystem's directory, and only its last component is
    // matched, for example "hidraw".
    if (!Glob(rule.subsystem, subsystem.substr(subsystem.rfind('/') + 1))) return false;
  }
  // Without KERNELS, the KERNEL and SUBSYSTEM checks alone decide.
  if (rule.kernels.empty()) return true;
  // KERNELS looks at the device and up through every parent.
  for (std::string path = Resolved(device); path.size() > 1 && path != "/sys/devices";
       path = path.substr(0, path.rfind('/'))) {
    // Each pass drops the last component. So it tests the node's own directory name first, then
    // "hidraw", then each parent directory, and stops before /sys/devices itself.
    if (Glob(rule.kernels, path.substr(path.rfind('/') + 1))) return true;
  }
  return false;
}

}  // namespace vm
