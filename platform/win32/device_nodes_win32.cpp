// device_nodes.h on Windows: a device's node is its interface path. Windows gives every
// user read and write access to a HID device's vendor collections, and does not tell a
// program which other processes hold a device open: nothing is refused, nobody named.
#include <cwctype>

#include "platform/device_nodes.h"

namespace hid {

std::string NodeOfPath(const std::string& path) {
  return path;
}

// "\\?\hid#vid_093a&pid_9999&mi_00#..." carries 9999.
std::optional<std::uint16_t> ProductIdOfPath(const std::string& path) {
  constexpr std::string_view kMark = "pid_";
  for (std::size_t at = 0; at + kMark.size() + 4 <= path.size(); ++at) {
    bool marked = true;
    for (std::size_t i = 0; i < kMark.size() && marked; ++i) {
      marked = std::towlower(static_cast<unsigned char>(path[at + i])) == kMark[i];
    }
    if (!marked) continue;
    unsigned value = 0;
    bool hex = true;
    for (std::size_t i = 0; i < 4 && hex; ++i) {
      const char c = path[at + kMark.size() + i];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      hex = digit >= 0;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    if (hex) return static_cast<std::uint16_t>(value);
  }
  return std::nullopt;
}

bool NodeRefused(const std::string&) {
  return false;
}

std::string RefusedNodeHint(const std::string&) {
  return {};
}

std::vector<NodeHolder> OtherHoldersOf(const std::vector<std::string>&) {
  return {};
}

bool OtherUsersHoldersHidden() {
  return false;
}

}  // namespace hid
