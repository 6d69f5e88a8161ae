// The predicted duration of each upgrade at true pacing. Each upgrade runs through the
// real window and worker on the virtual clock against devices that answer at once, so
// the figures follow exactly the pauses the worker makes; device answer delays and a
// receiver's restart come on top, so each is a lower bound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/orvik_sim/device_setup.h"

namespace orvik_sim {

struct PacketParameters {
  std::uint16_t size = 25;
  std::uint16_t perBatch = 40;
};

struct ImageEstimate {
  std::uint16_t image = 0;
  std::string what;
  bool completed = false;  // the run ended in "升级成功"
  std::uint64_t ms = 0;    // on the virtual clock
  // The same on a stock Windows timer, which wakes each pause on its next 15.625 ms tick.
  std::uint64_t stockTimerUs = 0;
};

// How long a pause of `ms` lasts on a timer that wakes every 15.625 ms, in microseconds.
std::uint64_t PauseOnStockTimerUs(std::uint64_t ms);

// Every main image, and each 8K receiver's second image, with these packet parameters.
std::vector<ImageEstimate> EstimateUpgrades(PacketParameters packets);

// The table for the default and the 55x10 packet parameters, and for the default ones on
// a stock timer.
void PrintEstimates(std::FILE* out);

}  // namespace orvik_sim
