// The program's footprint: the size of the Windows executable less its nine firmware
// images (icons, dialogs and everything else counted), and the peak resident memory of
// orvik-sim running the demo scenario on the virtual clock.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/footprint_bench.h"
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

// Starts a program with its standard output going to `out`; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& words, int out) {
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (auto& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : -1;
}

// The peak resident memory of orvik-sim running `arguments` to success, in KiB; nullopt
// when it did not. Measured by a fresh copy of this program (PeakResidentKiB below):
// a child started straight from here would carry this process's own peak, which the
// other benchmarks have raised, into its figure, because the kernel counts the memory
// the child held before it started orvik-sim.
std::optional<long> SimulatorPeakKiB(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"/proc/self/exe", "--peak-resident-kib-of", ORVIK_SIM_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  int pipe[2];
  if (::pipe(pipe) != 0) return std::nullopt;
  const pid_t child = Spawn(words, pipe[1]);
  close(pipe[1]);
  std::string answer;
  char buffer[64];
  for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  close(pipe[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::strtol(answer.c_str(), nullptr, 10);
}

void SimulatorPeakMemory(benchmark::State& state) {
  long peakKiB = 0;
  for (auto _ : state) {
    const auto peak = SimulatorPeakKiB(kDemoScenario);
    if (!peak || *peak <= 0) {
      state.SkipWithError("orvik-sim did not run the demo scenario to success");
      break;
    }
    peakKiB = std::max(peakKiB, *peak);
  }
  if (state.error_occurred()) return;
  state.counters["peak_rss_bytes"] = static_cast<double>(peakKiB) * 1024.0;
}

BENCHMARK(ProgramSize)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SimulatorPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int PeakResidentKiB(int argc, char** argv) {
  if (argc < 1) return 2;
  const int devNull = open("/dev/null", O_WRONLY);
  const pid_t child = Spawn(std::vector<std::string>(argv, argv + argc), devNull);
  close(devNull);
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

}  // namespace bench
