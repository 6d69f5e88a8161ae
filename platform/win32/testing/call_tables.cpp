/*
 * Each setter copies the fake over the table in use, so every later call through that table
 * reaches the fake.
 */
#include "platform/win32/testing/call_tables.h"

namespace win32 {

void SetDeviceApi(const DeviceApi& api) {
  detail::DeviceApiInUse() = api;
}

void SetSystemApi(const SystemApi& api) {
  detail::SystemApiInUse() = api;
}

void SetWindowApi(const WindowApi& api) {
  detail::WindowApiInUse() = api;
}

}  // namespace win32
