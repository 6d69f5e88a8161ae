// The simulated USB devices on the kernel's uhid instead of the simulated bus: linked in
// its place, PlugUsbDevice and UnplugUsbDevice make and destroy HID devices that the
// kernel's HID core, hidraw and uevents treat as any other. Each USB interface of a
// device is a HID device of its own, with a report descriptor made from its collections
// and a location in HID_PHYS that all of the device's interfaces share; the device
// models answer the kernel's report requests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/bus/usb_device.h"

namespace vm {

// The report descriptor of one USB interface's collections: each OTA value a feature
// report (id 3 on page 0xFF00, id 4 on page 0xFF01), the identity value feature report 9,
// the output collection output report 8, the others input reports.
std::vector<std::uint8_t> ReportDescriptorOf(
    const std::vector<const sim::HidInterfaceDescription*>& collections);

// The location that HID_PHYS gives the device, before "/input<N>".
std::string LocationOf(const sim::UsbDevice& device);

// Destroys every device still plugged in.
void UnplugAllUhidDevices();

}  // namespace vm
