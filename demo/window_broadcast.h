// Device-interface broadcasts of the simulated devices, delivered to the main window as
// the system delivers those of real ones.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

// Sends WM_DEVICECHANGE with the event (arrival or removal) and a device-interface
// broadcast carrying the name to the window of the published main dialog; nothing
// while there is none.
void SendToMainWindow(std::uint32_t event, const std::wstring& name);

}  // namespace demo
