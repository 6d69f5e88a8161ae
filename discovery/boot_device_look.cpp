/*
 * Finds receivers in boot mode, and where a given interface is plugged in, from the present HID
 * interfaces alone. LookForBootDevices first filters each member by text, its path or else its USB
 * instance id naming the boot-mode ids. Only a member that passes is opened, with a query handle,
 * and must then show the boot-mode vendor and product and an OTA feature value. UsbPlaceOf walks
 * the same enumeration to the member with the given path. Both go through ForEachInterface, which
 * opens and closes the interface set around each walk, so nothing is kept between calls.
 */
#include "discovery/boot_device_look.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "discovery/device_ids.h"
#include "discovery/grouping_id.h"
#include "discovery/query_resources.h"
#include "platform/hid_enum.h"

namespace {

// The usage page and usage of the OTA feature value in boot mode, the same pair the boot-mode scan
// looks for.
constexpr hid::ValueCaps kBootOtaValue{0xFF01, 0x0001};

// The text after the second backslash of the member's USB instance id, cut as CutGroupingId cuts;
// empty when that id cannot be read or lacks a separator.
std::wstring PlaceOfMember(hid::InterfaceSet set, std::uint32_t memberIndex) {
  std::wstring instanceId;
  if (!hid::GetUsbDeviceInstanceId(set, memberIndex, instanceId)) return {};
  return CutGroupingId(instanceId);
}

// "VID_093A&PID_9999", as interface paths and USB instance ids spell the ids, in any case.
bool NamesBootModeIds(std::wstring_view text) {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  // The dots are overwritten nibble by nibble, high nibble first: vendor 0x093A shifted by 12, 8,
  // 4 and 0 gives the digits 0, 9, 3 and A.
  std::wstring ids = L"VID_....&PID_....";
  for (int i = 0; i < 4; ++i) {
    ids[4 + i] = kHex[(kVendorId >> (12 - 4 * i)) & 0xF];
    ids[13 + i] = kHex[(kBootModeProductId >> (12 - 4 * i)) & 0xF];
  }
  // Only the searched text is uppercased; the pattern is uppercase already, so "vid_093a&pid_9999"
  // matches too.
  const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; };
  return std::search(text.begin(), text.end(), ids.begin(), ids.end(),
                     [&](wchar_t a, wchar_t b) { return upper(a) == b; }) != text.end();
}

// Only an interface that names the boot mode's ids is opened: every 100 ms while a
// receiver restarts, no other device's driver hears from the program.
bool MayBeBootDevice(hid::InterfaceSet set, std::uint32_t memberIndex, const std::wstring& path) {
  if (NamesBootModeIds(path)) return true;
  // The instance id is read only when the path alone does not name the ids.
  std::wstring instanceId;
  return hid::GetUsbDeviceInstanceId(set, memberIndex, instanceId) && NamesBootModeIds(instanceId);
}

// Asks the HID class driver, through a handle with neither read nor write access.
bool IsBootOtaInterface(const std::wstring& path) {
  QueryResources resources;
  resources.handle = hid::OpenForQuery(path);
  if (resources.handle == hid::kInvalidHandle) return false;
  hid::Attributes attributes;
  if (!hid::GetAttributes(resources.handle, attributes) || attributes.vendorId != kVendorId ||
      attributes.productId != kBootModeProductId) {
    return false;
  }
  if (!hid::GetParsedData(resources.handle, resources.parsed)) return false;
  hid::TopLevelCaps caps;
  if (hid::GetCaps(resources.parsed, caps) == hid::ParserStatus::invalidPreparsedData ||
      caps.numberFeatureValueCaps == 0) {
    return false;
  }
  std::vector<hid::ValueCaps> values(caps.numberFeatureValueCaps);
  std::uint16_t count = caps.numberFeatureValueCaps;
  if (hid::GetFeatureValueCaps(resources.parsed, values, count) ==
      hid::ParserStatus::invalidPreparsedData) {
    return false;
  }
  // The parser may report fewer values than there is room for; only those it filled are compared.
  values.resize(std::min<std::size_t>(count, values.size()));
  return std::any_of(values.begin(), values.end(), [](const hid::ValueCaps& value) {
    return value.usagePage == kBootOtaValue.usagePage && value.usage == kBootOtaValue.usage;
  });
}

// Calls visit with each member whose path could be read, until it returns false.
void ForEachInterface(
    const std::function<bool(hid::InterfaceSet, std::uint32_t, const std::wstring&)>& visit) {
  hid::InterfaceSet set = hid::OpenPresentInterfaces();
  for (std::uint32_t memberIndex = 0; hid::InterfaceExists(set, memberIndex); ++memberIndex) {
    const auto detail = hid::ReadInterfaceDetail(set, memberIndex);
    // Running out of memory ends the whole walk, while a member whose detail merely fails is
    // skipped.
    if (detail.status == hid::DetailStatus::outOfMemory) break;
    if (detail.status != hid::DetailStatus::ok) continue;
    if (!visit(set, memberIndex, detail.path)) break;
  }
  // Reached after a break as well, so the set is closed however the walk ends.
  hid::CloseInterfaceSet(set);
}

}  // namespace

std::vector<BootDeviceSighting> LookForBootDevices() {
  std::vector<BootDeviceSighting> sightings;
  ForEachInterface(
      [&sightings](hid::InterfaceSet set, std::uint32_t memberIndex, const std::wstring& path) {
        if (MayBeBootDevice(set, memberIndex, path) && IsBootOtaInterface(path)) {
          sightings.push_back({path, PlaceOfMember(set, memberIndex)});
        }
        // Always true, so every member is visited and each sighting is kept in enumeration order.
        return true;
      });
  return sightings;
}

std::wstring UsbPlaceOf(const std::wstring& interfacePath) {
  std::wstring place;
  ForEachInterface([&](hid::InterfaceSet set, std::uint32_t memberIndex, const std::wstring& path) {
    if (path != interfacePath) return true;
    place = PlaceOfMember(set, memberIndex);
    // The first member with the path stops the walk; when none has it, place stays empty.
    return false;
  });
  return place;
}
