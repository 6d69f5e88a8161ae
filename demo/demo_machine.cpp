#include "demo/demo_machine.h"

#include <utility>

#include "sim/clock/virtual_clock.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"

namespace demo {
namespace {

// Side by side on one hub, as on a gamer's desk: each port gives its device an
// instance id of its own.
constexpr int kMousePort = 1;
constexpr int kReceiver1KPort = 2;
constexpr int kReceiver8KPort = 3;

}  // namespace

void SetUpMachine(sim::DeviceBroadcast broadcast) {
  // The transcript stays off: nothing records what the devices are told.
  sim::UseRealClock(kClockSpeed);
  // Model 2 with sensor code 0: the T81 with the 3395 sensor.
  sim::PlugUsbDevice(
      sim::MakeMouse({.hub = 1, .port = kMousePort},
                     {.identity = sim::IdentityAnswering(sim::MouseIdentityAnswer(2, 0xF0))}));
  sim::PlugUsbDevice(sim::MakeReceiver(
      {.hub = 1, .port = kReceiver1KPort},
      {.identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(1, 0x00))}));
  const auto receiver8K = sim::MakeRestartingReceiver({.hub = 1, .port = kReceiver8KPort},
                                                      sim::RestartOptions{}, std::move(broadcast));
  sim::PlugUsbDevice(receiver8K.receiver);
}

}  // namespace demo
