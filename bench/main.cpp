// orvik_benchmarks: runs the benchmarks, then prints each figure beside its goal.
#include <benchmark/benchmark.h>

#include <string_view>

#include "bench/figure_report.h"
#include "bench/footprint_bench.h"

int main(int argc, char** argv) {
  // The footprint benchmark starts a fresh copy of this program to measure orvik-sim.
  if (argc >= 2 && std::string_view(argv[1]) == "--peak-resident-kib-of") {
    return bench::PeakResidentKiB(argc - 2, argv + 2);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  bench::FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.AllMeasured() ? 0 : 1;
}
