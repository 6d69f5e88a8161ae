// The devices a gamer's machine shows, interface by interface, with instance ids and
// interface paths as Windows makes them. A whole device is named by its serial number,
// or without one by its hub's prefix and its port; each USB interface of a composite
// device by a prefix Windows made for that device and the interface number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/bus/usb_device.h"

namespace sim {

// Where a device is plugged in, and the serial number it reports.
struct UsbPlace {
  int hub = 1;  // devices with the same number share one hub and so its prefix
  int port = 1;
  std::wstring serial;  // empty: the device has none
};

// Port 1 of a hub that no other device shares unless it names the same number.
UsbPlace OwnHub(int hub);

struct DeviceModels {
  // Null picks the layout's default for the interface (see each layout).
  std::shared_ptr<HidInterfaceModel> ota;
  std::shared_ptr<HidInterfaceModel> identity;
  std::shared_ptr<HidInterfaceModel> output;
};

// A mouse by cable, product 0x622C, composite: interface 0 is the pointer; interface 1
// carries a consumer-control collection, the OTA collection (feature value usage 1 on
// page 0xFF00), the identity collection (feature value usage 4 on page 0xFF05) and the
// output collection (usage 1 on page 0xFF05, no feature values).
// Defaults: an OtaDevice, an IdentityDevice answering model 2 with sensor byte 0xF0, and
// an output interface that takes no report.
UsbDevice MakeMouse(const UsbPlace& place, DeviceModels models = {});

// A 1K or 8K receiver, product 0x522C, one USB interface with pointer, keyboard, OTA,
// identity and output collections laid out as on the mouse.
// Defaults: an OtaDevice, an IdentityDevice answering class 1, an output interface that
// takes no report.
UsbDevice MakeReceiver(const UsbPlace& place, DeviceModels models = {});

// A receiver that is a composite USB device, as many wireless receivers are: interface 0
// carries pointer and keyboard collections, interface 1 the OTA, identity and output
// collections laid out as on MakeReceiver. Its grouping id is the prefix Windows made for
// its interfaces, which its boot mode, a device of one interface, never shows.
UsbDevice MakeCompositeReceiver(const UsbPlace& place, DeviceModels models = {});

// An 8K receiver restarted into its boot mode, product 0x9999: an OTA collection with a
// feature value usage 1 on page 0xFF01 and an output collection usage 1 on page 0xFF01;
// an identity collection only when models.identity is given. Back on the receiver's
// place, it has the receiver's instance id's unique part, unless its serial differs.
// Defaults: a BootModeDevice, an output interface that takes no report.
UsbDevice MakeBootModeReceiver(const UsbPlace& place, DeviceModels models = {});

// Another product: the same collections as a receiver (OTA, identity and output ones
// included) under the given ids, none of whose interfaces takes a report.
UsbDevice MakeOtherDevice(const UsbPlace& place, std::uint16_t vendorId, std::uint16_t productId);

}  // namespace sim
