// The backend's call table: the system's functions by default, swapped for fakes and back.
#include "platform/win32/device_api_win32.h"

#include <gtest/gtest.h>

#include "fake_hid_machine.h"
#include "platform/hid.h"
#include "platform/hid_enum.h"

namespace {

TEST(DeviceApi, StartsAsTheSystemFunctionsAndReturnsToThemAfterTheFakes) {
  const auto system = win32::SystemDeviceApi();
  EXPECT_EQ(win32::DeviceCalls().CreateFileW, system.CreateFileW);
  EXPECT_EQ(win32::DeviceCalls().HidP_GetSpecificValueCaps, system.HidP_GetSpecificValueCaps);
  {
    fake::FakeHidMachine machine;
    EXPECT_NE(win32::DeviceCalls().CreateFileW, system.CreateFileW);
    EXPECT_NE(win32::DeviceCalls().SetupDiGetClassDevsW, system.SetupDiGetClassDevsW);
  }
  EXPECT_EQ(win32::DeviceCalls().CreateFileW, system.CreateFileW);
  EXPECT_EQ(win32::DeviceCalls().SetupDiGetClassDevsW, system.SetupDiGetClassDevsW);
}

TEST(DeviceApi, TheSystemTableReachesTheSystem) {
  // No such device: the system's own open fails and the backend says so.
  EXPECT_EQ(hid::Open(L"\\\\?\\hid#vid_093a&pid_622c#0&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                      hid::Access::read),
            hid::kInvalidHandle);
  // The system's set of present HID interfaces, made and destroyed.
  hid::InterfaceSet set = hid::OpenPresentInterfaces();
  EXPECT_NE(set, hid::kInvalidInterfaceSet);
  hid::CloseInterfaceSet(set);
  EXPECT_EQ(set, hid::kInvalidInterfaceSet);
}

}  // namespace
