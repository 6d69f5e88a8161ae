/*
 * Builds the simulated HID interface descriptions of several USB products, with instance ids,
 * interface paths and properties shaped as Windows names them. Each public maker lists its
 * collections and passes them to SingleInterfaceDevice, where every collection's parent is the USB
 * device node, or to CompositeDevice, where the parent is the node of its USB interface. Both
 * derive ids from the place through DeviceUnique and Hash and build each description with
 * MakeInterface. They then link collections that share a parent with AddSiblings and stamp the USB
 * device's instance id on every description.
 */
#include "sim/devices/device_layouts.h"

#include <cwctype>
#include <string>
#include <utility>

#include "sim/devices/boot_mode_device.h"
#include "sim/devices/identity_device.h"
#include "sim/devices/ota_device.h"

namespace sim {
namespace {

// Every layout except MakeOtherDevice uses this vendor id, and CompositeDevice always does.
constexpr std::uint16_t kVendor = 0x093A;
constexpr std::uint16_t kMouseProduct = 0x622C;
constexpr std::uint16_t kReceiverProduct = 0x522C;
constexpr std::uint16_t kBootModeProduct = 0x9999;

// Product strings as many of these devices report them: each names USB.
constexpr std::wstring_view kMouseProductString = L"USB Gaming Mouse";
constexpr std::wstring_view kReceiverProductString = L"2.4G USB Receiver";
constexpr std::wstring_view kBootModeProductString = L"USB Receiver Boot";

constexpr std::wstring_view kHidInterfaceClass = L"{4d1e55b2-f16f-11cf-88cb-001111000030}";
constexpr std::wstring_view kHidDeviceClass = L"{745a17a0-74d3-11d0-b6fe-00a0c90f57da}";
// The same class GUID as the device manager stores it, in memory order.
const std::vector<std::uint8_t> kHidDeviceClassBytes = {
    0xa0, 0x17, 0x5a, 0x74, 0xd3, 0x74, 0xd0, 0x11, 0xb6, 0xfe, 0x00, 0xa0, 0xc9, 0x0f, 0x57, 0xda};

// Writes value as exactly `digits` uppercase hex digits, filling from the right and dropping
// higher digits, so Hex(0x093A, 4) is "093A" and Hex(0x12345, 4) is "2345".
std::wstring Hex(std::uint32_t value, int digits) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring out(static_cast<std::size_t>(digits), L'0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) {
    out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  }
  return out;
}

// Stands in for the hashes Windows makes of a parent's id.
std::uint32_t Scramble(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Folds each wide character into a 32-bit state by xor and then multiply, then mixes the result
// with Scramble, so equal text always gives the same value.
std::uint32_t Hash(std::wstring_view text) {
  std::uint32_t h = 0x811C9DC5U;
  for (const wchar_t c : text) h = (h ^ static_cast<std::uint32_t>(c)) * 0x01000193U;
  return Scramble(h);
}

// The prefix Windows gives the devices of one hub.
std::wstring HubPrefix(int hub) {
  // Depends only on the hub number, so every device on one hub gets the same "5&" followed by
  // eight hex digits.
  return L"5&" + Hex(Scramble(0x1F2E3D4CU ^ (static_cast<std::uint32_t>(hub) * 0x9E3779B1U)), 8);
}

// The unique part of a whole device's instance id: its serial number, or without one
// its hub's prefix and its port.
std::wstring DeviceUnique(const UsbPlace& place) {
  if (!place.serial.empty()) return place.serial;
  // Hub 2, port 3 with no serial gives HubPrefix(2) followed by "&0&3"; a serial is used as it
  // stands.
  return HubPrefix(place.hub) + L"&0&" + std::to_wstring(place.port);
}

std::wstring IdsPart(std::uint16_t vendorId, std::uint16_t productId) {
  return L"VID_" + Hex(vendorId, 4) + L"&PID_" + Hex(productId, 4);
}

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// \\?\hid#vid_093a&pid_622c&mi_01&col02#8&1a2b3c4d&0&0001#{4d1e55b2-...}
std::wstring InterfacePath(const std::wstring& hidInstanceId) {
  // "HID\VID_093A&PID_622C&MI_01&COL02\8&...&0&0001" is lowercased, and a '#' and the interface
  // class GUID are appended.
  std::wstring path = L"\\\\?\\" + Lower(hidInstanceId) + L"#" + std::wstring(kHidInterfaceClass);
  // Starting at 4 keeps the four-character "\\?\" prefix intact; every later backslash, those of
  // the instance id, becomes '#'.
  for (std::size_t i = 4; i < path.size(); ++i) {
    if (path[i] == L'\\') path[i] = L'#';
  }
  return path;
}

// "&MI_01&COL02" as a hardware id spells it: "&MI_01&Col02".
std::wstring HardwareIdFunction(std::wstring function) {
  // Only the first "&COL" is rewritten; functions without one, such as "&MI_00" or an empty one,
  // pass through unchanged.
  const auto col = function.find(L"&COL");
  if (col != std::wstring::npos) function.replace(col, 4, L"&Col");
  return function;
}

// Field order matters, because Pointer, Keyboard, Ota, Identity, Output and MakeMouse fill it by
// position.
struct Collection {
  std::wstring function;  // "&MI_01&COL02", "&COL03" or empty
  InterfaceRole role = InterfaceRole::other;
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 0;
  std::vector<hid::ValueCaps> featureValues;
  std::wstring description;
  std::shared_ptr<HidInterfaceModel> model;
};

HidInterfaceDescription MakeInterface(std::uint16_t vendorId, std::uint16_t productId,
                                      std::wstring_view productString,
                                      const std::wstring& parentInstanceId,
                                      const std::wstring& hidUnique, Collection collection,
                                      int driverIndex) {
  // The path and the InstanceId property come from hidInstanceId; the hardware ids reuse the ids
  // with the function respelled by HardwareIdFunction.
  const std::wstring ids = IdsPart(vendorId, productId);
  const std::wstring hidInstanceId = L"HID\\" + ids + collection.function + L"\\" + hidUnique;
  const std::wstring hwFunction = HardwareIdFunction(collection.function);
  // The Driver property is the device class GUID, a backslash and driverIndex as four hex digits,
  // so collections given the same index get the same driver key.
  HidInterfaceDescription description;
  description.path = InterfacePath(hidInstanceId);
  description.role = collection.role;
  description.vendorId = vendorId;
  description.productId = productId;
  description.usagePage = collection.usagePage;
  description.usage = collection.usage;
  description.featureValues = std::move(collection.featureValues);
  description.model = std::move(collection.model);
  using namespace property_keys;
  // In the order a HID child's node lists them: the product string the device reports
  // comes before the parent and, like it, may name USB.
  description.properties = {
      {kDeviceDesc, TextValue(collection.description)},
      {kHardwareIds,
       MultiTextValue(
           {L"HID\\" + ids + L"&REV_0100" + hwFunction, L"HID\\" + ids + hwFunction,
            L"HID_DEVICE_UP:" + Hex(collection.usagePage, 4) + L"_U:" + Hex(collection.usage, 4),
            L"HID_DEVICE"})},
      {kCompatibleIds, MultiTextValue({L"HID_DEVICE_SYSTEM_VENDOR", L"HID_DEVICE"})},
      {kBusReportedDeviceDesc, TextValue(productString)},
      {kClass, TextValue(L"HIDClass")},
      {kClassGuid, kHidDeviceClassBytes},
      {kDriver, TextValue(std::wstring(kHidDeviceClass) + L"\\" +
                          Hex(static_cast<std::uint32_t>(driverIndex), 4))},
      {kManufacturer, TextValue(L"(Standard system devices)")},
      {kEnumeratorName, TextValue(L"HID")},
      {kInstanceId, TextValue(hidInstanceId)},
      {kParent, TextValue(parentInstanceId)},
  };
  return description;
}

std::shared_ptr<HidInterfaceModel> OrDefault(std::shared_ptr<HidInterfaceModel> model,
                                             std::shared_ptr<HidInterfaceModel> fallback) {
  // Returns model when it is non-null and the fallback otherwise; callers build the fallback
  // object either way, and it is discarded when unused.
  return model ? std::move(model) : std::move(fallback);
}

std::shared_ptr<HidInterfaceModel> Silent() {
  return std::make_shared<HidInterfaceModel>();
}

Collection Pointer(std::wstring function) {
  return {std::move(function),
          InterfaceRole::other,
          0x0001,
          0x0002,
          {},
          L"HID-compliant mouse",
          Silent()};
}

Collection Keyboard(std::wstring function) {
  return {std::move(function),
          InterfaceRole::other,
          0x0001,
          0x0006,
          {},
          L"HID Keyboard Device",
          Silent()};
}

// The OTA collection declares one feature value built from the given page and usage 1, the same
// pair as its own usage page and usage.
Collection Ota(std::wstring function, std::uint16_t page, std::shared_ptr<HidInterfaceModel> m) {
  return {std::move(function),
          InterfaceRole::ota,
          page,
          0x0001,
          {{page, 0x0001}},
          L"HID-compliant vendor-defined device",
          std::move(m)};
}

Collection Identity(std::wstring function, std::shared_ptr<HidInterfaceModel> model) {
  return {std::move(function),
          InterfaceRole::identity,
          0xFF05,
          0x0004,
          {{0xFF05, 0x0004}},
          L"HID-compliant vendor-defined device",
          std::move(model)};
}

// On the boot-mode receiver the output and OTA collections share page 0xFF01 and usage 1; only the
// role and the empty feature value list tell them apart.
Collection Output(std::wstring function, std::uint16_t page,
                  std::shared_ptr<HidInterfaceModel> model) {
  return {std::move(function),
          InterfaceRole::output,
          page,
          0x0001,
          {},
          L"HID-compliant vendor-defined device",
          std::move(model)};
}

const DeviceProperty* Find(const HidInterfaceDescription& description,
                           const hid::PropertyKey& key) {
  for (const auto& property : description.properties) {
    if (property.key == key) return &property;
  }
  return nullptr;
}

// Each node lists the other collections of its USB interface, the children of its parent.
void AddSiblings(UsbDevice& device) {
  using namespace property_keys;
  for (auto& description : device.interfaces) {
    // Every description made by MakeInterface carries Parent and InstanceId properties, so these
    // lookups are not null.
    const std::wstring parent = TextOfValue(Find(description, kParent)->value);
    std::vector<std::wstring> siblings;
    for (const auto& other : device.interfaces) {
      if (&other == &description || TextOfValue(Find(other, kParent)->value) != parent) continue;
      siblings.push_back(TextOfValue(Find(other, kInstanceId)->value));
    }
    // A collection alone under its parent, such as the mouse's interface 0 pointer, gets no
    // Siblings property at all.
    if (!siblings.empty()) description.properties.push_back({kSiblings, MultiTextValue(siblings)});
  }
}

// A device of one USB interface: every collection hangs off the USB device node.
UsbDevice SingleInterfaceDevice(const UsbPlace& place, std::uint16_t vendorId,
                                std::uint16_t productId, std::wstring_view productString,
                                std::vector<Collection> collections) {
  UsbDevice device;
  device.instanceId = L"USB\\" + IdsPart(vendorId, productId) + L"\\" + DeviceUnique(place);
  // Hashing the device instance id gives the HID children a "6&" prefix that changes with the
  // place or serial. Each child appends its index as four hex digits, e.g. "&0&0002" for the
  // third.
  const std::wstring hidUnique = L"6&" + Hex(Hash(device.instanceId), 8) + L"&0&";
  // For driver indexes, hub 1, port 1, collection 2 gives 256 + 16 + 2 = 274, written "0112".
  const int driverBase = place.hub * 256 + place.port * 16;
  int index = 0;
  for (auto& collection : collections) {
    device.interfaces.push_back(MakeInterface(vendorId, productId, productString, device.instanceId,
                                              hidUnique + Hex(static_cast<std::uint32_t>(index), 4),
                                              std::move(collection), driverBase + index));
    ++index;
  }
  AddSiblings(device);
  for (auto& description : device.interfaces) description.usbDeviceInstanceId = device.instanceId;
  return device;
}

// A device of several USB interfaces: each collection hangs off the node of its USB
// interface, whose instance id carries the prefix Windows made for the device.
UsbDevice CompositeDevice(const UsbPlace& place, std::uint16_t productId,
                          std::wstring_view productString,
                          std::vector<std::pair<int, Collection>> collections) {
  UsbDevice device;
  const std::wstring ids = IdsPart(kVendor, productId);
  device.instanceId = L"USB\\" + ids + L"\\" + DeviceUnique(place);
  // This one hash seeds both the "7&" prefix of the USB interface nodes and, through Scramble(seed
  // + 1 + mi), the "8&" prefix of each interface's HID children.
  const std::uint32_t seed = Hash(device.instanceId);
  const std::wstring usbUnique = L"7&" + Hex(seed, 8) + L"&0&";

  int collectionIndex = 0;
  int previousInterface = -1;
  std::uint32_t number = 0;
  for (auto& [usbInterface, collection] : collections) {
    const auto mi = static_cast<std::uint32_t>(usbInterface);
    // For interface 1 the parent is "USB\VID_093A&PID_...&MI_01\7&<hash>&0&0001", shared by all of
    // that interface's collections.
    const std::wstring parent =
        L"USB\\" + ids + L"&MI_0" + std::to_wstring(mi) + L"\\" + usbUnique + Hex(mi, 4);
    // Each USB interface numbers its collections from 0.
    number = usbInterface == previousInterface ? number + 1 : 0;
    // The restart only compares with the previous entry, so the collections of one interface must
    // be listed together. For MakeMouse, interfaces 0,1,1,1,1 get numbers 0,0,1,2,3.
    previousInterface = usbInterface;
    const std::wstring hidUnique =
        L"8&" + Hex(Scramble(seed + 1 + mi), 8) + L"&0&" + Hex(number, 4);
    // Unlike the HID numbering, the driver index counts collections across the whole device, so
    // the mouse's five collections take indexes 0 to 4.
    device.interfaces.push_back(MakeInterface(kVendor, productId, productString, parent, hidUnique,
                                              std::move(collection),
                                              place.hub * 256 + place.port * 16 + collectionIndex));
    ++collectionIndex;
  }
  AddSiblings(device);
  for (auto& description : device.interfaces) description.usbDeviceInstanceId = device.instanceId;
  return device;
}

}  // namespace

UsbPlace OwnHub(int hub) {
  return {.hub = hub};
}

UsbDevice MakeMouse(const UsbPlace& place, DeviceModels models) {
  std::vector<std::pair<int, Collection>> collections;
  collections.emplace_back(0, Pointer(L"&MI_00"));
  collections.emplace_back(1, Collection{L"&MI_01&COL01",
                                         InterfaceRole::other,
                                         0x000C,
                                         0x0001,
                                         {},
                                         L"HID-compliant consumer control device",
                                         Silent()});
  collections.emplace_back(
      1, Ota(L"&MI_01&COL02", 0xFF00, OrDefault(models.ota, std::make_shared<OtaDevice>())));
  // The mouse's identity default is an IdentityDevice built from default options; the receivers
  // instead set a receiver answer of class 1.
  collections.emplace_back(
      1, Identity(L"&MI_01&COL03", OrDefault(models.identity, std::make_shared<IdentityDevice>())));
  collections.emplace_back(1, Output(L"&MI_01&COL04", 0xFF05, OrDefault(models.output, Silent())));
  return CompositeDevice(place, kMouseProduct, kMouseProductString, std::move(collections));
}

UsbDevice MakeCompositeReceiver(const UsbPlace& place, DeviceModels models) {
  std::vector<std::pair<int, Collection>> collections;
  // Pointer and keyboard both sit on interface 0, so they are numbered 0 and 1 under one parent
  // and list each other as siblings.
  collections.emplace_back(0, Pointer(L"&MI_00&COL01"));
  collections.emplace_back(0, Keyboard(L"&MI_00&COL02"));
  collections.emplace_back(
      1, Ota(L"&MI_01&COL01", 0xFF00, OrDefault(models.ota, std::make_shared<OtaDevice>())));
  collections.emplace_back(
      1, Identity(L"&MI_01&COL02",
                  OrDefault(models.identity, std::make_shared<IdentityDevice>(IdentityDeviceOptions{
                                                 .answer = ReceiverIdentityAnswer(1, 0x00)}))));
  collections.emplace_back(1, Output(L"&MI_01&COL03", 0xFF05, OrDefault(models.output, Silent())));
  // Same product id and string as MakeReceiver, but laid out by CompositeDevice, so its parents
  // are interface nodes carrying the "7&" prefix.
  return CompositeDevice(place, kReceiverProduct, kReceiverProductString, std::move(collections));
}

UsbDevice MakeReceiver(const UsbPlace& place, DeviceModels models) {
  std::vector<Collection> collections;
  collections.push_back(Pointer(L"&COL01"));
  collections.push_back(Keyboard(L"&COL02"));
  collections.push_back(
      Ota(L"&COL03", 0xFF00, OrDefault(models.ota, std::make_shared<OtaDevice>())));
  collections.push_back(Identity(
      L"&COL04", OrDefault(models.identity, std::make_shared<IdentityDevice>(IdentityDeviceOptions{
                                                .answer = ReceiverIdentityAnswer(1, 0x00)}))));
  collections.push_back(Output(L"&COL05", 0xFF05, OrDefault(models.output, Silent())));
  return SingleInterfaceDevice(place, kVendor, kReceiverProduct, kReceiverProductString,
                               std::move(collections));
}

UsbDevice MakeBootModeReceiver(const UsbPlace& place, DeviceModels models) {
  std::vector<Collection> collections;
  // The default OTA model here is a BootModeDevice, and the OTA page is 0xFF01 rather than the
  // 0xFF00 of the other layouts.
  collections.push_back(
      Ota(L"&COL01", 0xFF01, OrDefault(models.ota, std::make_shared<BootModeDevice>())));
  collections.push_back(Output(L"&COL02", 0xFF01, OrDefault(models.output, Silent())));
  // There is no default identity: without models.identity the boot-mode device has only two
  // collections.
  if (models.identity) collections.push_back(Identity(L"&COL03", models.identity));
  return SingleInterfaceDevice(place, kVendor, kBootModeProduct, kBootModeProductString,
                               std::move(collections));
}

UsbDevice MakeOtherDevice(const UsbPlace& place, std::uint16_t vendorId, std::uint16_t productId) {
  std::vector<Collection> collections;
  collections.push_back(Pointer(L"&COL01"));
  collections.push_back(Ota(L"&COL02", 0xFF00, Silent()));
  collections.push_back(Identity(L"&COL03", Silent()));
  collections.push_back(Output(L"&COL04", 0xFF05, Silent()));
  // Every collection gets a fresh Silent model, so no DeviceModels are taken. The product string
  // is the receiver's whatever ids are given.
  return SingleInterfaceDevice(place, vendorId, productId, kReceiverProductString,
                               std::move(collections));
}

}  // namespace sim
