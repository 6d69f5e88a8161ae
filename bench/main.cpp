// orvik_benchmarks: runs the benchmarks, then prints each figure beside its goal.
#include <benchmark/benchmark.h>

#include "bench/figure_report.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  bench::FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.AllMeasured() ? 0 : 1;
}
