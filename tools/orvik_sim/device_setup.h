// One simulated device as the command line describes it: a kind and its keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/bus/hid_bus.h"
#include "sim/devices/boot_mode_device.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/ota_device.h"
#include "sim/devices/output_report_device.h"

namespace orvik_sim {

enum class DeviceKind { mouse, receiver1K, receiver8KA, receiver8KB };

struct DeviceSetup {
  DeviceKind kind = DeviceKind::mouse;
  bool plugged = true;
  // Mouse identity: the model code and the sensor index (sent as byte 0xF0 + index).
  std::uint8_t model = 2;
  std::uint8_t sensor = 0;
  sim::OtaDeviceOptions ota;
  sim::InterfaceFaults otaInterface;
  bool identityRefuses = false;
  bool identityUnreadable = false;
  sim::OutputReportDeviceOptions output;  // variant A
  // Variant B: its boot mode and the restart into it.
  sim::BootModeDeviceOptions boot;
  bool comesBack = true;
  int arrivals = 1;
  std::uint32_t leaveAfterMs = 100;
  std::uint32_t returnAfterMs = 1500;
  // Where it is plugged in: a hub shared with the devices that name the same number
  // (none: a hub of its own) and a port on it (none: the next one in the order given).
  std::optional<int> hub;
  std::optional<int> port;
  std::wstring serial;           // empty: no serial number
  bool bootKeepsSerial = true;   // variant B: its boot mode reports the same serial
  bool composite = false;        // a receiver of several USB interfaces
  std::uint32_t hidDelayMs = 0;  // variant B: from its boot mode's arrival to its HID interfaces
  // Hot-plug at the run's data report with this number (counted from 1 over all devices).
  std::optional<int> unplugAtReport;
  std::optional<int> plugAtReport;
};

std::string_view KindName(DeviceKind kind);

// A whole decimal number from low to high and nothing else; nullopt otherwise.
std::optional<long long> Number(std::string_view text, long long low, long long high);

// "KIND[:key=value,...]"; the error text names what is wrong.
std::variant<DeviceSetup, std::string> ParseDeviceSetup(std::string_view text);

// The place of each device, in order; or the error text when two share one port.
std::variant<std::vector<sim::UsbPlace>, std::string> PlaceDevices(
    const std::vector<DeviceSetup>& setups);

// The keys with their meaning, for the usage text.
std::string_view DeviceKeysHelp();

}  // namespace orvik_sim
