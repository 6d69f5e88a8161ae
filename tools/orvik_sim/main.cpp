// orvik-sim: runs the application's main window, unmodified, against simulated devices,
// and shows what a user would see.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cli/console/terminal_display.h"
#include "sim/clock/virtual_clock.h"
#include "tools/orvik_sim/action_runner.h"
#include "tools/orvik_sim/estimate.h"
#include "tools/orvik_sim/machine.h"
#include "tools/orvik_sim/options.h"
#include "transcript/transcript.h"

namespace {

using namespace orvik_sim;

// One line per device, numbered from 1 as on the command line, with its kind and DescribeOutcome's
// text; an empty device list gives a single no-device line.
void ShowOutcomes(const Machine& machine, console::TerminalDisplay& display) {
  const auto& devices = machine.Devices();
  if (devices.empty()) display.Line("outcome: no device");
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const auto outcome = DescribeOutcome(devices[i]);
    display.Line("outcome: device " + std::to_string(i + 1) + " (" +
                 std::string(KindName(devices[i].setup.kind)) + ") " + outcome.text);
  }
}

WaitLimits LimitsFor(const Options& options) {
  WaitLimits limits;
  // Only a real clock gets a wall-time limit: the device limit divided by the speed plus a minute,
  // so a deviceMs of 120000 at speed 4 gives 30000 + 60000 = 90000 ms.
  if (options.realClock) {
    limits.real = std::chrono::milliseconds(
        static_cast<std::int64_t>(static_cast<double>(limits.deviceMs) / options.speed) + 60000);
  }
  return limits;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  // A parse error prints the error and the usage text and exits with 2; --help is acted on only
  // once every argument has parsed, and it wins over --estimate.
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "orvik-sim: %s\n\n%s", error->c_str(), UsageText().c_str());
    return 2;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.estimate) {
    PrintEstimates(stdout);
    return 0;
  }

  // The transcript goes to its file as it is recorded, and nothing of it is kept: a run
  // at true pacing takes minutes and records every report.
  std::ofstream transcript;
  // The file is opened before the machine is built, so an unwritable path ends the run with 1
  // before any device or window exists.
  if (!options.transcript.empty()) {
    transcript.open(options.transcript);
    if (!transcript) {
      std::fprintf(stderr, "orvik-sim: could not write %s\n", options.transcript.c_str());
      return 1;
    }
  }
  transcript::KeepTranscriptEvents(false);
  console::TerminalDisplay display(console::FileWriter(stdout), isatty(fileno(stdout)) != 0);
  // Set before the machine is built, so the events of the window's opening are shown and written
  // too.
  transcript::ObserveTranscript([&display, &transcript](const transcript::TranscriptEvent& event) {
    if (event.ev == "status") display.Line("status: " + event.Text("text"));
    if (event.ev == "message_box") display.Line("message box: " + event.Text("text"));
    if (transcript.is_open()) transcript << transcript::ToJsonLine(event) << '\n';
  });
  Machine machine(options.devices, ClockChoice{options.realClock, options.speed}, options.language);
  if (!machine.Opened()) {
    std::fputs("orvik-sim: the main window could not be opened\n", stderr);
    return 1;
  }
  machine.OnHotPlug([&display](const std::string& note) { display.Line(note); });
  ActionRunner runner(machine, &display, options.holdBoxes, LimitsFor(options));
  const ScenarioResult result = runner.Run(options.actions);

  if (result.timedOut) {
    display.Line("orvik-sim: gave up waiting: the upgrade had not ended at " +
                 std::to_string(sim::NowMs()) + " ms on the machine's clock");
  }
  ShowOutcomes(machine, display);
  const std::string finalStatus = texts::Utf8(result.finalStatus);
  display.Line("final status: " + (finalStatus.empty() ? std::string("(empty)") : finalStatus) +
               " after " + std::to_string(sim::NowMs()) + " ms on the machine's clock");
  // The observer is removed before the file is closed, so no later event is written to it or
  // shown.
  transcript::ObserveTranscript(nullptr);
  bool transcriptWritten = true;
  if (transcript.is_open()) {
    transcript.close();
    transcriptWritten = !transcript.fail();
    if (!transcriptWritten) {
      std::fprintf(stderr, "orvik-sim: could not write %s\n", options.transcript.c_str());
    }
  }
  // A run that pressed no upgrade button succeeds whatever the outcome; otherwise the last upgrade
  // must have succeeded in time, and a failed transcript write turns the status to 1 in any case.
  const bool succeeded = !result.upgradeAsked || (!result.timedOut && result.lastUpgradeSucceeded);
  const int status = succeeded && transcriptWritten ? 0 : 1;
  if (result.timedOut) {
    // The worker may still run; the process ends without waiting for it.
    std::fflush(stdout);
    // _Exit runs no destructors and does not flush stdio, which is why stdout is flushed first;
    // the machine is never closed.
    std::_Exit(status);
  }
  return status;
}
