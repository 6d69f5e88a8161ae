#include "tools/orvik_sim/estimate.h"

#include <optional>

#include "platform/sim/transcript.h"
#include "platform/sim/virtual_clock.h"
#include "tools/orvik_sim/action_runner.h"
#include "tools/orvik_sim/machine.h"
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

// When the main image ends and the second stage begins: the worker's success result
// for variant A, the boot switch report for variant B.
std::optional<std::uint64_t> SecondStageStart(DeviceKind kind) {
  for (const auto& event : sim::TranscriptEvents()) {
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

std::vector<ImageEstimate> EstimateUpgrades(PacketParameters packets) {
  std::vector<ImageEstimate> estimates;
  for (auto subject : Subjects()) {
    subject.setup.ota.packetSize = packets.size;
    subject.setup.ota.packetsPerBatch = packets.perBatch;
    Machine machine({subject.setup}, ClockChoice{});
    ActionRunner runner(machine, nullptr, false, WaitLimits{});
    const std::uint64_t start = sim::NowMs();
    const auto result = runner.Run({Action{subject.click, 0, ""}, Action{ActionKind::wait, 0, ""}});
    const bool completed = !result.timedOut && result.finalStatus == L"升级成功";
    const std::uint64_t end = sim::NowMs();
    const auto images = ExpectedImages(subject.setup);
    if (subject.secondWhat.empty()) {
      estimates.push_back({images.front(), subject.what, completed, end - start});
      continue;
    }
    const auto split = SecondStageStart(subject.setup.kind);
    estimates.push_back(
        {images[0], subject.what, completed && split.has_value(), split.value_or(end) - start});
    estimates.push_back(
        {images[1], subject.secondWhat, completed && split.has_value(), end - split.value_or(end)});
  }
  return estimates;
}

void PrintEstimates(std::FILE* out) {
  const auto standard = EstimateUpgrades({25, 40});
  const auto large = EstimateUpgrades({55, 10});
  std::fputs(
      "Predicted duration of each upgrade at true pacing: a lower bound, from the pauses the\n"
      "tool makes; the device's answer delays and the receiver's restart come on top.\n"
      "The packet parameters are what the device announces; second images do not use them.\n\n",
      out);
  std::fprintf(out, "%-6s %-64s %10s %10s\n", "image", "upgrade", "25x40", "55x10");
  const auto cell = [](const ImageEstimate& estimate) {
    char text[32];
    if (!estimate.completed) return std::string("failed");
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(estimate.ms) / 1000.0);
    return std::string(text);
  };
  for (std::size_t i = 0; i < standard.size() && i < large.size(); ++i) {
    std::fprintf(out, "%-6u %-64s %10s %10s\n", standard[i].image, standard[i].what.c_str(),
                 cell(standard[i]).c_str(), cell(large[i]).c_str());
  }
}

}  // namespace orvik_sim
