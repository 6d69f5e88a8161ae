#include "update/upgrade_steps.h"

#include <algorithm>

#include "texts/text_table.h"
#include "update/ota_reports.h"

std::wstring_view ErrorTextOf(const CommandStep& step) {
  if (const auto* id = std::get_if<texts::TextId>(&step.error)) return texts::Text(*id);
  return std::get<std::wstring_view>(step.error);
}

std::optional<std::string> StepErrorIdOf(std::wstring_view shown) {
  for (const CommandStep* step : kCommandSteps) {
    if (ErrorTextOf(*step) != shown) continue;
    if (const auto* id = std::get_if<texts::TextId>(&step->error))
      return std::string(texts::TextIdName(*id));
    std::string id;
    bool wordStart = false;
    for (const wchar_t c : std::get<std::wstring_view>(step->error)) {
      if (c == L'_' || c == L' ') {
        wordStart = true;
        continue;
      }
      const char letter = static_cast<char>(c);
      const char lower =
          letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
      const char upper =
          lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
      id += wordStart && !id.empty() ? upper : lower;
      wordStart = false;
    }
    return id;
  }
  return std::nullopt;
}

// The worker's schedule, from the worker's own constants: per object its create, its data
// reports each after the packet pause, and per batch the pause and the verify; around
// them the two starting and the two closing commands. A test runs the worker against it.
std::uint64_t UpgradePausesMs(std::uint32_t imageSize, std::uint32_t packetSize,
                              std::uint32_t packetsPerBatch, std::uint32_t packetDelayMs) {
  if (imageSize == 0 || packetSize == 0 || packetsPerBatch == 0) return 0;
  std::uint64_t ms = kInitNewStep.settleMs + kInitNewCheckStep.settleMs;
  const std::uint64_t batchBytes = std::uint64_t{packetSize} * packetsPerBatch;
  for (std::uint32_t remaining = imageSize; remaining > 0;) {
    const std::uint32_t n = std::min(remaining, kObjectSize);
    remaining -= n;
    const std::uint64_t reports = (n + packetSize - 1) / packetSize;
    const std::uint64_t batches = (n + batchBytes - 1) / batchBytes;
    ms += kObjectCreateStep.settleMs + reports * packetDelayMs +
          batches * (kVerifyPauseMs + kObjectVerifyStep.settleMs);
  }
  return ms + kUpgradeStep.settleMs + kMcuResetStep.settleMs;
}
