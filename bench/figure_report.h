// The console report of the benchmarks, then the tool's five performance figures, each
// beside its goal. A figure is the best of the repetitions, since a loaded machine only
// slows a run down; the worst is shown beside it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class FigureReporter : public benchmark::ConsoleReporter {
 public:
  FigureReporter();

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // False when a benchmark failed, so that a figure is missing.
  bool AllMeasured() const { return errors_.empty(); }

 private:
  using Counters = std::map<std::string, double>;

  // The counters of each repetition, by benchmark name without its run options.
  std::map<std::string, std::vector<Counters>> runs_;
  std::map<std::string, std::string> errors_;
};

}  // namespace bench
