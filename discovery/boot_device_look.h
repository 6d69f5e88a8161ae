// What enumeration alone shows of the devices present: no identity query, no handle
// kept, nothing written to any device. While a receiver restarts into boot mode, the
// program watches for it this way, so that no other device hears from it meanwhile.
#pragma once

#include <string>
#include <vector>

// A receiver in boot mode (vendor 0x093A, product 0x9999) with its OTA collection: the
// collection's path and the place of its USB device.
struct BootDeviceSighting {
  std::wstring otaPath;
  std::wstring usbPlace;
  friend bool operator==(const BootDeviceSighting&, const BootDeviceSighting&) = default;
};

// In enumeration order.
std::vector<BootDeviceSighting> LookForBootDevices();

// Where the USB device that shows the interface at the path is plugged in, as the device
// manager names it: its serial number, or without one its hub's prefix and its port. A
// composite device's place, unlike its grouping id, is the one its boot mode shows.
// Empty when the interface is gone or hangs off no USB device.
std::wstring UsbPlaceOf(const std::wstring& interfacePath);
