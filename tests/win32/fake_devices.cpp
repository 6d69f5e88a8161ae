/*
 * Builds the fake devices the Win32 tests plug into a FakeHidMachine. One instance text is turned
 * into three linked forms: the HID path that CreateFile must match, the USB interface id stored as
 * each node's parent property, and the USB device id above it. Each Plug function makes one
 * Interface per top-level collection, fills in its path, feature values and identity answer, and
 * passes it to AddInterface, which builds the node chain and returns the interface's index.
 */
#include "fake_devices.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace fake {

namespace {

// Four upper-case hex digits, zero-padded; the buffer of 8 holds them and the terminator, so
// 0x622C gives 622C.
std::wstring Hex4(USHORT value) {
  wchar_t text[8];
  std::swprintf(text, 8, L"%04X", static_cast<unsigned>(value));
  return text;
}

std::wstring Lower(std::wstring text) {
  for (auto& unit : text) unit = static_cast<wchar_t>(std::towlower(unit));
  return text;
}

// Traced with product 0x622C, instance 7&2A3B4C5D, interface 01, collection 2:
// \\?\hid#vid_093a&pid_622c&mi_01&col02#8&2a3b4c5d&0&0002#{...}; collection 0 drops the col part
// and ends in &0&0000.
std::wstring InterfacePath(USHORT productId, const std::wstring& instance,
                           const std::wstring& usbInterface, int collection) {
  std::wstring path = L"\\\\?\\hid#vid_093a&pid_" + Lower(Hex4(productId)) + L"&mi_" + usbInterface;
  if (collection > 0) path += L"&col0" + std::to_wstring(collection);
  // Keeps only the text after the first &; with no & at all, find gives npos, npos + 1 wraps to 0,
  // and the whole instance is used.
  return path + L"#8&" + Lower(instance.substr(instance.find(L'&') + 1)) + L"&0&000" +
         std::to_wstring(collection) + L"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

Interface Collection(USHORT productId, USHORT page, USHORT usage,
                     std::vector<FeatureValue> values = {}) {
  Interface iface;
  iface.vendorId = kVendorId;
  iface.productId = productId;
  iface.usagePage = page;
  iface.usage = usage;
  iface.featureValues = std::move(values);
  return iface;
}

std::vector<std::uint8_t> AnswerBytes(const IdentityAnswer& answer) {
  return {answer.begin(), answer.end()};
}

}  // namespace

// The first byte equals report id 9 of the identity collections, which FakeGetFeature demands of
// the caller's buffer before it copies this answer back.
IdentityAnswer MouseAnswer(std::uint8_t model, std::uint8_t sensorByte) {
  return {0x09, 0x8F, 0x01, model, 0x00, sensorByte, 0x00, 0x00, 0x00};
}

IdentityAnswer ReceiverAnswer(std::uint8_t receiverClass, std::uint8_t subCode) {
  return {0x09, 0x8F, 0x01, 0x00, receiverClass, subCode, 0x00, 0x00, 0x00};
}

std::wstring ParentId(USHORT productId, const std::wstring& instance,
                      const std::wstring& usbInterface) {
  return L"USB\\VID_093A&PID_" + Hex4(productId) + L"&MI_" + usbInterface + L"\\" + instance +
         L"&0&00" + usbInterface;
}

std::wstring UsbDeviceId(USHORT productId, const std::wstring& instance) {
  // substr(2) drops a one-character prefix and its &: for the mouse, 7&2A3B4C5D gives
  // USB\VID_093A&PID_622C\5&2A3B4C5D&0&1.
  return L"USB\\VID_093A&PID_" + Hex4(productId) + L"\\5&" + instance.substr(2) + L"&0&1";
}

int AddInterface(FakeHidMachine& machine, Interface iface, const std::wstring& instance,
                 const std::wstring& usbInterface) {
  const auto node = static_cast<DWORD>(0x100 + machine.nodes.size());
  const std::wstring parentId = ParentId(iface.productId, instance, usbInterface);
  // Found, or created with parent 0, so a configuration manager walk ends at the USB device.
  const DWORD usbDevice = machine.UsbNodeOf(UsbDeviceId(iface.productId, instance), 0);
  const std::wstring hardwareId = L"HID\\VID_" + Hex4(iface.vendorId) + L"&PID_" +
                                  Hex4(iface.productId) + L"&MI_" + usbInterface;
  auto hardwareIds = TextValue(hardwareId);
  // TextValue already ended the id with one terminator; two more zero bytes add the empty string
  // that closes a string list.
  hardwareIds.push_back(0);  // the list's closing empty text
  hardwareIds.push_back(0);
  auto compatibleIds = TextValue(L"HID_DEVICE");
  compatibleIds.push_back(0);
  compatibleIds.push_back(0);
  // As a HID child lists them: the product string the device reports, which names USB,
  // comes before the parent.
  machine.nodes[node] = DeviceNode{{
      {kDeviceDescKey, TextValue(L"HID-compliant vendor-defined device")},
      {kHardwareIdsKey, hardwareIds, DEVPROP_TYPE_STRING_LIST},
      {kCompatibleIdsKey, compatibleIds, DEVPROP_TYPE_STRING_LIST},
      {kBusReportedDeviceDescKey, TextValue(L"2.4G USB Receiver")},
      {kParentKey, TextValue(parentId)},
  }};
  // The HID node's parent is the USB interface node, a child of usbDevice; a later interface on
  // the same instance and USB interface reuses that node.
  machine.nodes[node].parent = machine.UsbNodeOf(parentId, usbDevice);
  iface.node = node;
  machine.interfaces.push_back(std::move(iface));
  return static_cast<int>(machine.interfaces.size() - 1);
}

Plugged PlugCompositeMouse(FakeHidMachine& machine, const std::wstring& instance,
                           const IdentityAnswer& answer) {
  Plugged mouse;
  mouse.groupId = instance;
  auto pointer = Collection(kMouseProductId, 0x0001, 0x0002);
  pointer.path = InterfacePath(kMouseProductId, instance, L"00", 0);
  mouse.pointer = AddInterface(machine, pointer, instance, L"00");

  // Collections 1 and 2 both sit on USB interface 01, so they share one parent node.
  auto ota = Collection(kMouseProductId, 0xFF00, 0x0001, {{0xFF00, 0x0001, 3}});
  ota.path = InterfacePath(kMouseProductId, instance, L"01", 1);
  mouse.ota = AddInterface(machine, ota, instance, L"01");

  auto identity = Collection(kMouseProductId, 0xFF05, 0x0004, {{0xFF05, 0x0004, 9}});
  identity.path = InterfacePath(kMouseProductId, instance, L"01", 2);
  identity.featureAnswer = AnswerBytes(answer);
  mouse.identity = AddInterface(machine, identity, instance, L"01");

  auto output = Collection(kMouseProductId, 0xFF05, 0x0001);
  output.path = InterfacePath(kMouseProductId, instance, L"02", 0);
  mouse.output = AddInterface(machine, output, instance, L"02");
  return mouse;
}

Plugged PlugReceiver(FakeHidMachine& machine, const std::wstring& instance, bool bootMode,
                     const IdentityAnswer& answer) {
  // Boot mode changes the product id, and with it every path and id. It also moves OTA and output
  // to page 0xFF01 and gives OTA report id 4 instead of 3.
  const USHORT product = bootMode ? kBootModeProductId : kReceiverProductId;
  const USHORT page = bootMode ? 0xFF01 : 0xFF00;
  Plugged receiver;
  receiver.groupId = instance;
  auto ota = Collection(product, page, 0x0001, {{page, 0x0001, bootMode ? UCHAR{4} : UCHAR{3}}});
  ota.path = InterfacePath(product, instance, L"00", 1);
  receiver.ota = AddInterface(machine, ota, instance, L"00");

  auto identity = Collection(product, 0xFF05, 0x0004, {{0xFF05, 0x0004, 9}});
  identity.path = InterfacePath(product, instance, L"00", 2);
  identity.featureAnswer = AnswerBytes(answer);
  receiver.identity = AddInterface(machine, identity, instance, L"00");

  auto output = Collection(product, bootMode ? 0xFF01 : 0xFF05, 0x0001);
  output.path = InterfacePath(product, instance, L"01", 0);
  receiver.output = AddInterface(machine, output, instance, L"01");
  return receiver;
}

void PlugForeignKeyboard(FakeHidMachine& machine) {
  Interface keyboard;
  keyboard.vendorId = 0x1D6B;
  keyboard.productId = 0x622C;
  keyboard.usagePage = 0x0001;
  keyboard.usage = 0x0006;
  keyboard.path =
      L"\\\\?\\hid#vid_1d6b&pid_622c#7&11223344&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  // The path is fixed rather than built; the parent id still comes from ParentId with this product
  // id.
  AddInterface(machine, keyboard, L"6&55667788", L"00");
}

}  // namespace fake
