// A hidden top-level window of a console program's own, on a thread of its own: Windows
// asks windows, not console programs, before a logoff or shutdown, and tells windows of
// USB device interfaces coming and going and of the machine going to sleep.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace win32 {

// A device interface came or went: the broadcast's event (DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE) and its DEV_BROADCAST_DEVICEINTERFACE_W bytes. On the
// window's thread.
using DeviceChangeHandler =
    std::function<void(std::uint32_t event, std::span<const std::uint8_t> broadcast)>;

// Starts the window once; later calls return whether it runs. False when the system
// refused the window or its thread.
bool StartSessionWindow(DeviceChangeHandler onDeviceChange = {});

// While held, the window refuses the session's end and gives Windows the reason to show;
// a forced logoff or shutdown still ends the process. False without the window.
bool HoldSessionEnd(std::wstring_view reason);
void ReleaseSessionEnd();

}  // namespace win32
