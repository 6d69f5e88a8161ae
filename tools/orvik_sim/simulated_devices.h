// The simulated devices of one run, built as the command line describes them: the USB devices with
// their interface models, plugging and unplugging with the broadcasts a real device causes, and
// what each device ended up holding.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/bus/usb_device.h"
#include "sim/devices/boot_mode_device.h"
#include "sim/devices/ota_device.h"
#include "sim/devices/output_report_device.h"
#include "sim/devices/restarting_receiver.h"
#include "tools/orvik_sim/device_setup.h"

namespace orvik_sim {

struct SimulatedDevice {
  DeviceSetup setup;
  sim::UsbDevice usb;                     // as plugged in
  std::optional<sim::UsbDevice> bootUsb;  // variant B after its restart
  std::shared_ptr<sim::OtaDevice> ota;
  std::shared_ptr<sim::OutputReportDevice> output;
  std::shared_ptr<sim::BootModeDevice> boot;
};

// Called after each data report an OTA interface took, under the bus lock: it may only
// schedule (sim::Schedule), never call the bus.
using DataReportHook = std::function<void()>;

// The place gives the device its instance ids and paths.
SimulatedDevice BuildDevice(const DeviceSetup& setup, const sim::UsbPlace& place,
                            sim::DeviceBroadcast broadcast, DataReportHook onDataReport);

// Plugs the device in normal mode; with a broadcast, announces it.
void PlugDevice(const SimulatedDevice& device, const sim::DeviceBroadcast& broadcast);
// Unplugs whichever of its modes is present and announces its removal; false when
// neither is plugged in.
bool UnplugDevice(const SimulatedDevice& device, const sim::DeviceBroadcast& broadcast);

struct DeviceOutcome {
  bool holdsAll = false;
  bool upgradeStarted = false;  // it received a first command
  std::string text;             // one line for the user
};

DeviceOutcome DescribeOutcome(const SimulatedDevice& device);

// The images the device should end with, in order of sending; empty when it takes none.
std::vector<std::uint16_t> ExpectedImages(const DeviceSetup& setup);

}  // namespace orvik_sim
