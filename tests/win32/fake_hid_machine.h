// A machine of fake HID interfaces behind the SetupAPI, HID and file calls of the real
// Win32 backend. While a FakeHidMachine lives, the backend's call table points at its
// functions; they answer from the interfaces and device nodes the test describes, check
// the structures the backend hands over, and log what the system would have received.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/device_api_win32.h"

namespace fake {

// Property keys as a device node carries them.
extern const DEVPROPKEY kDeviceDescKey;
extern const DEVPROPKEY kHardwareIdsKey;
extern const DEVPROPKEY kCompatibleIdsKey;
extern const DEVPROPKEY kBusReportedDeviceDescKey;
extern const DEVPROPKEY kParentKey;

struct Property {
  DEVPROPKEY key{};
  std::vector<std::uint8_t> value;  // raw bytes, as the system returns them
  DEVPROPTYPE type = DEVPROP_TYPE_STRING;
};

// The UTF-16 bytes of a text and its terminator.
std::vector<std::uint8_t> TextValue(const std::wstring& text);

struct DeviceNode {
  std::vector<Property> properties;
  bool keysFail = false;  // the key call fails though the keys would fit
  DWORD parent = 0;       // its parent in FakeHidMachine::usbNodes; 0: none

  // The property under kParentKey; the node must have one.
  Property& Parent();
};

// A node of the device tree above the HID nodes: a USB device, or one interface of a
// composite one.
struct UsbNode {
  std::wstring instanceId;
  DWORD parent = 0;  // 0: none the configuration manager shows
};

struct FeatureValue {
  USHORT usagePage = 0;
  USHORT usage = 0;
  UCHAR reportId = 0;
};

struct Interface {
  std::wstring path;
  DWORD node = 0;  // the DevInst of its device node in FakeHidMachine::nodes

  // The interface detail.
  std::optional<DWORD> requiredSize;  // instead of the size the path needs
  bool detailFails = false;           // the second detail call fails
  bool unterminated = false;          // the path fills the buffer, no terminator written

  bool openFails = false;
  bool reportOpensFail = false;  // only opens for reading or writing fail
  bool attributesFail = false;
  USHORT vendorId = 0;
  USHORT productId = 0;

  bool parsedDataFails = false;
  USHORT usagePage = 0;  // of the top-level collection
  USHORT usage = 0;
  NTSTATUS capsStatus = HIDP_STATUS_SUCCESS;
  std::optional<USHORT> numberFeatureValueCaps;  // instead of featureValues.size()
  std::vector<FeatureValue> featureValues;
  NTSTATUS valueCapsStatus = HIDP_STATUS_SUCCESS;
  std::optional<USHORT> returnedValueCount;  // written back instead of the true count

  // Reports.
  bool setFeatureFails = false;
  bool getFeatureFails = false;  // fails after scribbling over the buffer
  bool setOutputFails = false;
  // The feature report the device gives back (report id first); empty gives none.
  std::vector<std::uint8_t> featureAnswer;
};

struct OpenCall {
  std::wstring path;
  DWORD access = 0;
  DWORD share = 0;
  bool security = false;  // security attributes were passed
  DWORD disposition = 0;
  DWORD flags = 0;
  bool templateFile = false;
  HANDLE result = INVALID_HANDLE_VALUE;
};

enum class ReportKind { setFeature, getFeature, setOutput };

struct ReportCall {
  ReportKind kind = ReportKind::setFeature;
  std::wstring path;  // of the handle; empty for a handle the machine never gave
  DWORD access = 0;   // the handle's
  ULONG length = 0;
  std::vector<std::uint8_t> bytes;  // the buffer as the call found it
};

struct ValueCapsCall {
  HIDP_REPORT_TYPE type = HidP_Input;
  USAGE usagePage = 0;
  USHORT linkCollection = 0;
  USAGE usage = 0;
  USHORT capacity = 0;
  bool nullArray = false;
};

struct DetailCall {
  std::size_t member = 0;
  bool withBuffer = false;
  DWORD bufferSize = 0;
  DWORD detailCbSize = 0;
  bool requiredOut = false;
  bool nodeOut = false;
};

struct KeysCall {
  DWORD node = 0;
  DWORD capacity = 0;
  bool requiredOut = false;
  DWORD flags = 0;
};

struct PropertyCall {
  DWORD node = 0;
  DEVPROPKEY key{};
  DWORD size = 0;
  bool requiredOut = false;
  DWORD flags = 0;
};

class FakeHidMachine {
 public:
  FakeHidMachine();
  ~FakeHidMachine();
  FakeHidMachine(const FakeHidMachine&) = delete;
  FakeHidMachine& operator=(const FakeHidMachine&) = delete;

  // What the machine holds; tests fill these before the code under test runs.
  std::vector<Interface> interfaces;
  std::map<DWORD, DeviceNode> nodes;
  std::map<DWORD, UsbNode> usbNodes;
  bool classDevsFail = false;
  std::optional<std::size_t> enumerationFailsAt;  // member index whose enumeration fails

  // What the backend did.
  std::vector<OpenCall> opens;
  std::vector<HANDLE> closes;
  std::vector<ReportCall> reports;
  std::vector<ValueCapsCall> valueCapsCalls;
  std::size_t parentCalls = 0;
  std::size_t deviceIdCalls = 0;
  std::vector<DetailCall> detailCalls;
  std::vector<KeysCall> keysCalls;
  std::vector<PropertyCall> propertyCalls;
  std::vector<DWORD> classDevsFlags;
  std::size_t setsOpened = 0;
  std::size_t setsDestroyed = 0;
  std::size_t parsedDataObtained = 0;
  // Misuse the system would punish: wrong structure sizes, foreign handles, double frees.
  std::vector<std::string> faults;

  // The USB node of this instance id, added below parent when there is none yet.
  DWORD UsbNodeOf(const std::wstring& instanceId, DWORD parent);

  // What is still open: handles, parsed data, device information sets.
  std::vector<std::string> Leaks() const;
  std::vector<OpenCall> OpensOf(const std::wstring& path) const;
  std::vector<ReportCall> ReportsOf(const std::wstring& path) const;

  // Used by the fake functions.
  struct OpenHandle {
    std::size_t interfaceIndex = 0;
    DWORD access = 0;
  };
  std::map<HANDLE, OpenHandle> openHandles;
  std::map<PHIDP_PREPARSED_DATA, std::size_t> parsedData;
  std::uintptr_t nextToken = 0x10000;
  bool setOpen = false;
};

// The machine in use, or null.
FakeHidMachine* Current();

// The interface class the fake enumeration reports HID interfaces under.
extern const GUID kHidClass;

}  // namespace fake
