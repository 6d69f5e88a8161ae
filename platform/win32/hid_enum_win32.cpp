/*
 * Implements the portable HID enumeration calls over SetupAPI, the configuration manager and the
 * HID parser, all reached through DeviceCalls(). OpenPresentInterfaces allocates a NativeSet and
 * hands out its address as an opaque InterfaceSet, which CloseInterfaceSet deletes.
 * ReadInterfaceDetail is the only place that stores a member's device node in the set's map, so it
 * must succeed for a member before the property and instance-id calls, which look the node up
 * there. Handles and parsed data pass through as integers that are cast back to their native
 * types.
 */
#include "platform/hid_enum.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "platform/win32/device_api_win32.h"

namespace {

using win32::DeviceCalls;

// SetupAPI packs its structures to 1 byte in 32-bit builds and to 8 in 64-bit ones.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == (sizeof(void*) == 8 ? 8 : 6));
static_assert(sizeof(GUID) == 16);

// What an InterfaceSet stands for.
struct NativeSet {
  // Holds INVALID_HANDLE_VALUE only until OpenPresentInterfaces fills it; a set still in that
  // state is deleted, never returned.
  HDEVINFO info = INVALID_HANDLE_VALUE;
  GUID hidClass{};
  // The device node that each member's detail named, for the property calls.
  std::map<std::uint32_t, SP_DEVINFO_DATA> nodes;
};

// The opaque value is the NativeSet's address from OpenPresentInterfaces; callers check for
// kInvalidInterfaceSet first, since that value is no set.
NativeSet* SetOf(hid::InterfaceSet set) {
  return reinterpret_cast<NativeSet*>(set.value);
}

HANDLE NativeHandle(hid::Handle handle) {
  return reinterpret_cast<HANDLE>(handle.value);
}

PHIDP_PREPARSED_DATA NativeParsedData(hid::ParsedData data) {
  return reinterpret_cast<PHIDP_PREPARSED_DATA>(data.value);
}

// Goes through uint32 so the NTSTATUS bit pattern, negative error codes included, reaches the
// portable status unchanged.
hid::ParserStatus PortableStatus(NTSTATUS status) {
  return static_cast<hid::ParserStatus>(static_cast<std::uint32_t>(status));
}

bool EnumerateMember(NativeSet& set, std::uint32_t memberIndex, SP_DEVICE_INTERFACE_DATA& data) {
  // Cleared and sized on each call, because SetupAPI checks cbSize against its own structure size.
  data = {};
  data.cbSize = sizeof(data);
  // The index counts only interfaces of the HID class; false once it passes the last member, which
  // is how callers find the end.
  return DeviceCalls().SetupDiEnumDeviceInterfaces(set.info, nullptr, &set.hidClass, memberIndex,
                                                   &data) != FALSE;
}

// Null for an invalid set, or for a member whose detail has not yet been read successfully.
SP_DEVINFO_DATA* NodeOf(hid::InterfaceSet set, std::uint32_t memberIndex) {
  if (set == hid::kInvalidInterfaceSet) return nullptr;
  auto& nodes = SetOf(set)->nodes;
  const auto found = nodes.find(memberIndex);
  return found == nodes.end() ? nullptr : &found->second;
}

DEVPROPKEY NativeKey(const hid::PropertyKey& key) {
  DEVPROPKEY native{};
  // A byte copy into fmtid in memory order, so PortableKey's reverse copy gives back the same key.
  std::memcpy(&native.fmtid, key.category.data(), key.category.size());
  native.pid = key.id;
  return native;
}

hid::PropertyKey PortableKey(const DEVPROPKEY& native) {
  hid::PropertyKey key;
  std::memcpy(key.category.data(), &native.fmtid, key.category.size());
  key.id = native.pid;
  return key;
}

// The parent of a device node and its instance id.
bool ParentId(DEVINST child, DEVINST& parent, std::wstring& id) {
  if (DeviceCalls().CM_Get_Parent(&parent, child, 0) != CR_SUCCESS) return false;
  // One unit more than MAX_DEVICE_ID_LEN, with the last forced to zero below, so the id is
  // terminated even when the call fills every unit.
  std::array<wchar_t, MAX_DEVICE_ID_LEN + 1> buffer{};
  if (DeviceCalls().CM_Get_Device_IDW(parent, buffer.data(), static_cast<ULONG>(buffer.size()),
                                      0) != CR_SUCCESS) {
    return false;
  }
  buffer.back() = L'\0';
  id = buffer.data();
  return true;
}

// USB\VID_093A&PID_522C&MI_01\7&... gives VID_093A&PID_522C&MI_01.
std::wstring_view DeviceIdPart(std::wstring_view id) {
  // For USB\VID_093A&PID_522C&MI_01\7&..., first is 3 and second is 27, so the substring starts at
  // 4 and is 23 units long. With no backslash the result is empty; with only one, it runs to the
  // end of the id.
  const auto first = id.find(L'\\');
  if (first == std::wstring_view::npos) return {};
  const auto second = id.find(L'\\', first + 1);
  return id.substr(
      first + 1, second == std::wstring_view::npos ? std::wstring_view::npos : second - first - 1);
}

}  // namespace

namespace hid {

InterfaceSet OpenPresentInterfaces() {
  // With nothrow new, running out of memory gives kInvalidInterfaceSet rather than an exception;
  // the unique_ptr deletes the set on every early return.
  std::unique_ptr<NativeSet> set(new (std::nothrow) NativeSet);
  if (!set) return kInvalidInterfaceSet;
  DeviceCalls().HidD_GetHidGuid(&set->hidClass);
  // DIGCF_PRESENT keeps only devices attached now, and DIGCF_DEVICEINTERFACE makes the GUID an
  // interface class.
  set->info = DeviceCalls().SetupDiGetClassDevsW(&set->hidClass, nullptr, nullptr,
                                                 DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set->info == INVALID_HANDLE_VALUE) return kInvalidInterfaceSet;
  // Ownership passes to the caller, who must hand the set to CloseInterfaceSet.
  return InterfaceSet{reinterpret_cast<std::intptr_t>(set.release())};
}

void CloseInterfaceSet(InterfaceSet& set) {
  if (set == kInvalidInterfaceSet) return;
  // Taking ownership back deletes the NativeSet and its node map once the list is destroyed.
  const std::unique_ptr<NativeSet> native(SetOf(set));
  DeviceCalls().SetupDiDestroyDeviceInfoList(native->info);
  set = kInvalidInterfaceSet;
}

bool InterfaceExists(InterfaceSet set, std::uint32_t memberIndex) {
  if (set == kInvalidInterfaceSet) return false;
  SP_DEVICE_INTERFACE_DATA data;
  return EnumerateMember(*SetOf(set), memberIndex, data);
}

InterfaceDetail ReadInterfaceDetail(InterfaceSet set, std::uint32_t memberIndex) {
  if (set == kInvalidInterfaceSet) return {};
  auto& native = *SetOf(set);
  SP_DEVICE_INTERFACE_DATA data;
  if (!EnumerateMember(native, memberIndex, data)) return {};
  DWORD required = 0;
  // A sizing call: it has no buffer, so it fails, but it reports in required the bytes the detail
  // needs.
  DeviceCalls().SetupDiGetDeviceInterfaceDetailW(native.info, &data, nullptr, 0, &required,
                                                 nullptr);
  // Fewer bytes than the fixed header means the sizing call reported nothing usable.
  if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return {};

  // operator new aligns the buffer for the structure's DWORD.
  const std::unique_ptr<std::byte[]> buffer(new (std::nothrow) std::byte[required]);
  if (!buffer) return {DetailStatus::outOfMemory, {}};
  auto* detail = new (buffer.get()) SP_DEVICE_INTERFACE_DETAIL_DATA_W;
  // cbSize is the fixed header size asserted above, not the buffer's length.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  SP_DEVINFO_DATA node{};
  node.cbSize = sizeof(node);
  if (!DeviceCalls().SetupDiGetDeviceInterfaceDetailW(native.info, &data, detail, required, nullptr,
                                                      &node)) {
    return {};
  }
  // The path must end inside the buffer, or it is not the whole path.
  const std::size_t units =
      (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
  const WCHAR* path = detail->DevicePath;
  const WCHAR* end = std::find(path, path + units, L'\0');
  if (end == path + units) return {};
  // Stored only after the path checks out; reading the same member again overwrites it.
  native.nodes[memberIndex] = node;
  return {DetailStatus::ok, std::wstring(path, end)};
}

Handle OpenForQuery(const std::wstring& path) {
  // Access 0 asks for neither reading nor writing, which is enough for the attribute and
  // parsed-data queries below.
  const HANDLE native =
      DeviceCalls().CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (native == INVALID_HANDLE_VALUE) return kInvalidHandle;
  return Handle{reinterpret_cast<std::intptr_t>(native)};
}

bool GetAttributes(Handle handle, Attributes& attributes) {
  HIDD_ATTRIBUTES native{};
  native.Size = sizeof(native);
  if (!DeviceCalls().HidD_GetAttributes(NativeHandle(handle), &native)) return false;
  attributes = {native.VendorID, native.ProductID};
  return true;
}

bool GetParsedData(Handle handle, ParsedData& data) {
  PHIDP_PREPARSED_DATA native = nullptr;
  if (!DeviceCalls().HidD_GetPreparsedData(NativeHandle(handle), &native)) return false;
  data = ParsedData{reinterpret_cast<std::intptr_t>(native)};
  return true;
}

void FreeParsedData(ParsedData& data) {
  if (data == kNoParsedData) return;
  DeviceCalls().HidD_FreePreparsedData(NativeParsedData(data));
  data = kNoParsedData;
}

ParserStatus GetCaps(ParsedData data, TopLevelCaps& caps) {
  HIDP_CAPS native{};
  const NTSTATUS status = DeviceCalls().HidP_GetCaps(NativeParsedData(data), &native);
  // Written whatever the status, so callers must check the returned status before trusting caps.
  caps = {native.Usage, native.UsagePage, native.NumberFeatureValueCaps};
  return PortableStatus(status);
}

ParserStatus GetFeatureValueCaps(ParsedData data, std::span<ValueCaps> caps, std::uint16_t& count) {
  // Capped at 0xFFFF because the parser counts in USHORT; a span of 70000 entries offers 65535.
  const auto capacity = static_cast<USHORT>(std::min<std::size_t>(caps.size(), 0xFFFF));
  // One entry at least, so the parser is never handed a null array.
  std::vector<HIDP_VALUE_CAPS> native(std::max<std::size_t>(capacity, 1));
  // In and out: the capacity goes in, the parser's entry count comes back.
  USHORT length = capacity;
  const NTSTATUS status = DeviceCalls().HidP_GetSpecificValueCaps(
      HidP_Feature, 0, 0, 0, native.data(), &length, NativeParsedData(data));
  // count is the parser's figure as given and may exceed what was copied; filled never does.
  count = length;
  const std::size_t filled = std::min<std::size_t>(length, capacity);
  for (std::size_t i = 0; i < filled; ++i) {
    // For a range entry, NotRange.Usage shares its place in the union with the range's first
    // usage.
    caps[i] = {native[i].UsagePage, native[i].NotRange.Usage};
  }
  return PortableStatus(status);
}

bool GetDevicePropertyKeys(InterfaceSet set, std::uint32_t memberIndex,
                           std::span<PropertyKey> keys) {
  SP_DEVINFO_DATA* node = NodeOf(set, memberIndex);
  if (!node) return false;
  // Zeroed, so entries the call does not fill read as property id 0.
  std::vector<DEVPROPKEY> native(keys.size());
  // Asks for exactly keys.size() keys; if the node has more, the call fails, false is returned and
  // keys stay untouched.
  if (!DeviceCalls().SetupDiGetDevicePropertyKeys(SetOf(set)->info, node, native.data(),
                                                  static_cast<DWORD>(native.size()), nullptr, 0)) {
    return false;
  }
  std::transform(native.begin(), native.end(), keys.begin(), PortableKey);
  return true;
}

bool GetDeviceProperty(InterfaceSet set, std::uint32_t memberIndex, const PropertyKey& key,
                       std::span<std::uint8_t> value) {
  SP_DEVINFO_DATA* node = NodeOf(set, memberIndex);
  if (!node) return false;
  const DEVPROPKEY nativeKey = NativeKey(key);
  // The property's type is fetched but dropped, so the caller gets raw bytes and must already know
  // the type.
  DEVPROPTYPE type = 0;
  // False when value is too small or the node lacks the property; the size it would need is not
  // asked for.
  return DeviceCalls().SetupDiGetDevicePropertyW(SetOf(set)->info, node, &nativeKey, &type,
                                                 value.data(), static_cast<DWORD>(value.size()),
                                                 nullptr, 0) != FALSE;
}

bool GetUsbDeviceInstanceId(InterfaceSet set, std::uint32_t memberIndex, std::wstring& instanceId) {
  SP_DEVINFO_DATA* node = NodeOf(set, memberIndex);
  if (!node) return false;
  // The HID node's parent is the USB device, or for a composite device one of its USB
  // interfaces, whose own parent is the device.
  DEVINST parent = 0;
  std::wstring id;
  if (!ParentId(node->DevInst, parent, id)) return false;
  // Only the middle part of the id is searched, so an &MI_ in the instance suffix cannot cause the
  // extra step up.
  if (DeviceIdPart(id).find(L"&MI_") != std::wstring_view::npos && !ParentId(parent, parent, id)) {
    return false;
  }
  if (id.rfind(L"USB\\", 0) != 0) return false;
  instanceId = std::move(id);
  return true;
}

}  // namespace hid
