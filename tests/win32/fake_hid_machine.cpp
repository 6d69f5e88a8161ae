/*
 * Implements the fake Win32 device functions and the FakeHidMachine they read. The constructor
 * points the module-wide current at the machine and installs FakeApi as the backend's call table;
 * the destructor restores the system table and clears current, and every fake reaches its state
 * through M(). No real objects are handed out: the device information set is one fixed sentinel,
 * enumeration stores member + 1 in the interface data's Reserved field, and file handles and
 * parsed data are tokens from nextToken mapped to interface indexes. Misuse is appended to faults
 * instead of stopping the call, and Leaks lists whatever handles, parsed data or set remain open.
 */
#include "fake_hid_machine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "platform/win32/testing/call_tables.h"

namespace fake {

// The only class the fakes accept; a call naming another class is recorded in faults.
const GUID kHidClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// The first three keys share one fmtid and differ only in pid, so SameKey compares both.
const DEVPROPKEY kDeviceDescKey = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 2};
const DEVPROPKEY kHardwareIdsKey = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 3};
const DEVPROPKEY kCompatibleIdsKey = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 4};
const DEVPROPKEY kBusReportedDeviceDescKey = {
    {0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}}, 4};
const DEVPROPKEY kParentKey = {
    {0x4340A6C5, 0x93FA, 0x4706, {0x97, 0x2C, 0x7B, 0x64, 0x80, 0x08, 0xA5, 0xA7}}, 8};

namespace {

FakeHidMachine* current = nullptr;

bool SameKey(const DEVPROPKEY& a, const DEVPROPKEY& b) {
  return std::memcmp(&a.fmtid, &b.fmtid, sizeof(GUID)) == 0 && a.pid == b.pid;
}

}  // namespace

// Linear search; throws std::out_of_range when no property carries kParentKey.
Property& DeviceNode::Parent() {
  for (auto& property : properties) {
    if (SameKey(property.key, kParentKey)) return property;
  }
  throw std::out_of_range("the node has no parent");
}

namespace {

// Compared by value only, never dereferenced; FakeGetClassDevs returns it for every set it opens.
const HDEVINFO kInfoSet = reinterpret_cast<HDEVINFO>(static_cast<std::uintptr_t>(0xDE70));

FakeHidMachine& M() {
  return *current;
}

// Recorded rather than thrown, so the call goes on and the test inspects faults afterwards.
void Fault(const std::string& text) {
  M().faults.push_back(text);
}

const Interface* InterfaceOfMember(const SP_DEVICE_INTERFACE_DATA* data) {
  if (data == nullptr || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    Fault("interface data of the wrong size");
    return nullptr;
  }
  // FakeEnumInterfaces stores member + 1, so 0 marks data it never filled; index is used only
  // after that check passes.
  const std::size_t index = data->Reserved - 1;
  if (data->Reserved == 0 || index >= M().interfaces.size()) {
    Fault("interface data the enumeration did not fill");
    return nullptr;
  }
  return &M().interfaces[index];
}

DeviceNode* NodeOf(HDEVINFO set, const SP_DEVINFO_DATA* node) {
  // A foreign or closed set is recorded, but the lookup still proceeds.
  if (set != kInfoSet || !M().setOpen) Fault("property call on a foreign or destroyed set");
  if (node == nullptr || node->cbSize != sizeof(SP_DEVINFO_DATA)) {
    Fault("device node data of the wrong size");
    return nullptr;
  }
  // DevInst is the value FakeInterfaceDetail wrote for the interface; an unknown one gives null,
  // which the callers turn into ERROR_NO_SUCH_DEVINST.
  const auto found = M().nodes.find(node->DevInst);
  return found == M().nodes.end() ? nullptr : &found->second;
}

const FakeHidMachine::OpenHandle* HandleOf(HANDLE handle) {
  const auto found = M().openHandles.find(handle);
  return found == M().openHandles.end() ? nullptr : &found->second;
}

const Interface* InterfaceOfParsed(PHIDP_PREPARSED_DATA data) {
  const auto found = M().parsedData.find(data);
  return found == M().parsedData.end() ? nullptr : &M().interfaces[found->second];
}

HDEVINFO WINAPI FakeGetClassDevs(const GUID* guid, PCWSTR enumerator, HWND window, DWORD flags) {
  M().classDevsFlags.push_back(flags);
  if (guid == nullptr || *guid != kHidClass) Fault("class devices of another class");
  if (enumerator != nullptr || window != nullptr)
    Fault("class devices with an enumerator or window");
  if (M().classDevsFail) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  // A second open set is recorded, yet it still gets the same sentinel and setsOpened counts it.
  if (M().setOpen) Fault("a second set while one is open");
  M().setOpen = true;
  ++M().setsOpened;
  return kInfoSet;
}

BOOL WINAPI FakeDestroyInfoList(HDEVINFO set) {
  if (set != kInfoSet || !M().setOpen) {
    Fault("destroying a set that is not open");
    return FALSE;
  }
  M().setOpen = false;
  ++M().setsDestroyed;
  return TRUE;
}

BOOL WINAPI FakeEnumInterfaces(HDEVINFO set, PSP_DEVINFO_DATA node, const GUID* guid, DWORD member,
                               PSP_DEVICE_INTERFACE_DATA data) {
  if (set != kInfoSet || !M().setOpen) Fault("enumerating a set that is not open");
  if (node != nullptr) Fault("enumeration confined to a device node");
  if (guid == nullptr || *guid != kHidClass) Fault("enumeration of another class");
  if (data == nullptr || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    Fault("interface data of the wrong size");
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // Past the last interface, or at enumerationFailsAt, enumeration stops with ERROR_NO_MORE_ITEMS;
  // with three interfaces and enumerationFailsAt 1, only member 0 is returned.
  if (member >= M().interfaces.size() || M().enumerationFailsAt == member) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->InterfaceClassGuid = kHidClass;
  data->Flags = SPINT_ACTIVE;
  data->Reserved = member + 1;
  return TRUE;
}

BOOL WINAPI FakeInterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size,
                                PDWORD required, PSP_DEVINFO_DATA node) {
  if (set != kInfoSet || !M().setOpen) Fault("detail of a set that is not open");
  const Interface* iface = InterfaceOfMember(data);
  if (iface == nullptr) return FALSE;
  // Logged before any check, so the sizing call with a null buffer also appears in detailCalls.
  DetailCall call{static_cast<std::size_t>(iface - M().interfaces.data()),
                  detail != nullptr,
                  size,
                  detail == nullptr ? 0 : detail->cbSize,
                  required != nullptr,
                  node != nullptr};
  M().detailCalls.push_back(call);
  const DWORD offset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
  // Path length in WCHARs, plus the terminator unless unterminated: a 10-character path needs
  // offset + 22 bytes, or offset + 20 when unterminated.
  const auto units = static_cast<DWORD>(iface->path.size() + (iface->unterminated ? 0 : 1));
  // requiredSize replaces this figure both in *required and in the size check below.
  const DWORD needed = iface->requiredSize.value_or(offset + units * sizeof(WCHAR));
  if (required != nullptr) *required = needed;
  // The sizing call: *required is already set, and the caller expects failure with
  // ERROR_INSUFFICIENT_BUFFER.
  if (detail == nullptr) {
    if (size != 0) Fault("detail size without a buffer");
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    Fault("detail structure of the wrong size");
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (node != nullptr && node->cbSize != sizeof(SP_DEVINFO_DATA)) {
    Fault("device node data of the wrong size");
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // detailFails only takes effect once a buffer is passed, after the sizing call has reported the
  // size.
  if (iface->detailFails || size < needed) {
    SetLastError(iface->detailFails ? ERROR_GEN_FAILURE : ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Never more than the buffer holds, whatever size the first call claimed.
  const std::size_t room = (size - offset) / sizeof(WCHAR);
  const std::size_t written = std::min<std::size_t>(units, room);
  // The copy carries a terminator, so the units count, which includes it, copies it too; when
  // unterminated, only the characters go.
  std::wstring path = iface->path;
  path.push_back(L'\0');
  std::memcpy(detail->DevicePath, path.data(), written * sizeof(WCHAR));
  // Writes the interface's DevInst, which NodeOf then uses for the property calls.
  if (node != nullptr) {
    node->ClassGuid = kHidClass;
    node->DevInst = iface->node;
    node->Reserved = 0;
  }
  return TRUE;
}

BOOL WINAPI FakePropertyKeys(HDEVINFO set, PSP_DEVINFO_DATA node, DEVPROPKEY* keys, DWORD capacity,
                             PDWORD required, DWORD flags) {
  DeviceNode* device = NodeOf(set, node);
  M().keysCalls.push_back(
      {node == nullptr ? 0 : node->DevInst, capacity, required != nullptr, flags});
  if (device == nullptr) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
  }
  // Set before either failure, so a caller can size its key array even from a failing call.
  if (required != nullptr) *required = static_cast<DWORD>(device->properties.size());
  if (device->keysFail) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  // Capacity counts keys, not bytes; with capacity 0 and no properties the call succeeds and
  // writes nothing.
  if (device->properties.size() > capacity) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  for (std::size_t i = 0; i < device->properties.size(); ++i) keys[i] = device->properties[i].key;
  return TRUE;
}

BOOL WINAPI FakeProperty(HDEVINFO set, PSP_DEVINFO_DATA node, const DEVPROPKEY* key,
                         DEVPROPTYPE* type, PBYTE buffer, DWORD size, PDWORD required,
                         DWORD flags) {
  DeviceNode* device = NodeOf(set, node);
  // *key is read for the log before the node is checked.
  M().propertyCalls.push_back(
      {node == nullptr ? 0 : node->DevInst, *key, size, required != nullptr, flags});
  if (device == nullptr) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
  }
  const auto found = std::find_if(device->properties.begin(), device->properties.end(),
                                  [&](const Property& p) { return SameKey(p.key, *key); });
  if (found == device->properties.end()) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  // The byte size of the raw value, set before the size check so a sizing call learns it.
  if (required != nullptr) *required = static_cast<DWORD>(found->value.size());
  // A missing type pointer is recorded, but the read continues; the type is written only when the
  // value fits.
  if (type == nullptr) Fault("property read without a type");
  if (found->value.size() > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (type != nullptr) *type = found->type;
  std::copy(found->value.begin(), found->value.end(), buffer);
  return TRUE;
}

void WINAPI FakeHidGuid(LPGUID guid) {
  *guid = kHidClass;
}

BOOLEAN WINAPI FakeAttributes(HANDLE handle, PHIDD_ATTRIBUTES attributes) {
  if (attributes->Size != sizeof(HIDD_ATTRIBUTES)) Fault("attributes of the wrong size");
  const auto* open = HandleOf(handle);
  if (open == nullptr) return FALSE;
  const Interface& iface = M().interfaces[open->interfaceIndex];
  if (iface.attributesFail) return FALSE;
  attributes->VendorID = iface.vendorId;
  attributes->ProductID = iface.productId;
  attributes->VersionNumber = 0x0100;
  return TRUE;
}

BOOLEAN WINAPI FakeGetParsedData(HANDLE handle, PHIDP_PREPARSED_DATA* data) {
  const auto* open = HandleOf(handle);
  if (open == nullptr || M().interfaces[open->interfaceIndex].parsedDataFails) return FALSE;
  // Tokens step by 0x10 from a counter shared with FakeCreateFile, so a parsed-data token never
  // equals a handle; on a fresh machine the first is 0x10010.
  M().nextToken += 0x10;
  *data = reinterpret_cast<PHIDP_PREPARSED_DATA>(M().nextToken);
  M().parsedData[*data] = open->interfaceIndex;
  ++M().parsedDataObtained;
  return TRUE;
}

BOOLEAN WINAPI FakeFreeParsedData(PHIDP_PREPARSED_DATA data) {
  // Only tokens still held can be freed; a second free of the same token is recorded.
  if (M().parsedData.erase(data) == 0) {
    Fault("freeing parsed data that is not held");
    return FALSE;
  }
  return TRUE;
}

USHORT FeatureValueCount(const Interface& iface) {
  // numberFeatureValueCaps lets a test report a count that differs from the values actually
  // listed.
  return iface.numberFeatureValueCaps.value_or(static_cast<USHORT>(iface.featureValues.size()));
}

NTSTATUS WINAPI FakeCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS caps) {
  const Interface* iface = InterfaceOfParsed(data);
  if (iface == nullptr) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  *caps = {};
  caps->Usage = iface->usage;
  caps->UsagePage = iface->usagePage;
  caps->FeatureReportByteLength = 66;
  caps->NumberFeatureValueCaps = FeatureValueCount(*iface);
  // The caps are filled even when capsStatus reports a failure.
  return iface->capsStatus;
}

NTSTATUS WINAPI FakeValueCaps(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                              USAGE usage, PHIDP_VALUE_CAPS caps, PUSHORT length,
                              PHIDP_PREPARSED_DATA data) {
  // *length is logged as the caller's capacity before anything else; nullArray marks a sizing
  // call.
  M().valueCapsCalls.push_back({type, usagePage, linkCollection, usage, *length, caps == nullptr});
  const Interface* iface = InterfaceOfParsed(data);
  if (iface == nullptr) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  // Only this status returns before writing; any other failure status still fills entries and the
  // count.
  if (iface->valueCapsStatus == HIDP_STATUS_INVALID_PREPARSED_DATA) return iface->valueCapsStatus;
  // At most capacity entries: with two feature values and *length 1, one entry is written, *length
  // becomes 2, and the result is HIDP_STATUS_BUFFER_TOO_SMALL.
  const std::size_t filled = std::min<std::size_t>(*length, iface->featureValues.size());
  for (std::size_t i = 0; i < filled; ++i) {
    HIDP_VALUE_CAPS entry{};
    entry.UsagePage = iface->featureValues[i].usagePage;
    entry.ReportID = iface->featureValues[i].reportId;
    entry.IsRange = FALSE;
    entry.NotRange.Usage = iface->featureValues[i].usage;
    entry.ReportCount = 1;
    entry.BitSize = 8;
    caps[i] = entry;
  }
  const bool tooSmall = *length < iface->featureValues.size();
  *length = iface->returnedValueCount.value_or(static_cast<USHORT>(iface->featureValues.size()));
  if (iface->valueCapsStatus != HIDP_STATUS_SUCCESS) return iface->valueCapsStatus;
  return tooSmall ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}

ReportCall LogReport(ReportKind kind, HANDLE handle, PVOID buffer, ULONG length) {
  ReportCall call{kind, {}, 0, length, {}};
  const auto* open = HandleOf(handle);
  if (open != nullptr) {
    call.path = M().interfaces[open->interfaceIndex].path;
    call.access = open->access;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  // The bytes as the caller handed them, taken before a get fills the buffer, so a get logs its
  // request.
  if (bytes != nullptr) call.bytes.assign(bytes, bytes + length);
  M().reports.push_back(call);
  return call;
}

const Interface* ReportInterface(HANDLE handle) {
  const auto* open = HandleOf(handle);
  if (open == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &M().interfaces[open->interfaceIndex];
}

BOOLEAN WINAPI FakeSetFeature(HANDLE handle, PVOID buffer, ULONG length) {
  LogReport(ReportKind::setFeature, handle, buffer, length);
  const Interface* iface = ReportInterface(handle);
  return iface != nullptr && !iface->setFeatureFails;
}

BOOLEAN WINAPI FakeGetFeature(HANDLE handle, PVOID buffer, ULONG length) {
  LogReport(ReportKind::getFeature, handle, buffer, length);
  const Interface* iface = ReportInterface(handle);
  if (iface == nullptr) return FALSE;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  if (iface->getFeatureFails) {
    // A transfer that broke off midway leaves part of the buffer written.
    std::fill(bytes, bytes + length / 2, std::uint8_t{0xEE});
    return FALSE;
  }
  // Answers only when the buffer's first byte, the report id asked for, matches the answer's first
  // byte; an empty answer always fails.
  if (iface->featureAnswer.empty() || iface->featureAnswer[0] != bytes[0]) return FALSE;
  // Copies min(length, answer size): a 66-byte buffer gets the 9 answer bytes and keeps the rest
  // as the caller left it.
  std::copy_n(iface->featureAnswer.begin(),
              std::min<std::size_t>(length, iface->featureAnswer.size()), bytes);
  return TRUE;
}

BOOLEAN WINAPI FakeSetOutput(HANDLE handle, PVOID buffer, ULONG length) {
  LogReport(ReportKind::setOutput, handle, buffer, length);
  const Interface* iface = ReportInterface(handle);
  return iface != nullptr && !iface->setOutputFails;
}

HANDLE WINAPI FakeCreateFile(LPCWSTR path, DWORD access, DWORD share,
                             LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                             HANDLE templateFile) {
  OpenCall call{path,
                access,
                share,
                security != nullptr,
                disposition,
                flags,
                templateFile != nullptr,
                INVALID_HANDLE_VALUE};
  // Exact, case-sensitive match on the path; the first interface with that path is used.
  const auto found = std::find_if(M().interfaces.begin(), M().interfaces.end(),
                                  [&](const Interface& i) { return i.path == path; });
  // reportOpensFail spares opens with access 0, so an attribute-only open still succeeds.
  if (found == M().interfaces.end() || found->openFails ||
      (found->reportOpensFail && access != 0)) {
    // An unknown path gives ERROR_FILE_NOT_FOUND and a refusing known one ERROR_ACCESS_DENIED;
    // both are logged with INVALID_HANDLE_VALUE as result.
    SetLastError(found == M().interfaces.end() ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  } else {
    M().nextToken += 0x10;
    call.result = reinterpret_cast<HANDLE>(M().nextToken);
    M().openHandles[call.result] = {static_cast<std::size_t>(found - M().interfaces.begin()),
                                    access};
  }
  M().opens.push_back(call);
  return call.result;
}

BOOL WINAPI FakeCloseHandle(HANDLE handle) {
  // Logged even for handles the machine does not know.
  M().closes.push_back(handle);
  if (M().openHandles.erase(handle) == 0) {
    Fault("closing a handle that is not open");
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

CONFIGRET WINAPI FakeGetParent(PDEVINST parent, DEVINST child, ULONG flags) {
  ++M().parentCalls;
  if (parent == nullptr || flags != 0) {
    Fault("configuration manager parent call with bad arguments");
    return CR_INVALID_POINTER;
  }
  DWORD found = 0;
  // HID device nodes are searched before USB nodes, so a DevInst present in both resolves as the
  // HID node.
  if (const auto node = M().nodes.find(child); node != M().nodes.end()) {
    found = node->second.parent;
  } else if (const auto usb = M().usbNodes.find(child); usb != M().usbNodes.end()) {
    found = usb->second.parent;
  }
  // Parent 0 means none, which ends the walk at the USB device AddInterface creates.
  if (found == 0) return CR_NO_SUCH_DEVNODE;
  *parent = found;
  return CR_SUCCESS;
}

// As the system does: the id and its terminator when it fits, CR_BUFFER_SMALL when not
// even the id does.
CONFIGRET WINAPI FakeGetDeviceId(DEVINST node, PWCHAR buffer, ULONG length, ULONG flags) {
  ++M().deviceIdCalls;
  if (buffer == nullptr || flags != 0) {
    Fault("configuration manager id call with bad arguments");
    return CR_INVALID_POINTER;
  }
  const auto usb = M().usbNodes.find(node);
  // Only USB nodes have an id here; a HID node's id gives CR_NO_SUCH_DEVNODE.
  if (usb == M().usbNodes.end()) return CR_NO_SUCH_DEVNODE;
  const std::wstring& id = usb->second.instanceId;
  if (id.size() > length) return CR_BUFFER_SMALL;
  std::copy(id.begin(), id.end(), buffer);
  // An id of exactly length units is copied without a terminator and still succeeds; with a length
  // one unit shorter the call gives CR_BUFFER_SMALL.
  if (id.size() < length) buffer[id.size()] = L'\0';
  return CR_SUCCESS;
}

win32::DeviceApi FakeApi() {
  // The entries are positional, so their order follows the members of win32::DeviceApi.
  return {FakeGetClassDevs, FakeDestroyInfoList, FakeEnumInterfaces, FakeInterfaceDetail,
          FakePropertyKeys, FakeProperty,        FakeGetParent,      FakeGetDeviceId,
          FakeHidGuid,      FakeAttributes,      FakeGetParsedData,  FakeFreeParsedData,
          FakeCaps,         FakeValueCaps,       FakeSetFeature,     FakeGetFeature,
          FakeSetOutput,    FakeCreateFile,      FakeCloseHandle};
}

}  // namespace

std::vector<std::uint8_t> TextValue(const std::wstring& text) {
  std::vector<std::uint8_t> bytes;
  for (const wchar_t unit : text) {
    // Little-endian UTF-16 of the low 16 bits of each unit: AB gives 41 00 42 00 00 00.
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

FakeHidMachine::FakeHidMachine() {
  // Each construction points current at the new machine; destroying any machine clears it.
  current = this;
  win32::SetDeviceApi(FakeApi());
}

FakeHidMachine::~FakeHidMachine() {
  win32::SetDeviceApi(win32::SystemDeviceApi());
  current = nullptr;
}

DWORD FakeHidMachine::UsbNodeOf(const std::wstring& instanceId, DWORD parent) {
  // An existing id is returned as it is, and the parent argument is then ignored.
  for (const auto& [devInst, node] : usbNodes) {
    if (node.instanceId == instanceId) return devInst;
  }
  const auto devInst = static_cast<DWORD>(0x8000 + usbNodes.size());
  usbNodes[devInst] = {instanceId, parent};
  return devInst;
}

std::vector<std::string> FakeHidMachine::Leaks() const {
  std::vector<std::string> leaks;
  for (const auto& [handle, open] : openHandles) {
    leaks.push_back("handle on interface " + std::to_string(open.interfaceIndex));
  }
  for (const auto& [data, index] : parsedData) {
    leaks.push_back("parsed data of interface " + std::to_string(index));
  }
  // An open set counts as one leak, besides each handle and parsed-data token.
  if (setOpen) leaks.push_back("device information set");
  return leaks;
}

std::vector<OpenCall> FakeHidMachine::OpensOf(const std::wstring& path) const {
  std::vector<OpenCall> found;
  // Exact path match over every open, including failed ones.
  std::copy_if(opens.begin(), opens.end(), std::back_inserter(found),
               [&](const OpenCall& call) { return call.path == path; });
  return found;
}

std::vector<ReportCall> FakeHidMachine::ReportsOf(const std::wstring& path) const {
  std::vector<ReportCall> found;
  // Calls on handles the machine never gave carry an empty path, so they never match an interface
  // path.
  std::copy_if(reports.begin(), reports.end(), std::back_inserter(found),
               [&](const ReportCall& call) { return call.path == path; });
  return found;
}

FakeHidMachine* Current() {
  return current;
}

}  // namespace fake
