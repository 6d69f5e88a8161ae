// hid_enum.h on the simulated bus: snapshots of the described interfaces.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/hid_enum.h"
#include "sim/bus/described_interfaces.h"
#include "sim/bus/hid_bus.h"
#include "sim/clock/virtual_clock.h"

namespace sim {
namespace {

using Description = std::shared_ptr<const HidInterfaceDescription>;

// Members are copied from the bus when the snapshot is taken, so later plugs and unplugs do not
// change it; detailRead runs in parallel with members, index for index.
struct Snapshot {
  std::vector<Description> members;
  // A member's device node is known once its detail was read.
  std::vector<bool> detailRead;
};

// Snapshot ids and parsed-data ids come from the single nextId counter, so no set value equals a
// parsed value. ResetEnumeration leaves the counter alone, so an id from before a reset finds
// nothing afterwards.
struct Enumeration {
  std::mutex mutex;
  std::map<std::intptr_t, Snapshot> sets;
  std::map<std::intptr_t, Description> parsed;
  std::intptr_t nextId = 0x1000;
  bool failSets = false;
  std::uint32_t setMs = 0;
};

Enumeration& TheEnumeration() {
  static Enumeration enumeration;
  return enumeration;
}

// The member of the set, or null; the caller holds the lock.
const Snapshot* FindSet(const Enumeration& enumeration, hid::InterfaceSet set) {
  const auto found = enumeration.sets.find(set.value);
  return found == enumeration.sets.end() ? nullptr : &found->second;
}

// Yields the member only after ReadInterfaceDetail succeeded on it. The property calls below
// therefore fail on an unknown set, an index past the end, or a member whose detail was never read
// or failed.
Description NodeOf(hid::InterfaceSet set, std::uint32_t memberIndex) {
  auto& enumeration = TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  const auto* snapshot = FindSet(enumeration, set);
  if (!snapshot || memberIndex >= snapshot->members.size() || !snapshot->detailRead[memberIndex]) {
    return nullptr;
  }
  return snapshot->members[memberIndex];
}

// The parsed map holds its own shared pointer, so a description stays readable through its id
// after the interface is unplugged, until FreeParsedData.
Description ParsedDescription(hid::ParsedData data) {
  auto& enumeration = TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  const auto found = enumeration.parsed.find(data.value);
  return found == enumeration.parsed.end() ? nullptr : found->second;
}

}  // namespace

void ResetEnumeration() {
  auto& enumeration = TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  enumeration.sets.clear();
  enumeration.parsed.clear();
  enumeration.failSets = false;
  enumeration.setMs = 0;
}

void FailInterfaceSets(bool fail) {
  auto& enumeration = TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  enumeration.failSets = fail;
}

void SlowInterfaceSets(std::uint32_t milliseconds) {
  auto& enumeration = TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  enumeration.setMs = milliseconds;
}

std::size_t OpenInterfaceSetCount() {
  auto& enumeration = TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  return enumeration.sets.size();
}

std::size_t ParsedDataCount() {
  auto& enumeration = TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  return enumeration.parsed.size();
}

}  // namespace sim

namespace hid {

// setMs is read under the lock and the sleep runs without it, so other enumeration calls proceed
// during a slow snapshot. The bus is asked for its members before this lock is taken again, so the
// bus and enumeration mutexes are never held together.
InterfaceSet OpenPresentInterfaces() {
  auto& enumeration = sim::TheEnumeration();
  std::uint32_t setMs = 0;
  {
    std::lock_guard lock(enumeration.mutex);
    setMs = enumeration.setMs;
  }
  if (setMs != 0) sim::SleepOnClock(setMs);
  auto members = sim::PresentDescribedInterfaces();
  std::lock_guard lock(enumeration.mutex);
  // The failure is checked only after the delay, so a failing snapshot still costs the configured
  // time and takes no id.
  if (enumeration.failSets) return kInvalidInterfaceSet;
  const InterfaceSet set{enumeration.nextId++};
  auto& snapshot = enumeration.sets[set.value];
  // The flags are sized from members before members is moved away.
  snapshot.detailRead.assign(members.size(), false);
  snapshot.members = std::move(members);
  return set;
}

// Resets the caller's variable, so closing the same set twice does nothing the second time.
void CloseInterfaceSet(InterfaceSet& set) {
  if (set == kInvalidInterfaceSet) return;
  auto& enumeration = sim::TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  enumeration.sets.erase(set.value);
  set = kInvalidInterfaceSet;
}

bool InterfaceExists(InterfaceSet set, std::uint32_t memberIndex) {
  auto& enumeration = sim::TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  const auto* snapshot = sim::FindSet(enumeration, set);
  return snapshot && memberIndex < snapshot->members.size();
}

// The allocation failure is checked before the plain failure, so with both set the caller sees
// outOfMemory. Every failure returns before the member is marked, so the property calls keep
// failing on that member.
InterfaceDetail ReadInterfaceDetail(InterfaceSet set, std::uint32_t memberIndex) {
  auto& enumeration = sim::TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  const auto found = enumeration.sets.find(set.value);
  if (found == enumeration.sets.end() || memberIndex >= found->second.members.size()) return {};
  const auto& member = *found->second.members[memberIndex];
  if (member.faults.failDetailAllocation) return {DetailStatus::outOfMemory, {}};
  if (member.faults.failDetail) return {};
  found->second.detailRead[memberIndex] = true;
  return {DetailStatus::ok, member.path};
}

bool GetAttributes(Handle handle, Attributes& attributes) {
  const auto description = sim::DescriptionBehind(handle);
  if (!description || description->faults.failAttributes) return false;
  attributes = {description->vendorId, description->productId};
  return true;
}

// Each call takes a fresh id, even for the same handle, and each must be freed on its own;
// ParsedDataCount counts the ones still held.
bool GetParsedData(Handle handle, ParsedData& data) {
  auto description = sim::DescriptionBehind(handle);
  if (!description || description->faults.failParsedData) return false;
  auto& enumeration = sim::TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  data = ParsedData{enumeration.nextId++};
  enumeration.parsed[data.value] = std::move(description);
  return true;
}

void FreeParsedData(ParsedData& data) {
  if (data == kNoParsedData) return;
  auto& enumeration = sim::TheEnumeration();
  std::lock_guard lock(enumeration.mutex);
  enumeration.parsed.erase(data.value);
  data = kNoParsedData;
}

// The reported count is the number of feature values unless reportedFeatureValueCaps overrides it.
// For example, 3 values with an override of 5 gives 5 here, while GetFeatureValueCaps still
// delivers 3.
ParserStatus GetCaps(ParsedData data, TopLevelCaps& caps) {
  const auto description = sim::ParsedDescription(data);
  if (!description || description->faults.invalidCaps) return ParserStatus::invalidPreparsedData;
  caps = {description->usage, description->usagePage,
          description->faults.reportedFeatureValueCaps.value_or(
              static_cast<std::uint16_t>(description->featureValues.size()))};
  return ParserStatus::success;
}

// Copies as many values as fit. For example, 3 values into room for 2 writes 2, sets count to 2 (3
// with overstateValueCapsCount), and returns bufferTooSmall. No values gives count 0 and
// usageNotFound.
ParserStatus GetFeatureValueCaps(ParsedData data, std::span<ValueCaps> caps, std::uint16_t& count) {
  const auto description = sim::ParsedDescription(data);
  if (!description || description->faults.invalidValueCaps) {
    return ParserStatus::invalidPreparsedData;
  }
  const auto& values = description->featureValues;
  const std::size_t written = std::min(values.size(), caps.size());
  std::copy_n(values.begin(), written, caps.begin());
  count = static_cast<std::uint16_t>(description->faults.overstateValueCapsCount ? values.size()
                                                                                 : written);
  if (values.empty()) return ParserStatus::usageNotFound;
  return values.size() > caps.size() ? ParserStatus::bufferTooSmall : ParserStatus::success;
}

// All or nothing: when there are more properties than room, nothing is written and the call fails.
// Slots past the property count are left as they were.
bool GetDevicePropertyKeys(InterfaceSet set, std::uint32_t memberIndex,
                           std::span<PropertyKey> keys) {
  const auto node = sim::NodeOf(set, memberIndex);
  if (!node || node->faults.failPropertyKeys) return false;
  if (node->properties.size() > keys.size()) return false;
  std::transform(node->properties.begin(), node->properties.end(), keys.begin(),
                 [](const sim::DeviceProperty& property) { return property.key; });
  return true;
}

// Takes the first property with the key. A value larger than the buffer fails without writing, and
// bytes past the value's length stay untouched; the value's length is not passed back.
bool GetDeviceProperty(InterfaceSet set, std::uint32_t memberIndex, const PropertyKey& key,
                       std::span<std::uint8_t> value) {
  const auto node = sim::NodeOf(set, memberIndex);
  if (!node) return false;
  const auto property =
      std::find_if(node->properties.begin(), node->properties.end(),
                   [&key](const sim::DeviceProperty& candidate) { return candidate.key == key; });
  if (property == node->properties.end() || property->readFails) return false;
  if (property->value.size() > value.size()) return false;
  std::copy(property->value.begin(), property->value.end(), value.begin());
  return true;
}

bool GetUsbDeviceInstanceId(InterfaceSet set, std::uint32_t memberIndex, std::wstring& instanceId) {
  const auto node = sim::NodeOf(set, memberIndex);
  if (!node || node->usbDeviceInstanceId.empty()) return false;
  instanceId = node->usbDeviceInstanceId;
  return true;
}

}  // namespace hid
