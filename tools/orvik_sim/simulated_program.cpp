#include "tools/orvik_sim/simulated_program.h"

#include <span>

#include "device_models/restarting_receiver.h"
#include "discovery/device_table.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/headless_dialogs.h"
#include "platform/headless/headless_ui.h"
#include "platform/hid.h"
#include "platform/sim/fresh_machine.h"
#include "platform/sim/hid_bus.h"
#include "platform/sim/sim_os.h"
#include "platform/sim/sim_resources.h"
#include "platform/sim/virtual_clock.h"
#include "transcript/transcript.h"
#include "update/upgrade_state.h"

namespace orvik_sim {

SimulatedProgram::SimulatedProgram(ClockChoice clock, bool transcript, std::size_t language) {
  // What the run's events are kept for is the tool's to say; a fresh machine keeps none
  // that it was not asked to.
  sim::StartFreshMachine({.realClock = clock.real,
                          .speed = clock.speed,
                          .transcript = transcript,
                          .keepEvents = sim::TranscriptEventsKept()});
  if (transcript) sim::TranscribeStatusControl(IDC_STATUS);
  texts::SetLanguage(language);
}

SimulatedProgram::~SimulatedProgram() {
  Close();
  dialog_.reset();
  hid::Close(UpgradeState.readHandle);
  hid::Close(UpgradeState.writeHandle);
  UpgradeState = UpgradeStateRecord{};
  DeviceTable = DeviceTableRecord{};
  sim::ResetUi();
  sim::ResetBus();
  sim::CancelScheduledActions();
}

bool SimulatedProgram::Open() {
  dialog_ = std::make_unique<CORVIKOTATOOLSDlg>();
  if (!sim::OpenDialog(*dialog_)) return false;
  window_ = dialog_->Window();
  return true;
}

void SimulatedProgram::Close() {
  if (Opened()) sim::CloseDialog(*dialog_);
  window_ = {};
  sim::JoinWorkers();
}

void SimulatedProgram::Broadcast(std::uint32_t event, const std::wstring& name) const {
  const auto bytes = sim::DeviceInterfaceBroadcast(name);
  sim::DeliverDeviceChange(window_, event, std::span<const std::uint8_t>(bytes));
}

bool SimulatedProgram::LastUpgradeSucceeded() const {
  return dialog_ != nullptr && dialog_->LastUpgradeSucceeded();
}

std::wstring SimulatedProgram::StatusText() const {
  const auto status = sim::ViewControl(window_, IDC_STATUS);
  return status ? status->text : std::wstring();
}

}  // namespace orvik_sim
