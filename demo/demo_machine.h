// The simulated machine the demo runs on: its clock and the devices plugged in at start.
#pragma once

#include "sim/devices/restarting_receiver.h"

namespace demo {

// Device time runs this many times faster than real time.
inline constexpr double kClockSpeed = 10.0;

// Starts the clock and plugs in a T81 mouse with the 3395 sensor, a 1K receiver and an
// 8K receiver of model 3, whose restart into its boot mode is announced through
// `broadcast`.
void SetUpMachine(sim::DeviceBroadcast broadcast);

}  // namespace demo
