// orvik-ota's front end on the simulated machine: a fresh machine per test, devices added
// to it, and the command run with its output and error output kept.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "cli/console/writer.h"
#include "cli/orvik_ota/orvik_ota.h"
#include "discovery/device_table.h"
#include "platform/device_broadcast.h"
#include "platform/headless/dialog_headless.h"
#include "platform/headless/ui_headless.h"
#include "sim/machine/fresh_machine.h"
#include "sim/machine/os_sim.h"
#include "state/upgrade_state.h"
#include "texts/texts.h"
#include "tools/orvik_sim/device_setup.h"
#include "tools/orvik_sim/simulated_devices.h"
#include "transcript/transcript.h"

namespace orvik_ota_testing {

namespace fs = std::filesystem;
using orvik_sim::DeviceKind;
using orvik_sim::DeviceSetup;

// What a writer was given, from whichever thread.
struct Written {
  std::mutex mutex;
  std::string text;
  console::Writer Writer() {
    return [this](std::string_view utf8) {
      std::lock_guard lock(mutex);
      text += utf8;
    };
  }
};

struct CommandRun {
  int status = -1;
  std::string out;
  // Without the warning that nothing holds sleep off, which depends on whether this
  // machine runs a system bus with logind; that line is kept apart.
  std::string err;
  std::string sleepWarning;
};

inline constexpr std::string_view kSleepWarning =
    "orvik-ota: the computer is not kept from sleeping or shutting down";

inline void SetSleepWarningApart(CommandRun& run) {
  const auto start = run.err.find(kSleepWarning);
  if (start == std::string::npos) return;
  const auto end = run.err.find('\n', start);
  const auto length = end == std::string::npos ? std::string::npos : end + 1 - start;
  run.sleepWarning = run.err.substr(start, length);
  run.err.erase(start, length);
}

inline DeviceSetup Mouse(std::uint8_t model, std::uint8_t sensor) {
  DeviceSetup setup;
  setup.kind = DeviceKind::mouse;
  setup.model = model;
  setup.sensor = sensor;
  return setup;
}
inline DeviceSetup Receiver(DeviceKind kind) {
  DeviceSetup setup;
  setup.kind = kind;
  return setup;
}

class OrvikOta : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::StartFreshMachine({.transcript = true});
    // orvik-ota's own lines were written in English; its Chinese has a test of its own.
    texts::SetLanguage(texts::kEnglish);
    dir_ = fs::path(::testing::TempDir()) / ("orvik_ota_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // A name of this test program's own, so that a real orvik-ota is never in the way.
    lockName_ = "orvik-ota-test-" + std::to_string(getpid());
    workersBefore_ = sim::WorkersStarted();
  }

  void TearDown() override {
    sim::JoinWorkers();
    texts::SetLanguage(texts::ChineseLanguage());
    headless::ResetUi();
    transcript::ObserveTranscript(nullptr);
    transcript::EnableTranscript(false);
    transcript::ClearTranscript();
    transcript::KeepTranscriptEvents(true);
    devices_.clear();
    UpgradeState = UpgradeStateRecord{};
    DeviceTable = DeviceTableRecord{};
    fs::remove_all(dir_);
  }

  const orvik_sim::SimulatedDevice& Add(DeviceSetup setup,
                                        orvik_sim::DataReportHook onDataReport = {}) {
    setup.port = static_cast<int>(devices_.size()) + 1;
    setups_.push_back(setup);
    const auto places = std::get<std::vector<sim::UsbPlace>>(orvik_sim::PlaceDevices(setups_));
    devices_.push_back(orvik_sim::BuildDevice(
        setup, places.back(),
        [this](std::uint32_t event, const std::wstring& name) {
          if (window_.value == nullptr) return;
          const auto bytes = ui::DeviceInterfaceBroadcast(name);
          headless::DeliverDeviceChange(window_, event, std::span<const std::uint8_t>(bytes));
        },
        std::move(onDataReport)));
    if (setup.plugged) orvik_sim::PlugDevice(devices_.back(), {});
    return devices_.back();
  }

  CommandRun RunCommand(std::vector<std::string> args, bool terminal = false) {
    Written out;
    Written err;
    orvik_ota::Environment environment;
    environment.out = out.Writer();
    environment.err = err.Writer();
    environment.terminal = terminal;
    environment.lockName = lockName_;
    environment.deviceWatchFailure = watchFailure_;
    environment.onWindow = [this](ui::WindowHandle window) { window_ = window; };
    CommandRun run;
    run.status = orvik_ota::RunOrvikOta(args, environment);
    sim::JoinWorkers();
    run.out = out.text;
    run.err = err.text;
    SetSleepWarningApart(run);
    return run;
  }

  fs::path dir_;
  std::string lockName_;
  std::string watchFailure_;
  std::vector<DeviceSetup> setups_;
  std::vector<orvik_sim::SimulatedDevice> devices_;
  ui::WindowHandle window_;
  std::size_t workersBefore_ = 0;
};

}  // namespace orvik_ota_testing
