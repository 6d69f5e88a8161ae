// The devices the Win32 tests plug into a FakeHidMachine: a composite mouse and
// receivers, each a set of HID interfaces on device nodes whose parent is one USB device.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fake_hid_machine.h"

namespace fake {

inline constexpr USHORT kVendorId = 0x093A;
inline constexpr USHORT kMouseProductId = 0x622C;
inline constexpr USHORT kReceiverProductId = 0x522C;
inline constexpr USHORT kBootModeProductId = 0x9999;

using IdentityAnswer = std::array<std::uint8_t, 9>;
IdentityAnswer MouseAnswer(std::uint8_t model, std::uint8_t sensorByte);
IdentityAnswer ReceiverAnswer(std::uint8_t receiverClass, std::uint8_t subCode);

// Indexes into FakeHidMachine::interfaces of one plugged device; -1 where it has none.
struct Plugged {
  std::wstring groupId;
  int pointer = -1;  // the ordinary mouse collection
  int ota = -1;
  int identity = -1;
  int output = -1;
};

// A mouse of four interfaces in this order: its pointer collection, the OTA collection
// (feature value for report 3) and the identity collection (report 9) of its vendor
// interface, and the output interface. instance is the USB parent's, as 7&2A3B4C5D.
Plugged PlugCompositeMouse(FakeHidMachine& machine, const std::wstring& instance,
                           const IdentityAnswer& answer);

// A receiver in its running firmware (product id 0x522C, pages of a Normal scan) or in
// boot mode (0x9999, OTA and output on page 0xFF01): OTA, identity and output interfaces.
Plugged PlugReceiver(FakeHidMachine& machine, const std::wstring& instance, bool bootMode,
                     const IdentityAnswer& answer);

// A keyboard of another vendor, which every scan passes over.
void PlugForeignKeyboard(FakeHidMachine& machine);

// Adds an interface on a device node of its own whose parent is the USB interface
// USB\VID_093A&PID_<product>&MI_<usbInterface>\<instance>&0&<usbInterface>, a child of the
// USB device UsbDeviceId(product, instance).
int AddInterface(FakeHidMachine& machine, Interface iface, const std::wstring& instance,
                 const std::wstring& usbInterface);

// The composite USB device whose interfaces carry the prefix instance (7&2A3B4C5D):
// USB\VID_093A&PID_<product>\5&2A3B4C5D&0&1.
std::wstring UsbDeviceId(USHORT productId, const std::wstring& instance);

// The text of the node's parent property, as AddInterface makes it.
std::wstring ParentId(USHORT productId, const std::wstring& instance,
                      const std::wstring& usbInterface);

}  // namespace fake
