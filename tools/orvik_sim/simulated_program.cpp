/*
 * Builds a fresh simulated machine for one program run, opens the application's main dialog on it,
 * and on destruction returns every shared record to its starting state. The constructor sets the
 * clock, the transcript and the language. Open creates the dialog and keeps its window handle,
 * which Broadcast and StatusText need. The destructor closes the window and joins workers before
 * it resets the dialog, the HID handles, the global records, the user interface, the bus and the
 * scheduled actions.
 */
#include "tools/orvik_sim/simulated_program.h"

#include <span>

#include "discovery/device_table.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/dialog_headless.h"
#include "platform/headless/ui_headless.h"
#include "platform/hid.h"
#include "sim/bus/hid_bus.h"
#include "sim/clock/virtual_clock.h"
#include "sim/devices/restarting_receiver.h"
#include "sim/machine/fresh_machine.h"
#include "sim/machine/os_sim.h"
#include "sim/machine/resources_sim.h"
#include "state/upgrade_state.h"
#include "transcript/transcript.h"

namespace orvik_sim {

SimulatedProgram::SimulatedProgram(ClockChoice clock, bool transcript, std::size_t language) {
  // What the run's events are kept for is the tool's to say; a fresh machine keeps none
  // that it was not asked to.
  sim::StartFreshMachine({.realClock = clock.real,
                          .speed = clock.speed,
                          .transcript = transcript,
                          .keepEvents = transcript::TranscriptEventsKept()});
  // The status control's text is transcribed only when the transcript is on.
  if (transcript) headless::TranscribeStatusControl(IDC_STATUS);
  texts::SetLanguage(language);
}

SimulatedProgram::~SimulatedProgram() {
  // Close joins any worker first, so none is still running while the dialog and the global records
  // below are reset.
  Close();
  dialog_.reset();
  hid::Close(UpgradeState.readHandle);
  hid::Close(UpgradeState.writeHandle);
  // Both records are reset to their defaults, so the next SimulatedProgram starts as at program
  // start.
  UpgradeState = UpgradeStateRecord{};
  DeviceTable = DeviceTableRecord{};
  headless::ResetUi();
  sim::ResetBus();
  sim::CancelScheduledActions();
}

bool SimulatedProgram::Open() {
  dialog_ = std::make_unique<CORVIKOTATOOLSDlg>();
  // On failure dialog_ stays set but window_ stays empty, so Opened() is false.
  if (!headless::OpenDialog(*dialog_)) return false;
  window_ = dialog_->Window();
  return true;
}

void SimulatedProgram::Close() {
  if (Opened()) headless::CloseDialog(*dialog_);
  // Clearing the handle makes a second Close, such as the one in the destructor, skip CloseDialog.
  window_ = {};
  sim::JoinWorkers();
}

void SimulatedProgram::Broadcast(std::uint32_t event, const std::wstring& name) const {
  // The broadcast bytes live in `bytes` for as long as the delivery runs.
  const auto bytes = sim::DeviceInterfaceBroadcast(name);
  headless::DeliverDeviceChange(window_, event, std::span<const std::uint8_t>(bytes));
}

bool SimulatedProgram::LastUpgradeSucceeded() const {
  return dialog_ != nullptr && dialog_->LastUpgradeSucceeded();
}

std::wstring SimulatedProgram::StatusText() const {
  const auto status = headless::ViewControl(window_, IDC_STATUS);
  // When the view has no status control, the result is an empty string.
  return status ? status->text : std::wstring();
}

}  // namespace orvik_sim
