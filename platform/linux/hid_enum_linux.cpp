// hid_enum.h on hidraw: each top-level collection of each node is one interface, shown
// the way Windows shows a HID interface. Its path is its node; its one device property
// names its physical device as a USB instance id would, USB\VID_v&PID_p\<location>,
// whose grouping id is the USB location: the interfaces of one device share it, two
// devices on one hub do not, and a receiver back in boot mode on its port has its own.
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/hid_enum.h"
#include "platform/linux/hidraw_nodes.h"
#include "platform/linux/query_handles.h"
#include "platform/linux/report_descriptor.h"
#include "transcript/transcript.h"

namespace {

struct Member {
  std::wstring path;
  std::string devicePath;  // its node
  hid::Attributes attributes;
  hidraw::TopLevelCollection collection;
  std::wstring parentId;
};

struct Snapshot {
  std::vector<Member> members;
};

// A stand-in key for the one property: the parent device's id.
const hid::PropertyKey kParentKey{{0xc5, 0xa6, 0x40, 0x43, 0xfa, 0x93, 0x06, 0x47, 0x97, 0x2c, 0x7b,
                                   0x64, 0x80, 0x08, 0xa5, 0xa7},
                                  8};

struct QueryRegistry {
  std::mutex mutex;
  std::map<std::intptr_t, Member> handles;
  std::intptr_t next = -2;
};

QueryRegistry& Queries() {
  static QueryRegistry registry;
  return registry;
}

// The interface whose detail this thread read last: the scan opens it next.
thread_local std::optional<Member> lastDetailed;

std::wstring Widen(std::string_view text) {
  return std::wstring(text.begin(), text.end());
}

std::vector<std::uint8_t> Utf16(const std::wstring& text) {
  std::vector<std::uint8_t> out;
  for (const wchar_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Without a location the interface names no physical device, and so joins none.
std::wstring ParentId(const hidraw::Node& node) {
  const std::string location = hidraw::PhysicalLocation(node.phys);
  if (location.empty()) return L"HID\\" + Widen(node.name);
  return L"USB\\" + hidraw::UsbIdsText(node.ids) + L"\\" + Widen(location);
}

Snapshot* SnapshotOf(hid::InterfaceSet set) {
  return reinterpret_cast<Snapshot*>(set.value);
}

const Member* MemberOf(hid::InterfaceSet set, std::uint32_t index) {
  const Snapshot* snapshot = SnapshotOf(set);
  if (snapshot == nullptr || index >= snapshot->members.size()) return nullptr;
  return &snapshot->members[index];
}

const hidraw::TopLevelCollection* CollectionOf(hid::ParsedData data) {
  return reinterpret_cast<const hidraw::TopLevelCollection*>(data.value);
}

}  // namespace

namespace hidraw {

std::wstring ReleaseQueryHandle(hid::Handle handle) {
  auto& registry = Queries();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.handles.find(handle.value);
  if (found == registry.handles.end()) return {};
  std::wstring path = found->second.path;
  registry.handles.erase(found);
  return path;
}

}  // namespace hidraw

namespace hid {

InterfaceSet OpenPresentInterfaces() {
  auto snapshot = std::make_unique<Snapshot>();
  for (const auto& node : hidraw::ListNodes()) {
    if (node.ids.bus != hidraw::kUsbBus) continue;
    const auto collections = hidraw::ParseReportDescriptor(node.descriptor);
    // A descriptor the parser refuses describes no interface the scan could use.
    if (!collections) continue;
    for (std::size_t index = 0; index < collections->size(); ++index) {
      const auto& collection = (*collections)[index];
      snapshot->members.push_back({hidraw::InterfacePath(node, index),
                                   node.devicePath,
                                   {node.ids.vendor, node.ids.product},
                                   collection,
                                   ParentId(node)});
    }
  }
  return {reinterpret_cast<std::intptr_t>(snapshot.release())};
}

void CloseInterfaceSet(InterfaceSet& set) {
  delete SnapshotOf(set);
  set = kInvalidInterfaceSet;
}

bool InterfaceExists(InterfaceSet set, std::uint32_t memberIndex) {
  return MemberOf(set, memberIndex) != nullptr;
}

InterfaceDetail ReadInterfaceDetail(InterfaceSet set, std::uint32_t memberIndex) {
  const Member* member = MemberOf(set, memberIndex);
  if (member == nullptr) return {};
  lastDetailed = *member;
  return {DetailStatus::ok, member->path};
}

Handle OpenForQuery(const std::wstring& path) {
  Handle handle = kInvalidHandle;
  // A node gone since the snapshot cannot be asked, as on Windows.
  if (lastDetailed && lastDetailed->path == path &&
      access(lastDetailed->devicePath.c_str(), F_OK) == 0) {
    auto& registry = Queries();
    std::lock_guard lock(registry.mutex);
    handle.value = registry.next--;
    registry.handles.emplace(handle.value, *lastDetailed);
  }
  transcript::RecordHidOpen(path, "query", handle != kInvalidHandle);
  return handle;
}

bool GetAttributes(Handle handle, Attributes& attributes) {
  auto& registry = Queries();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.handles.find(handle.value);
  if (found == registry.handles.end()) return false;
  attributes = found->second.attributes;
  return true;
}

bool GetParsedData(Handle handle, ParsedData& data) {
  auto& registry = Queries();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.handles.find(handle.value);
  if (found == registry.handles.end()) return false;
  data.value =
      reinterpret_cast<std::intptr_t>(new hidraw::TopLevelCollection(found->second.collection));
  return true;
}

void FreeParsedData(ParsedData& data) {
  delete CollectionOf(data);
  data = kNoParsedData;
}

ParserStatus GetCaps(ParsedData data, TopLevelCaps& caps) {
  const auto* collection = CollectionOf(data);
  if (collection == nullptr) return ParserStatus::invalidPreparsedData;
  caps = {collection->usage, collection->usagePage,
          static_cast<std::uint16_t>(collection->featureValues.size())};
  return ParserStatus::success;
}

ParserStatus GetFeatureValueCaps(ParsedData data, std::span<ValueCaps> caps, std::uint16_t& count) {
  const auto* collection = CollectionOf(data);
  if (collection == nullptr) return ParserStatus::invalidPreparsedData;
  const auto& values = collection->featureValues;
  const std::size_t written = std::min(values.size(), caps.size());
  for (std::size_t i = 0; i < written; ++i) caps[i] = {values[i].usagePage, values[i].usage};
  count = static_cast<std::uint16_t>(written);
  if (values.empty()) return ParserStatus::usageNotFound;
  return values.size() > caps.size() ? ParserStatus::bufferTooSmall : ParserStatus::success;
}

bool GetDevicePropertyKeys(InterfaceSet set, std::uint32_t memberIndex,
                           std::span<PropertyKey> keys) {
  if (MemberOf(set, memberIndex) == nullptr || keys.empty()) return false;
  keys[0] = kParentKey;
  return true;
}

bool GetDeviceProperty(InterfaceSet set, std::uint32_t memberIndex, const PropertyKey& key,
                       std::span<std::uint8_t> value) {
  const Member* member = MemberOf(set, memberIndex);
  if (member == nullptr || !(key == kParentKey)) return false;
  const std::vector<std::uint8_t> parentValue = Utf16(member->parentId);
  if (parentValue.size() > value.size()) return false;
  std::copy(parentValue.begin(), parentValue.end(), value.begin());
  return true;
}

// The parent names the USB device itself: its location is its place.
bool GetUsbDeviceInstanceId(InterfaceSet set, std::uint32_t memberIndex, std::wstring& instanceId) {
  const Member* member = MemberOf(set, memberIndex);
  if (member == nullptr || member->parentId.rfind(L"USB\\", 0) != 0) return false;
  instanceId = member->parentId;
  return true;
}

}  // namespace hid
