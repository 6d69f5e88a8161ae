// The SetupAPI, configuration manager, HID and file calls of the hid backend, as one table of
// function pointers with the system's own signatures. The backend calls only through it, so that a
// test program can put devices of its own behind the real enumeration and report code.
#pragma once

#include <windows.h>

#include <cfgmgr32.h>
#include <devpropdef.h>
#include <setupapi.h>

// The HID headers declare C functions without a linkage block of their own.
extern "C" {
#include <hidsdi.h>
}

namespace win32 {

struct DeviceApi {
  decltype(&::SetupDiGetClassDevsW) SetupDiGetClassDevsW;
  decltype(&::SetupDiDestroyDeviceInfoList) SetupDiDestroyDeviceInfoList;
  decltype(&::SetupDiEnumDeviceInterfaces) SetupDiEnumDeviceInterfaces;
  decltype(&::SetupDiGetDeviceInterfaceDetailW) SetupDiGetDeviceInterfaceDetailW;
  decltype(&::SetupDiGetDevicePropertyKeys) SetupDiGetDevicePropertyKeys;
  decltype(&::SetupDiGetDevicePropertyW) SetupDiGetDevicePropertyW;
  decltype(&::CM_Get_Parent) CM_Get_Parent;
  decltype(&::CM_Get_Device_IDW) CM_Get_Device_IDW;
  decltype(&::HidD_GetHidGuid) HidD_GetHidGuid;
  decltype(&::HidD_GetAttributes) HidD_GetAttributes;
  decltype(&::HidD_GetPreparsedData) HidD_GetPreparsedData;
  decltype(&::HidD_FreePreparsedData) HidD_FreePreparsedData;
  decltype(&::HidP_GetCaps) HidP_GetCaps;
  decltype(&::HidP_GetSpecificValueCaps) HidP_GetSpecificValueCaps;
  decltype(&::HidD_SetFeature) HidD_SetFeature;
  decltype(&::HidD_GetFeature) HidD_GetFeature;
  decltype(&::HidD_SetOutputReport) HidD_SetOutputReport;
  decltype(&::CreateFileW) CreateFileW;
  decltype(&::CloseHandle) CloseHandle;
};

// The functions the program links against.
DeviceApi SystemDeviceApi();

// The table in use: the system's functions until a test replaces it. Swapped only
// while no device call runs on any thread.
const DeviceApi& DeviceCalls();
namespace detail {
// The table itself, which only the test controls (win32/testing) replace.
DeviceApi& DeviceApiInUse();
}  // namespace detail

}  // namespace win32
