/*
 * Empties the bus and turns off treating devices as real, then resets the rest of the machine
 * through StartFreshProgram.
 */
#include "sim/machine/fresh_machine.h"

#include "sim/bus/device_reach.h"
#include "sim/bus/hid_bus.h"
#include "sim/bus/usb_device.h"

namespace sim {

void StartFreshMachine(const FreshMachine& machine) {
  ResetBus();
  PretendDevicesAreReal(false);
  StartFreshProgram(machine);
}

}  // namespace sim
