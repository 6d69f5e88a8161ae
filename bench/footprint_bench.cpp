// The program's footprint: the size of the Windows executable less its nine firmware
// images (icons, dialogs and everything else counted), and the peak resident memory of
// orvik-sim running the demo scenario on the virtual clock.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pe_resources.h"

extern char** environ;

namespace bench {
namespace {

constexpr std::size_t kFirmwareImages = 9;

void ProgramSize(benchmark::State& state) {
  const std::filesystem::path program = ORVIK_WINDOWS_PROGRAM;
  std::error_code error;
  const auto programBytes = std::filesystem::file_size(program, error);
  if (error) {
    state.SkipWithError("no Windows program: build the windows preset first");
    return;
  }
  std::size_t images = 0;
  std::size_t imageBytes = 0;
  for (auto _ : state) {
    const auto resources = testing_support::ReadPeResourceFile(program);
    if (!resources.error.empty()) {
      state.SkipWithError("the Windows program's resources cannot be read");
      break;
    }
    const auto firmware = testing_support::ResourcesOfType(resources, {0, u"BIN"});
    images = firmware.size();
    imageBytes = 0;
    for (const auto& image : firmware) imageBytes += image.data.size();
  }
  if (state.error_occurred()) return;
  if (images != kFirmwareImages) {
    state.SkipWithError("the Windows program does not carry the nine firmware images");
    return;
  }
  state.counters["file_bytes"] = static_cast<double>(programBytes);
  state.counters["image_bytes"] = static_cast<double>(imageBytes);
  state.counters["program_bytes"] = static_cast<double>(programBytes - imageBytes);
}

// The scenario of scripts/demo.sh, on the virtual clock.
const std::vector<std::string> kDemoScenario = {
    "--clock",  "virtual",       "--device", "mouse:model=2,sensor=0",
    "--device", "receiver-8k-a", "--device", "receiver-8k-b:plugged=no",
    "--do",     "click-mouse",   "--do",     "wait",
    "--do",     "click-8k",      "--do",     "wait",
    "--do",     "unplug:2",      "--do",     "plug:3",
    "--do",     "click-8k",      "--do",     "wait",
};

// Runs orvik-sim with its output discarded; false unless it ran and succeeded.
bool RunSimulator(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{ORVIK_SIM_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SimulatorPeakMemory(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunSimulator(kDemoScenario)) {
      state.SkipWithError("orvik-sim did not run the demo scenario to success");
      break;
    }
  }
  if (state.error_occurred()) return;
  // The largest resident set of any child waited for; this program starts no other.
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  state.counters["peak_rss_bytes"] = static_cast<double>(usage.ru_maxrss) * 1024.0;
}

BENCHMARK(ProgramSize)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SimulatorPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
