// Test controls of the Win32 backend: the tables of system calls replaced by fakes.
// Swapped only while no call of the table runs on any thread.
#pragma once

#include "platform/win32/device_api_win32.h"
#include "platform/win32/system_api_win32.h"
#include "platform/win32/window_api_win32.h"

namespace win32 {

void SetDeviceApi(const DeviceApi& api);
void SetSystemApi(const SystemApi& api);
void SetWindowApi(const WindowApi& api);

}  // namespace win32
