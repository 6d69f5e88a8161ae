#include "tools/orvik_sim/machine.h"

#include "discovery/device_table.h"
#include "platform/hid.h"
#include "platform/sim/headless_dialogs.h"
#include "platform/sim/hid_bus.h"
#include "platform/sim/sim_os.h"
#include "platform/sim/sim_resources.h"
#include "platform/sim/sim_ui.h"
#include "platform/sim/transcript.h"
#include "platform/sim/virtual_clock.h"
#include "update/upgrade_state.h"

namespace orvik_sim {

Machine::Machine(const std::vector<DeviceSetup>& setups, ClockChoice clock) {
  sim::ResetBus();
  sim::ResetResources();
  sim::ResetUi();
  if (clock.real) {
    sim::UseRealClock(clock.speed);
  } else {
    sim::UseVirtualClock();
  }
  sim::ClearTranscript();
  sim::EnableTranscript(true);
  sim::TranscribeStatusControl(IDC_STATUS);
  UpgradeState = UpgradeStateRecord{};
  DeviceTable = DeviceTableRecord{};

  const auto broadcast = [this](std::uint32_t event, const std::wstring& name) {
    Broadcast(event, name);
  };
  devices_.reserve(setups.size());
  for (std::size_t i = 0; i < setups.size(); ++i) {
    devices_.push_back(
        BuildDevice(setups[i], static_cast<int>(i + 1), broadcast, [this] { OnDataReport(); }));
    const std::string name = "device " + std::to_string(i + 1);
    if (const auto at = setups[i].unplugAtReport) {
      triggers_.emplace_back(*at, [this, i, name, at] {
        if (hotPlugNote_)
          hotPlugNote_(name + " unplugged after data report " + std::to_string(*at));
        Unplug(i);
      });
    }
    if (const auto at = setups[i].plugAtReport) {
      triggers_.emplace_back(*at, [this, i, name, at] {
        if (hotPlugNote_)
          hotPlugNote_(name + " plugged in after data report " + std::to_string(*at));
        Plug(i);
      });
    }
  }
  // Present before the window opens, as when the program is started: no broadcast.
  for (const auto& device : devices_) {
    if (device.setup.plugged) PlugDevice(device, {});
  }
  dialog_ = std::make_unique<CORVIKOTATOOLSDlg>();
  if (sim::OpenDialog(*dialog_)) window_ = dialog_->Window();
}

Machine::~Machine() {
  if (Opened()) sim::CloseDialog(*dialog_);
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

void Machine::Plug(std::size_t index) {
  PlugDevice(devices_[index],
             [this](std::uint32_t event, const std::wstring& name) { Broadcast(event, name); });
}

bool Machine::Unplug(std::size_t index) {
  return UnplugDevice(devices_[index], [this](std::uint32_t event, const std::wstring& name) {
    Broadcast(event, name);
  });
}

void Machine::Broadcast(std::uint32_t event, const std::wstring& name) const {
  const auto bytes = sim::DeviceInterfaceBroadcast(name);
  sim::DeliverDeviceChange(window_, event, std::span<const std::uint8_t>(bytes));
}

// Runs on the worker under the bus lock: the hot-plug itself waits for the worker's
// next pause, a fixed point of the upgrade on either clock.
void Machine::OnDataReport() {
  const int count = ++dataReports_;
  for (const auto& [at, action] : triggers_) {
    if (at == count) sim::Schedule(0, action);
  }
}

std::wstring Machine::StatusText() const {
  const auto status = sim::ViewControl(window_, IDC_STATUS);
  return status ? status->text : std::wstring();
}

bool Machine::Progress(int& high, int& position) const {
  int bar = 0;
  switch (UpgradeState.UpgradeTarget) {
    case kTargetMouse:
      bar = IDC_MOUSE_PROGRESS;
      break;
    case kTargetReceiver1K:
      bar = IDC_RECEIVER_1K_PROGRESS;
      break;
    case kTargetReceiver8KOutput:
    case kTargetReceiver8KBootMode:
      bar = IDC_RECEIVER_8K_PROGRESS;
      break;
    default:
      return false;
  }
  const auto view = sim::ViewControl(window_, bar);
  if (!view) return false;
  high = view->rangeHigh;
  position = view->position;
  return true;
}

}  // namespace orvik_sim
