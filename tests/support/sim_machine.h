// A fresh simulated machine per test: empty bus, virtual clock at 0, transcript on,
// the upgrade record as at program start, and a main dialog whose window takes posts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/ui_headless.h"
#include "sim/bus/hid_bus.h"
#include "sim/clock/virtual_clock.h"
#include "sim/devices/ota_device.h"
#include "sim/machine/fresh_machine.h"
#include "sim/machine/os_sim.h"
#include "sim/machine/resources_sim.h"
#include "state/upgrade_state.h"
#include "support/fault_text.h"
#include "support/test_image.h"
#include "transcript/transcript.h"

namespace testing_support {

class HeadlessDialog : public ui::Dialog {
 public:
  HeadlessDialog() : ui::Dialog(0) { AttachWindow(ui::WindowHandle{this}); }
};

// Writes the transcript as JSON Lines, reads it back, and checks every event came back
// as it was.
inline std::vector<transcript::TranscriptEvent> TranscriptReadBack() {
  std::stringstream text;
  transcript::WriteTranscript(text);
  std::size_t bad = 99;
  auto back = transcript::ReadTranscript(text, &bad);
  EXPECT_EQ(bad, 0u);
  const auto original = transcript::TranscriptEvents();
  EXPECT_EQ(back.size(), original.size());
  for (std::size_t i = 0; i < back.size() && i < original.size(); ++i) {
    EXPECT_EQ(back[i].t, original[i].t);
    EXPECT_EQ(transcript::ToJsonLine(back[i]), transcript::ToJsonLine(original[i]));
  }
  return back;
}

inline std::vector<transcript::TranscriptEvent> EventsNamed(const std::string& ev) {
  std::vector<transcript::TranscriptEvent> out;
  for (auto& e : transcript::TranscriptEvents()) {
    if (e.ev == ev) out.push_back(e);
  }
  return out;
}

class SimMachine : public ::testing::Test {
 protected:
  static inline const std::wstring kOtaPath =
      L"\\\\?\\hid#vid_093a&pid_622c&mi_01&col02#7&2f1b3c4d&0&0001#"
      L"{4d1e55b2-f16f-11cf-88cb-001111000030}";

  void SetUp() override {
    sim::StartFreshMachine({.transcript = true});
    headless::OpenWindow(dialog_.Window());
    UpgradeState.dialog = &dialog_;
  }

  void TearDown() override {
    headless::ResetUi();  // releases any box a failing test left held
    sim::JoinWorkers();
    transcript::EnableTranscript(false);
    transcript::ClearTranscript();
    hid::Close(UpgradeState.readHandle);
    hid::Close(UpgradeState.writeHandle);
    UpgradeState = UpgradeStateRecord{};
  }

  std::shared_ptr<sim::OtaDevice> PlugOtaDevice(sim::OtaDeviceOptions options = {}) {
    auto device = std::make_shared<sim::OtaDevice>(std::move(options));
    sim::PlugInterface(kOtaPath, device);
    return device;
  }

  // What the upgrade start leaves behind before it starts the worker.
  void PrepareUpgrade(const std::vector<std::uint8_t>& image, std::uint8_t target,
                      std::uint8_t packetDelayMs) {
    UpgradeState.readHandle = hid::Open(kOtaPath, hid::Access::read);
    UpgradeState.writeHandle = hid::Open(kOtaPath, hid::Access::write);
    UpgradeState.imageSize = static_cast<std::uint32_t>(image.size());
    UpgradeState.UpgradeTarget = target;
    UpgradeState.busy = 1;
    UpgradeState.packetDelayMs = packetDelayMs;
  }

  std::vector<headless::PostedMessage> DrainPosted() {
    std::vector<headless::PostedMessage> out;
    while (auto message = headless::TakePostedMessage(dialog_.Window())) out.push_back(*message);
    return out;
  }

  HeadlessDialog dialog_;
};

}  // namespace testing_support
