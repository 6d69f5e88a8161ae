/*
 * Starts a simulated machine from scratch: it empties the bus, passes false to
 * PretendDevicesAreReal, then resets the program's state through StartFreshProgram.
 */
#include "platform/sim/fresh_machine.h"

#include "device_models/usb_device.h"
#include "platform/sim/device_reach.h"
#include "platform/sim/hid_bus.h"

namespace sim {

void StartFreshMachine(const FreshMachine& machine) {
  ResetBus();
  PretendDevicesAreReal(false);
  StartFreshProgram(machine);
}

}  // namespace sim
