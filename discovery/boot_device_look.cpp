#include "discovery/boot_device_look.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "discovery/device_ids.h"
#include "discovery/grouping_id.h"
#include "discovery/query_resources.h"
#include "platform/hid_enum.h"

namespace {

constexpr hid::ValueCaps kBootOtaValue{0xFF01, 0x0001};

std::wstring PlaceOfMember(hid::InterfaceSet set, std::uint32_t memberIndex) {
  std::wstring instanceId;
  if (!hid::GetUsbDeviceInstanceId(set, memberIndex, instanceId)) return {};
  return CutGroupingId(instanceId);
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
    if (detail.status == hid::DetailStatus::outOfMemory) break;
    if (detail.status != hid::DetailStatus::ok) continue;
    if (!visit(set, memberIndex, detail.path)) break;
  }
  hid::CloseInterfaceSet(set);
}

}  // namespace

std::vector<BootDeviceSighting> LookForBootDevices() {
  std::vector<BootDeviceSighting> sightings;
  ForEachInterface(
      [&sightings](hid::InterfaceSet set, std::uint32_t memberIndex, const std::wstring& path) {
        if (IsBootOtaInterface(path)) sightings.push_back({path, PlaceOfMember(set, memberIndex)});
        return true;
      });
  return sightings;
}

std::wstring UsbPlaceOf(const std::wstring& interfacePath) {
  std::wstring place;
  ForEachInterface([&](hid::InterfaceSet set, std::uint32_t memberIndex, const std::wstring& path) {
    if (path != interfacePath) return true;
    place = PlaceOfMember(set, memberIndex);
    return false;
  });
  return place;
}
