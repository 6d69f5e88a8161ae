/*
 * Runs the upgrade of each main image, and of each 8K receiver's second image, once through a
 * fresh Machine and ActionRunner, and turns the clock times of each run into an ImageEstimate.
 * EstimateUpgrades applies the packet parameters, presses the subject's button, waits, and splits
 * the two-image runs at the time SecondStageStart finds in the transcript. The stock-timer figure
 * for each span adds, for every recorded sleep inside it, how far PauseOnStockTimerUs rounds that
 * sleep up. PrintEstimates runs the whole set twice and prints one row per image.
 */
#include "tools/orvik_sim/estimate.h"

#include <optional>
#include <string>
#include <utility>

#include "sim/clock/virtual_clock.h"
#include "tools/orvik_sim/action_runner.h"
#include "tools/orvik_sim/machine.h"
#include "transcript/transcript.h"
#include "update/firmware_catalogue.h"

namespace orvik_sim {
namespace {

struct Subject {
  DeviceSetup setup;
  ActionKind click;
  std::string what;
  std::string secondWhat;  // empty: no second image
};

std::vector<Subject> Subjects() {
  const auto mouse = [](std::uint8_t model, std::uint8_t sensor) {
    DeviceSetup setup;
    setup.kind = DeviceKind::mouse;
    setup.model = model;
    setup.sensor = sensor;
    return setup;
  };
  const auto receiver = [](DeviceKind kind) {
    DeviceSetup setup;
    setup.kind = kind;
    // Back at once: the restart itself is the device's time, not the tool's.
    setup.leaveAfterMs = 0;
    setup.returnAfterMs = 0;
    return setup;
  };
  // Mice of models 2 and 3, each with sensor 0 and 1, then each receiver kind; only the two 8K
  // receivers give two rows.
  return {
      {mouse(2, 0), ActionKind::clickMouse, "mouse T81-3395", ""},
      {mouse(2, 1), ActionKind::clickMouse, "mouse T81-3950", ""},
      {mouse(3, 0), ActionKind::clickMouse, "mouse T82-3395", ""},
      {mouse(3, 1), ActionKind::clickMouse, "mouse T82-3950", ""},
      {receiver(DeviceKind::receiver1K), ActionKind::click1K, "1K receiver", ""},
      {receiver(DeviceKind::receiver8KA), ActionKind::click8K, "8K receiver A (model 2)",
       "8K receiver A, second image (output report 8)"},
      {receiver(DeviceKind::receiver8KB), ActionKind::click8K, "8K receiver B (model 3)",
       "8K receiver B, second image (feature report 4, from the switch)"},
  };
}

// What a stock timer adds to the pauses made from `from` to `to` on the clock.
std::uint64_t StockTimerExtraUs(std::uint64_t from, std::uint64_t to) {
  // Each sleep event in [from, to) adds its rounded stock-timer length minus its requested length:
  // a 20 ms sleep adds 31250 - 20000 = 11250 µs.
  std::uint64_t extra = 0;
  for (const auto& event : transcript::TranscriptEvents()) {
    if (event.ev != "sleep" || event.t < from || event.t >= to) continue;
    const auto ms = static_cast<std::uint64_t>(event.Number("ms"));
    extra += PauseOnStockTimerUs(ms) - ms * 1000;
  }
  return extra;
}

ImageEstimate Estimate(std::uint16_t image, std::string what, bool completed, std::uint64_t from,
                       std::uint64_t to) {
  // The span is to - from in clock milliseconds; the stock figure is that span in microseconds
  // plus the rounding extra of the sleeps inside it.
  return {image, std::move(what), completed, to - from,
          (to - from) * 1000 + StockTimerExtraUs(from, to)};
}

// When the main image ends and the second stage begins: the worker's success result
// for variant A, the boot switch report for variant B.
std::optional<std::uint64_t> SecondStageStart(DeviceKind kind) {
  // Returns the time of the first matching event; other device kinds never match, so they get
  // nullopt.
  for (const auto& event : transcript::TranscriptEvents()) {
    if (kind == DeviceKind::receiver8KA && event.ev == "post" &&
        event.Text("msg") == "WM_OTA_RESULT" && event.Number("wparam") == 1) {
      return event.t;
    }
    if (kind == DeviceKind::receiver8KB && event.ev == "set_feature" &&
        event.Text("data").rfind("035050", 0) == 0) {
      return event.t;
    }
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t PauseOnStockTimerUs(std::uint64_t ms) {
  // Rounds up to whole ticks: 1 ms gives (1000 + 15624) / 15625 = 1 tick, 15625 µs; 20 ms gives
  // 35624 / 15625 = 2 ticks, 31250 µs; 0 ms gives 0.
  constexpr std::uint64_t kTickUs = 15625;
  return (ms * 1000 + kTickUs - 1) / kTickUs * kTickUs;
}

std::vector<ImageEstimate> EstimateUpgrades(PacketParameters packets) {
  std::vector<ImageEstimate> estimates;
  for (auto subject : Subjects()) {
    subject.setup.ota.packetSize = packets.size;
    subject.setup.ota.packetsPerBatch = packets.perBatch;
    // A fresh machine and runner for each subject, with no display, boxes closed at once and the
    // default wait limits.
    Machine machine({subject.setup}, ClockChoice{});
    ActionRunner runner(machine, nullptr, false, WaitLimits{});
    const std::uint64_t start = sim::NowMs();
    const auto result = runner.Run({Action{subject.click, 0, ""}, Action{ActionKind::wait, 0, ""}});
    // Completed only when the wait did not time out and the program reported its last upgrade as
    // succeeded.
    const bool completed = !result.timedOut && result.lastUpgradeSucceeded;
    const std::uint64_t end = sim::NowMs();
    const auto images = ExpectedImages(subject.setup);
    if (subject.secondWhat.empty()) {
      estimates.push_back(Estimate(images.front(), subject.what, completed, start, end));
      continue;
    }
    const auto split = SecondStageStart(subject.setup.kind);
    // Without a split time both halves are marked not completed: the first spans the whole run and
    // the second spans end to end, zero.
    const bool splits = completed && split.has_value();
    estimates.push_back(Estimate(images[0], subject.what, splits, start, split.value_or(end)));
    estimates.push_back(Estimate(images[1], subject.secondWhat, splits, split.value_or(end), end));
  }
  return estimates;
}

void PrintEstimates(std::FILE* out) {
  const auto standard = EstimateUpgrades({25, 40});
  const auto large = EstimateUpgrades({55, 10});
  std::fputs(
      "Predicted duration of each upgrade at true pacing: a lower bound, from the pauses the\n"
      "tool makes; the device's answer delays and the receiver's restart come on top.\n"
      "The packet parameters are what the device announces; second images do not use them.\n"
      "The last column is what the pauses of 25x40 take on a stock Windows timer, which\n"
      "wakes each one on its next 15.625 ms tick; the program asks for a 1 ms timer instead.\n\n",
      out);
  std::fprintf(out, "%-6s %-64s %10s %10s %12s\n", "image", "upgrade", "25x40", "55x10",
               "25x40 stock");
  // A run that did not complete prints "failed"; otherwise one decimal of seconds, so 12345 ms
  // shows as 12.3 s.
  const auto cell = [](bool completed, double seconds) {
    char text[32];
    if (!completed) return std::string("failed");
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return std::string(text);
  };
  // Rows are paired by index, since both runs walk the same subject list; the stock column reuses
  // the 25x40 run's completed flag.
  for (std::size_t i = 0; i < standard.size() && i < large.size(); ++i) {
    const auto& s = standard[i];
    std::fprintf(out, "%-6u %-64s %10s %10s %12s\n", s.image, s.what.c_str(),
                 cell(s.completed, static_cast<double>(s.ms) / 1e3).c_str(),
                 cell(large[i].completed, static_cast<double>(large[i].ms) / 1e3).c_str(),
                 cell(s.completed, static_cast<double>(s.stockTimerUs) / 1e6).c_str());
  }
}

}  // namespace orvik_sim
