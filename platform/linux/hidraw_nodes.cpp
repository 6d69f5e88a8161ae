/*
 * Reads hidraw nodes from sysfs and parses the text the kernel gives them. ListNodes gathers each
 * node's ids from its HID device's uevent, along with its report descriptor, its device link name
 * and whether uhid made it. The parsing helpers read HID_ID text and the HID device names inside a
 * device path. InterfacePath joins a node path, HID device name and collection index with '#', and
 * PartsOfPath and NodeBelongsTo split such a path and check it.
 */
#include "platform/linux/hidraw_nodes.h"

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

namespace hidraw {
namespace {

// Reads the whole file in binary; a file that cannot be opened or fails mid-read gives nothing,
// while an empty file gives empty text.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

template <typename Number>
std::optional<Number> Hex(std::string_view text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole text must be hexadecimal and fit in 16 bits, so leading zeros are allowed:
  // "0000093A" gives 0x093A, while "10000" is refused.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<Number>(value);
}

// hidraw3 before hidraw10.
int NodeNumber(const std::string& name) {
  int number = -1;
  // Parses the digits after "hidraw"; when none parse, -1 is kept, so such a name sorts first.
  std::from_chars(name.data() + 6, name.data() + name.size(), number);
  return number;
}

// The HID device's own name, the last component of the node's device link.
std::string HidDeviceOf(const std::string& base) {
  // realpath follows the device symlink and allocates its result, which is freed once copied; a
  // link that cannot be resolved gives an empty name.
  char* resolved = realpath((base + "/device").c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string device = resolved;
  free(resolved);
  return device.substr(device.rfind('/') + 1);
}

// A device the kernel's uhid made lives under its misc device in sysfs.
bool UnderUhid(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  const bool under = std::string_view(resolved).find("/misc/uhid/") != std::string_view::npos;
  free(resolved);
  return under;
}

// Simulated: a USB device that a program made through uhid. BlueZ makes Bluetooth
// devices through uhid too, and those are real.
bool Simulated(const std::string& base, const HidIds& ids) {
  return ids.bus == kUsbBus && UnderUhid(base);
}

}  // namespace

std::optional<std::string> UeventValue(std::string_view uevent, std::string_view key) {
  std::size_t at = 0;
  while (at < uevent.size()) {
    const auto end = std::min(uevent.find('\n', at), uevent.size());
    const auto line = uevent.substr(at, end - at);
    // The key must be followed by '=', so HID_ID does not match a line starting HID_IDX; a line
    // "KEY=" yields an empty value.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      return std::string(line.substr(key.size() + 1));
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<HidIds> ParseHidId(std::string_view text) {
  const auto first = text.find(':');
  const auto second = text.find(':', first == std::string_view::npos ? first : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
  const auto bus = Hex<std::uint16_t>(text.substr(0, first));
  const auto vendor = Hex<std::uint16_t>(text.substr(first + 1, second - first - 1));
  const auto product = Hex<std::uint16_t>(text.substr(second + 1));
  if (!bus || !vendor || !product) return std::nullopt;
  return HidIds{*bus, *vendor, *product};
}

std::optional<HidIds> HidIdsInDevicePath(std::string_view devpath) {
  const auto device = HidDeviceInDevicePath(devpath);
  if (!device) return std::nullopt;
  return device->ids;
}

std::optional<HidDeviceName> HidDeviceInDevicePath(std::string_view devpath) {
  std::optional<HidDeviceName> found;
  std::size_t at = 0;
  // The <= visits a final empty component after a trailing slash; the loop goes on after a match,
  // so the last matching component, deepest in the path, wins.
  while (at <= devpath.size()) {
    const auto end = std::min(devpath.find('/', at), devpath.size());
    const auto part = devpath.substr(at, end - at);
    // BBBB:VVVV:PPPP.NNNN, the sequence number in four hexadecimal digits or more: from
    // the 65,536th HID device since boot, five or more.
    if (part.size() >= 19 && part.size() <= 23 && part[4] == ':' && part[9] == ':' &&
        part[14] == '.') {
      const auto bus = Hex<std::uint16_t>(part.substr(0, 4));
      const auto vendor = Hex<std::uint16_t>(part.substr(5, 4));
      const auto product = Hex<std::uint16_t>(part.substr(10, 4));
      const auto sequence = part.substr(15);
      if (bus && vendor && product && std::all_of(sequence.begin(), sequence.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
          })) {
        found = HidDeviceName{std::string(part), {*bus, *vendor, *product}};
      }
    }
    at = end + 1;
  }
  return found;
}

std::wstring UsbIdsText(const HidIds& ids) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  const auto hex4 = [](std::uint16_t value) {
    std::wstring out(4, L'0');
    // Fills the four digits from the right, one nibble each, in upper case: vendor 0x93A gives
    // "093A", so ids 093A/9999 read VID_093A&PID_9999.
    for (int i = 3; i >= 0; --i, value = static_cast<std::uint16_t>(value >> 4)) {
      out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    }
    return out;
  };
  return L"VID_" + hex4(ids.vendor) + L"&PID_" + hex4(ids.product);
}

std::string PhysicalLocation(std::string_view phys) {
  // Cuts at the first "/input": "X/input1" gives "X", and text with no "/input" comes back whole.
  return std::string(phys.substr(0, phys.find("/input")));
}

std::vector<Node> ListNodes(const std::string& sysfsRoot) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(sysfsRoot.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // The length check drops a bare "hidraw", and the prefix check drops "." and "..".
      if (name.rfind("hidraw", 0) == 0 && name.size() > 6) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return NodeNumber(a) < NodeNumber(b);
  });
  std::vector<Node> nodes;
  for (const auto& name : names) {
    const std::string base = sysfsRoot + "/" + name;
    // The node's own uevent has no ids: they are the HID device's, one level up.
    const auto uevent = ReadFile(base + "/device/uevent");
    const auto descriptor = ReadFile(base + "/device/report_descriptor");
    // A node whose files cannot be read, such as one removed during the listing, or whose HID_ID
    // does not parse is left out.
    if (!uevent || !descriptor) continue;
    const auto ids = ParseHidId(UeventValue(*uevent, "HID_ID").value_or(""));
    if (!ids) continue;
    Node node;
    node.name = name;
    node.devicePath = "/dev/" + name;
    // Empty when the device link does not resolve; SameAppearance then compares by ids alone.
    node.hidDevice = HidDeviceOf(base);
    node.ids = *ids;
    node.phys = UeventValue(*uevent, "HID_PHYS").value_or("");
    node.uniq = UeventValue(*uevent, "HID_UNIQ").value_or("");
    node.descriptor.assign(descriptor->begin(), descriptor->end());
    node.simulated = Simulated(base, node.ids);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

bool IsSimulatedNode(std::string_view devicePath, const std::string& sysfsRoot) {
  constexpr std::string_view kDevDir = "/dev/";
  if (!devicePath.starts_with(kDevDir)) return false;
  const std::string_view name = devicePath.substr(kDevDir.size());
  constexpr std::string_view kPrefix = "hidraw";
  // Only a node's own name may reach the sysfs path, never "..".
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size() ||
      !std::all_of(name.begin() + kPrefix.size(), name.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const std::string base = sysfsRoot + "/" + std::string(name);
  const auto uevent = ReadFile(base + "/device/uevent");
  // An unreadable uevent or an HID_ID that does not parse counts as not simulated.
  if (!uevent) return false;
  const auto ids = ParseHidId(UeventValue(*uevent, "HID_ID").value_or(""));
  return ids && Simulated(base, *ids);
}

std::wstring InterfacePath(const Node& node, std::size_t collection) {
  // Node /dev/hidraw3 with HID device 0003:093A:9999.0007 and collection 2 gives
  // "/dev/hidraw3#0003:093A:9999.0007#2".
  const std::string path =
      node.devicePath + "#" + node.hidDevice + "#" + std::to_string(collection);
  return std::wstring(path.begin(), path.end());
}

PathParts PartsOfPath(std::string_view path) {
  const auto first = path.find('#');
  // A path without '#' is a bare node path with no HID device name; the collection index after the
  // second '#' is never returned.
  if (first == std::string_view::npos) return {std::string(path), {}};
  const auto second = path.find('#', first + 1);
  return {
      std::string(path.substr(0, first)),
      std::string(path.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                          : second - first - 1))};
}

bool NodeBelongsTo(std::string_view nodeName, std::string_view hidDevice,
                   const std::string& sysfsRoot) {
  // An empty name never matches, and the link is read afresh, so a node number since handed to
  // another device fails the check.
  return !hidDevice.empty() && HidDeviceOf(sysfsRoot + "/" + std::string(nodeName)) == hidDevice;
}

}  // namespace hidraw
