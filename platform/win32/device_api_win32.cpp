/*
 * Keeps one process-wide table of device call pointers, filled with the system's functions on
 * first use. DeviceCalls hands it out read-only to the backend, and detail::DeviceApiInUse hands
 * out the same object writable, so a replacement made there is seen by every later call.
 */
#include "platform/win32/device_api_win32.h"

namespace win32 {

namespace {

DeviceApi& TableInUse() {
  // A function-local static is initialised once, on the first call, even when several threads make
  // that call.
  static DeviceApi table = SystemDeviceApi();
  return table;
}

}  // namespace

DeviceApi SystemDeviceApi() {
  // The braces fill DeviceApi's fields by position, so this order must match the declaration
  // order.
  return {
      ::SetupDiGetClassDevsW,
      ::SetupDiDestroyDeviceInfoList,
      ::SetupDiEnumDeviceInterfaces,
      ::SetupDiGetDeviceInterfaceDetailW,
      ::SetupDiGetDevicePropertyKeys,
      ::SetupDiGetDevicePropertyW,
      ::CM_Get_Parent,
      ::CM_Get_Device_IDW,
      ::HidD_GetHidGuid,
      ::HidD_GetAttributes,
      ::HidD_GetPreparsedData,
      ::HidD_FreePreparsedData,
      ::HidP_GetCaps,
      ::HidP_GetSpecificValueCaps,
      ::HidD_SetFeature,
      ::HidD_GetFeature,
      ::HidD_SetOutputReport,
      ::CreateFileW,
      ::CloseHandle,
  };
}

const DeviceApi& DeviceCalls() {
  return TableInUse();
}

namespace detail {
DeviceApi& DeviceApiInUse() {
  return TableInUse();
}
}  // namespace detail

}  // namespace win32
