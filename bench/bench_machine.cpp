/*
 * Wraps a simulated copy of the program for one benchmark run: a click is pumped through to the
 * worker's result, and plugging or unplugging a device is followed by the broadcast the window
 * would get.
 */
#include "bench/bench_machine.h"

#include <chrono>

#include "platform/headless/dialog_driver.h"
#include "platform/headless/dialog_headless.h"
#include "sim/bus/hid_bus.h"
#include "sim/machine/os_sim.h"
#include "update/ota_messages.h"

namespace bench {
namespace {

// A guard against a hung worker, not a measure: the longest run, on the real clock,
// takes a few seconds.
constexpr auto kResultGuard = std::chrono::seconds(60);

}  // namespace

BenchMachine::BenchMachine(Clock clock)
    : program_(orvik_sim::ClockChoice{.real = clock == Clock::real}, false) {}

bool BenchMachine::ClickAndFinish(int button) {
  headless::ClickButton(Window(), button);
  // The result message ends the pump; joining the workers before draining the queue lets their
  // last posts be handled.
  const bool ended = headless::PumpUntilMessage(Window(), WM_OTA_RESULT, kResultGuard);
  sim::JoinWorkers();
  headless::PumpUntilIdle();
  return ended;
}

void BenchMachine::Arrive(const sim::UsbDevice& device) {
  sim::PlugUsbDevice(device);
  program_.Broadcast(sim::kDeviceArrival, sim::UsbInterfaceName(device));
}

void BenchMachine::Leave(const sim::UsbDevice& device) {
  sim::UnplugUsbDevice(device);
  program_.Broadcast(sim::kDeviceRemoveComplete, sim::UsbInterfaceName(device));
}

sim::RestartingReceiver BenchMachine::MakeReceiverModel3(int port) {
  // Each restart event the receiver raises goes straight to this window as a broadcast.
  return sim::MakeRestartingReceiver(
      sim::OwnHub(port), {.leaveAfterMs = 0, .returnAfterMs = 0},
      [this](std::uint32_t event, const std::wstring& name) { program_.Broadcast(event, name); });
}

}  // namespace bench
