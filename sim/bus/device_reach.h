// Whether the program may take a device of the simulated bus for real hardware.
#pragma once

#include <string>

namespace sim {

// A test turns these on to see what the program does on a machine with real devices:
// every device, or the one interface at path. A fresh machine has none.
void PretendDevicesAreReal(bool real);
void PretendDeviceIsReal(const std::wstring& path);

}  // namespace sim
