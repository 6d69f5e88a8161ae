// Scan cost as the bus grows: a Normal scan of 1 to 90 supported devices among 50
// interfaces of other products, on the virtual clock so that the identity pauses cost
// nothing: CPU time per interface present, and at each size the cost of each further
// supported interface, which stays the same if the growth is linear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>

#include "discovery/device_scan.h"
#include "discovery/device_table.h"
#include "sim/bus/hid_bus.h"
#include "sim/bus/usb_device.h"
#include "sim/clock/virtual_clock.h"
#include "sim/devices/device_layouts.h"
#include "state/upgrade_state.h"
#include "transcript/transcript.h"

namespace bench {
namespace {

constexpr std::size_t kForeignInterfaces = 50;
constexpr int kForeignPorts = 200;

// Interfaces of another maker's receivers, plugged in first; returns how many.
std::size_t PlugForeignInterfaces() {
  std::size_t plugged = 0;
  for (int port = kForeignPorts; plugged < kForeignInterfaces; ++port) {
    auto device = sim::MakeOtherDevice(sim::OwnHub(port), 0x046D, 0xC52B);
    device.interfaces.resize(std::min(device.interfaces.size(), kForeignInterfaces - plugged));
    plugged += device.interfaces.size();
    sim::PlugUsbDevice(device);
  }
  return plugged;
}

// Mice and receivers by turns; returns their interfaces.
std::size_t PlugSupportedDevices(int count) {
  std::size_t interfaces = 0;
  for (int port = 1; port <= count; ++port) {
    const auto device =
        port % 2 != 0 ? sim::MakeMouse(sim::OwnHub(port)) : sim::MakeReceiver(sim::OwnHub(port));
    interfaces += device.interfaces.size();
    sim::PlugUsbDevice(device);
  }
  return interfaces;
}

void ScanCost(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  sim::ResetBus();
  sim::UseVirtualClock();
  transcript::EnableTranscript(false);
  UpgradeState = UpgradeStateRecord{};
  DeviceTable = DeviceTableRecord{};
  const std::size_t foreign = PlugForeignInterfaces();
  const std::size_t interfaces = foreign + PlugSupportedDevices(devices);
  for (auto _ : state) ScanDevices(ScanMode::Normal);
  if (DeviceTable.deviceCount != std::min<std::size_t>(devices, kDeviceSlots)) {
    state.SkipWithError("the scan did not record the devices present");
  }
  state.counters["interfaces"] = static_cast<double>(interfaces);
  state.counters["foreign_interfaces"] = static_cast<double>(foreign);
  state.counters["cpu_per_interface"] = benchmark::Counter(
      static_cast<double>(interfaces),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  sim::ResetBus();
  DeviceTable = DeviceTableRecord{};
}

BENCHMARK(ScanCost)->Arg(1)->Arg(10)->Arg(30)->Arg(90)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bench
