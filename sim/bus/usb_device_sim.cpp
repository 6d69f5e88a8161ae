// Whole USB devices on the simulated bus: plugging one plugs all its interfaces at once.
#include <memory>

#include "sim/bus/described_interfaces.h"
#include "sim/bus/hid_bus.h"
#include "sim/bus/usb_device.h"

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
