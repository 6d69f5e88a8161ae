/*
 * Keeps the process's one table of device calls: SetupAPI, configuration manager, HID and file
 * handles. DeviceCalls hands out the copy made from SystemDeviceApi on first use. SetDeviceApi
 * overwrites that copy in place, so a fake set before use serves every later call.
 */
#include "platform/win32/win32_device_api.h"

namespace win32 {

namespace {

DeviceApi& Table() {
  static DeviceApi table = SystemDeviceApi();
  return table;
}

}  // namespace

DeviceApi SystemDeviceApi() {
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
  return Table();
}

// Overwrites the shared object rather than a pointer to it, so references got earlier from
// DeviceCalls see the new entries.
void SetDeviceApi(const DeviceApi& api) {
  Table() = api;
}

}  // namespace win32
