// An 8K receiver of model 3 as it behaves around its second image: on CMD_FW_BOOT_SWITCH
// it restarts, its 0x522C interfaces leave and its boot-mode (0x9999) interfaces arrive,
// each change announced by the broadcast a real USB device causes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_broadcast.h"
#include "sim/bus/usb_device.h"
#include "sim/devices/boot_mode_device.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/ota_device.h"

namespace sim {

using ui::kDeviceArrival;
using ui::kDeviceRemoveComplete;

// Delivers one WM_DEVICECHANGE broadcast of a USB device interface.
using DeviceBroadcast = std::function<void(std::uint32_t event, const std::wstring& name)>;

struct RestartOptions {
  std::uint32_t leaveAfterMs = 100;    // from the boot switch
  std::uint32_t returnAfterMs = 1500;  // from the boot switch
  bool comesBack = true;
  int arrivalBroadcasts = 1;  // a device may be announced more than once
  // From the boot device's arrival broadcast to its HID interfaces: Windows announces
  // the USB device first and adds its HID collections once their drivers are in place.
  std::uint32_t hidDelayMs = 0;
  // Whether the boot mode reports the receiver's serial number; without one it is named
  // by its hub and port.
  bool bootKeepsSerial = true;
  // A receiver of several USB interfaces (MakeCompositeReceiver); its boot mode has one.
  bool composite = false;
  OtaDeviceOptions ota;  // its onBootSwitch is the restart
  BootModeDeviceOptions boot;
};

struct RestartingReceiver {
  UsbDevice receiver;
  UsbDevice bootDevice;
  std::shared_ptr<OtaDevice> ota;
  std::shared_ptr<BootModeDevice> boot;
};

// Not plugged in yet: PlugUsbDevice(result.receiver) does that. The boot device comes
// back on the receiver's place.
RestartingReceiver MakeRestartingReceiver(const UsbPlace& place, RestartOptions options,
                                          DeviceBroadcast broadcast);

// The USB device interface name that broadcasts carry for the device.
std::wstring UsbInterfaceName(const UsbDevice& device);
using ui::DeviceInterfaceBroadcast;

}  // namespace sim
