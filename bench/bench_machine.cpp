#include "bench/bench_machine.h"

#include <chrono>
#include <span>

#include "discovery/device_table.h"
#include "platform/hid.h"
#include "platform/sim/headless_dialogs.h"
#include "platform/sim/hid_bus.h"
#include "platform/sim/sim_os.h"
#include "platform/sim/sim_resources.h"
#include "platform/sim/sim_ui.h"
#include "platform/sim/transcript.h"
#include "platform/sim/virtual_clock.h"
#include "update/ota_messages.h"
#include "update/upgrade_state.h"

namespace bench {
namespace {

// A guard against a hung worker, not a measure: the longest run, on the real clock,
// takes a few seconds.
constexpr auto kResultGuard = std::chrono::seconds(60);

}  // namespace

BenchMachine::BenchMachine(Clock clock) {
  sim::ResetBus();
  sim::ResetResources();
  sim::ResetUi();
  if (clock == Clock::real) {
    sim::UseRealClock();
  } else {
    sim::UseVirtualClock();
  }
  sim::EnableTranscript(false);
  sim::ClearTranscript();
  UpgradeState = UpgradeStateRecord{};
  DeviceTable = DeviceTableRecord{};
}

BenchMachine::~BenchMachine() {
  if (dialog_ != nullptr && window_.value != nullptr) sim::CloseDialog(*dialog_);
  sim::JoinWorkers();
  dialog_.reset();
  hid::Close(UpgradeState.readHandle);
  hid::Close(UpgradeState.writeHandle);
  UpgradeState = UpgradeStateRecord{};
  DeviceTable = DeviceTableRecord{};
  sim::ResetUi();
  sim::ResetBus();
  sim::CancelScheduledActions();
}

bool BenchMachine::Open() {
  dialog_ = std::make_unique<CORVIKOTATOOLSDlg>();
  if (!sim::OpenDialog(*dialog_)) return false;
  window_ = dialog_->Window();
  return true;
}

bool BenchMachine::ClickAndFinish(int button) {
  sim::ClickButton(window_, button);
  const bool ended = sim::PumpUntilMessage(window_, WM_OTA_RESULT, kResultGuard);
  sim::JoinWorkers();
  sim::PumpUntilIdle();
  return ended;
}

std::wstring BenchMachine::StatusText() const {
  const auto status = sim::ViewControl(window_, IDC_STATUS);
  return status ? status->text : std::wstring();
}

void BenchMachine::Arrive(const sim::UsbDevice& device) {
  sim::PlugUsbDevice(device);
  Broadcast(sim::kDeviceArrival, sim::UsbInterfaceName(device));
}

void BenchMachine::Leave(const sim::UsbDevice& device) {
  sim::UnplugUsbDevice(device);
  Broadcast(sim::kDeviceRemoveComplete, sim::UsbInterfaceName(device));
}

sim::RestartingReceiver BenchMachine::MakeReceiverModel3(int port) {
  return sim::MakeRestartingReceiver(
      port, {.leaveAfterMs = 0, .returnAfterMs = 0},
      [this](std::uint32_t event, const std::wstring& name) { Broadcast(event, name); });
}

void BenchMachine::Broadcast(std::uint32_t event, const std::wstring& name) const {
  const auto bytes = sim::DeviceInterfaceBroadcast(name);
  sim::DeliverDeviceChange(window_, event, std::span<const std::uint8_t>(bytes));
}

}  // namespace bench
