// A fresh simulated machine, as a new process of the program on a newly started machine
// finds it: no device plugged in, no failure armed, no window and no box, the resources
// as built, the chosen clock at 0, the transcript empty, and the program's own records
// (the upgrade state and the device table) as at its start. Tests, fuzz targets and
// orvik-sim all begin here.
#pragma once

namespace sim {

struct FreshMachine {
  bool realClock = false;
  double speed = 1.0;       // on the real clock
  bool transcript = false;  // recording on
  bool keepEvents = true;   // recorded events kept for reading back
};

void StartFreshMachine(const FreshMachine& machine = {});

// All of it but the bus, for a machine whose devices are on another bus (the kernel's).
void StartFreshProgram(const FreshMachine& machine = {});

}  // namespace sim
