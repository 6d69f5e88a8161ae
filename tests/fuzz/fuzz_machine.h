// What every fuzz target shares: a fresh simulated machine per input, device models that
// answer with the fuzzer's bytes, and checks that stop the run on a broken rule.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "platform/headless/ui_headless.h"
#include "platform/ui/dialog.h"
#include "sim/bus/hid_bus.h"
#include "sim/clock/virtual_clock.h"
#include "sim/machine/fresh_machine.h"
#include "sim/machine/os_sim.h"
#include "sim/machine/resources_sim.h"
#include "state/upgrade_state.h"
#include "transcript/transcript.h"

// A broken rule is a finding: libFuzzer keeps the input that led to it.
#define FUZZ_CHECK(condition)                                                           \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "%s:%d: rule broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (false)

namespace fuzzing {

class BareDialog : public ui::Dialog {
 public:
  BareDialog() : ui::Dialog(0) { AttachWindow(ui::WindowHandle{this}); }
};

// Empty bus, virtual clock at 0, no transcript, boxes dismissed at once, the upgrade
// record as at program start, and a dialog window that takes the worker's posts.
inline BareDialog& FreshMachine() {
  static BareDialog dialog;
  sim::StartFreshMachine();
  headless::OpenWindow(dialog.Window());
  UpgradeState.dialog = &dialog;
  return dialog;
}

// Closes what the input left open, so the next input starts clean.
inline void CloseEverything() {
  hid::Close(UpgradeState.readHandle);
  hid::Close(UpgradeState.writeHandle);
  headless::ResetUi();
}

inline std::vector<headless::PostedMessage> DrainPosted(BareDialog& dialog) {
  std::vector<headless::PostedMessage> out;
  while (auto message = headless::TakePostedMessage(dialog.Window())) out.push_back(*message);
  return out;
}

// A device whose every answer comes from the fuzzer: each read gets the next bytes of the
// input (zeros once it is used up) and each call may fail. Writes are taken and counted.
class ScriptedReports : public sim::HidInterfaceModel {
 public:
  explicit ScriptedReports(FuzzedDataProvider& input) : input_(input) {}

  bool SetFeature(std::span<const std::uint8_t> report) override { return Write(report); }
  bool SetOutputReport(std::span<const std::uint8_t> report) override { return Write(report); }
  bool GetFeature(std::span<std::uint8_t> report) override {
    ++reads_;
    if (input_.remaining_bytes() > 0 && input_.ConsumeIntegralInRange<int>(0, 15) == 0) {
      return false;
    }
    const auto bytes = input_.ConsumeBytes<std::uint8_t>(report.size());
    std::fill(report.begin(), report.end(), std::uint8_t{0});
    std::copy(bytes.begin(), bytes.end(), report.begin());
    return true;
  }

  int Writes() const { return writes_; }
  int Reads() const { return reads_; }

 private:
  bool Write(std::span<const std::uint8_t>) {
    ++writes_;
    return input_.remaining_bytes() == 0 || input_.ConsumeIntegralInRange<int>(0, 31) != 0;
  }

  FuzzedDataProvider& input_;
  int writes_ = 0;
  int reads_ = 0;
};

}  // namespace fuzzing
