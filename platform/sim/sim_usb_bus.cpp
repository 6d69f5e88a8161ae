// Whole USB devices on the simulated bus: plugging one plugs all its interfaces at once.
#include <memory>

#include "device_models/usb_device.h"
#include "platform/sim/described_interfaces.h"
#include "platform/sim/hid_bus.h"

namespace sim {

void PlugUsbDevice(const UsbDevice& device) {
  for (const auto& description : device.interfaces) {
    PlugDescribedInterface(std::make_shared<const HidInterfaceDescription>(description));
  }
}

void UnplugUsbDevice(const UsbDevice& device) {
  for (const auto& description : device.interfaces) UnplugInterface(description.path);
}

}  // namespace sim
