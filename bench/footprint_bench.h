// The footprint benchmark's helper mode: the benchmark program started with
// --peak-resident-kib-of PROGRAM ARGS... runs PROGRAM and prints its peak resident memory.
#pragma once

namespace bench {

// Runs argv[0] with the rest as its arguments and its output discarded; prints its peak
// resident memory in KiB and returns 0 when it ended with status 0, else returns 1.
int PeakResidentKiB(int argc, char** argv);

}  // namespace bench
