// The second image of an 8K receiver of model 3, on the worker after the main image's
// reset: the receiver restarts into its boot mode, comes back under product id 0x9999,
// and takes image 278 over feature report 4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint32_t kBootSwitchSettleMs = 300;
// How often the stage looks for the restarted receiver while it waits.
inline constexpr std::uint32_t kBootDevicePollMs = 100;
// A restarted receiver is back within seconds, its HID interfaces too unless Windows
// installs their drivers first; past this, counted from the switch, the wait ends as a
// failure.
inline constexpr std::uint32_t kBootDeviceWaitLimitMs = 60000;

// The OTA paths of the boot devices present, by enumeration alone: listed before the
// receiver's reset, so that the switch can follow the reset's answer at once. None of
// them is the receiver about to restart.
std::vector<std::wstring> ListBootDevicesBeforeTheReset();

// Posts the worker's final messages; the worker ends after it returns.
void RunBootModeStage(const std::vector<std::wstring>& bootDevicesBefore);
