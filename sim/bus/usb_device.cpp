/*
 * Supplies what tests use to describe USB devices: the device manager's standard property keys,
 * lookup of a device's interface by role, and property values encoded as little-endian UTF-16
 * texts and multi-texts. TextOfValue decodes the first text of such a value.
 */
#include "sim/bus/usb_device.h"

#include <stdexcept>

namespace sim {
namespace {

// GUIDs of the property categories, in memory order.
constexpr std::array<std::uint8_t, 16> kDeviceCategory = {
    0x4e, 0x25, 0x5c, 0xa4, 0x1c, 0xdf, 0xfd, 0x4e, 0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0};
constexpr std::array<std::uint8_t, 16> kInstanceCategory = {
    0xc8, 0x4f, 0xc3, 0x78, 0x4a, 0x10, 0xca, 0x4a, 0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57};
constexpr std::array<std::uint8_t, 16> kRelationCategory = {
    0xc5, 0xa6, 0x40, 0x43, 0xfa, 0x93, 0x06, 0x47, 0x97, 0x2c, 0x7b, 0x64, 0x80, 0x08, 0xa5, 0xa7};
constexpr std::array<std::uint8_t, 16> kBusReportedCategory = {
    0x7e, 0x94, 0x0b, 0x54, 0x40, 0x8b, 0xbc, 0x45, 0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2};

// Serves both the const and non-const Interface and returns the first interface of the role in
// vector order, or throws out_of_range. The reference points into the vector, so adding interfaces
// can invalidate it.
template <typename Device>
auto& FindInterface(Device& device, InterfaceRole role) {
  for (auto& description : device.interfaces) {
    if (description.role == role) return description;
  }
  throw std::out_of_range("the device has no interface of this role");
}

// Low byte first; for example 0x00E9 becomes the bytes E9 00.
void AppendUnit(std::vector<std::uint8_t>& out, std::uint32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
}

void AppendText(std::vector<std::uint8_t>& out, std::wstring_view text) {
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    // A code above the 16-bit range becomes a surrogate pair. For example, 0x1F600 minus 0x10000
    // is 0xF600, giving 0xD800+0x3D = 0xD83D and then 0xDC00+0x200 = 0xDE00.
    if (code >= 0x10000) {
      AppendUnit(out, 0xD800 + ((code - 0x10000) >> 10));
      AppendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      AppendUnit(out, code);
    }
  }
  AppendUnit(out, 0);
}

}  // namespace

namespace property_keys {
const hid::PropertyKey kDeviceDesc{kDeviceCategory, 2};
const hid::PropertyKey kHardwareIds{kDeviceCategory, 3};
const hid::PropertyKey kCompatibleIds{kDeviceCategory, 4};
const hid::PropertyKey kClass{kDeviceCategory, 9};
const hid::PropertyKey kClassGuid{kDeviceCategory, 10};
const hid::PropertyKey kDriver{kDeviceCategory, 11};
const hid::PropertyKey kManufacturer{kDeviceCategory, 13};
const hid::PropertyKey kEnumeratorName{kDeviceCategory, 24};
const hid::PropertyKey kInstanceId{kInstanceCategory, 256};
const hid::PropertyKey kParent{kRelationCategory, 8};
const hid::PropertyKey kSiblings{kRelationCategory, 10};
const hid::PropertyKey kBusReportedDeviceDesc{kBusReportedCategory, 4};
}  // namespace property_keys

HidInterfaceDescription& UsbDevice::Interface(InterfaceRole role) {
  return FindInterface(*this, role);
}

const HidInterfaceDescription& UsbDevice::Interface(InterfaceRole role) const {
  return FindInterface(*this, role);
}

std::vector<std::uint8_t> TextValue(std::wstring_view text) {
  std::vector<std::uint8_t> out;
  AppendText(out, text);
  return out;
}

std::wstring TextOfValue(const std::vector<std::uint8_t>& value) {
  std::wstring text;
  // The loop stops before an odd trailing byte, and an empty value gives an empty text. It stops
  // at the first zero unit, so a multi-string yields only its first text; units are not recombined
  // from surrogate pairs.
  for (std::size_t at = 0; at + 1 < value.size(); at += 2) {
    const auto unit = static_cast<wchar_t>(value[at] | (value[at + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// For example, {L"a", L"b"} becomes the units a 0 b 0 0. An empty list gives the single zero unit.
std::vector<std::uint8_t> MultiTextValue(const std::vector<std::wstring>& texts) {
  std::vector<std::uint8_t> out;
  for (const auto& text : texts) AppendText(out, text);
  AppendUnit(out, 0);
  return out;
}

}  // namespace sim
