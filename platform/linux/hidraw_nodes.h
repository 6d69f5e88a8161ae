// The hidraw nodes of the machine as sysfs describes them. Everything read here is
// world-readable: a node the user may not open is still found and named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hidraw {

// The vendor of the devices the program serves.
inline constexpr std::uint16_t kSupportedVendorId = 0x093A;
// Our devices are USB devices. A device of another bus with the same ids is not one of
// them: a laptop's I2C touchpad, or a Bluetooth device, which BlueZ makes through uhid.
inline constexpr std::uint16_t kUsbBus = 0x0003;

struct HidIds {
  std::uint16_t bus = 0;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
};

// "VID_093A&PID_622C", as a USB instance id and a device interface name spell the ids.
std::wstring UsbIdsText(const HidIds& ids);

struct Node {
  std::string name;        // "hidraw3"
  std::string devicePath;  // "/dev/hidraw3"
  // The kernel's name of the HID device, "0003:093A:9999.0007": its sequence number is
  // never handed out again, where the node's number is once the device leaves.
  std::string hidDevice;
  HidIds ids;
  std::string phys;  // HID_PHYS: "usb-0000:00:14.0-2/input1"
  std::string uniq;  // HID_UNIQ: the serial number, often empty
  std::vector<std::uint8_t> descriptor;
  // A USB device of the kernel's uhid, made by a program: never a Bluetooth device,
  // which BlueZ makes through uhid too.
  bool simulated = false;
};

// Every node under sysfsRoot (normally /sys/class/hidraw), in the order of their
// numbers; a node whose description cannot be read whole is left out.
std::vector<Node> ListNodes(const std::string& sysfsRoot = "/sys/class/hidraw");

// Whether the node at devicePath ("/dev/hidraw3") belongs to a uhid device on the USB bus.
// Anything else, a path that names no hidraw node included, counts as real.
bool IsSimulatedNode(std::string_view devicePath,
                     const std::string& sysfsRoot = "/sys/class/hidraw");

// The path of one top-level collection of one appearance of a HID device, readable in a
// transcript: "/dev/hidraw3#0003:093A:9999.0007#2". A device that arrives later never
// has the path of one that left, even on the same node number.
std::wstring InterfacePath(const Node& node, std::size_t collection);

struct PathParts {
  std::string devicePath;  // "/dev/hidraw3"
  std::string hidDevice;   // empty for a bare node path
};
// The node and the HID device a path names; a path without "#" names only its node.
PathParts PartsOfPath(std::string_view path);

// Whether the node (as in /sys/class/hidraw) still belongs to that HID device.
bool NodeBelongsTo(std::string_view nodeName, std::string_view hidDevice,
                   const std::string& sysfsRoot = "/sys/class/hidraw");

// One value of a uevent text (KEY=VALUE lines); nullopt when the key is absent.
std::optional<std::string> UeventValue(std::string_view uevent, std::string_view key);

// "0003:0000093A:0000622C" as HID_ID writes it.
std::optional<HidIds> ParseHidId(std::string_view text);

// The ids in a HID device's name, "BBBB:VVVV:PPPP.NNNN" (the sequence number in four to
// eight hexadecimal digits), as the last such component of a sysfs path carries it; a
// removal's uevent has nothing else left to tell.
std::optional<HidIds> HidIdsInDevicePath(std::string_view devpath);
// That component itself, "0003:093A:9999.0007", one appearance of a HID device, with the
// ids it carries.
struct HidDeviceName {
  std::string name;
  HidIds ids;
};
std::optional<HidDeviceName> HidDeviceInDevicePath(std::string_view devpath);

// The physical device a HID interface belongs to: its location up to "/input".
std::string PhysicalLocation(std::string_view phys);

}  // namespace hidraw
