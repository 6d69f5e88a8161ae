#include "tools/orvik_sim/machine.h"

#include <variant>

#include "platform/headless/dialog_driver.h"
#include "sim/clock/virtual_clock.h"
#include "state/upgrade_state.h"

namespace orvik_sim {

Machine::Machine(const std::vector<DeviceSetup>& setups, ClockChoice clock, std::size_t language)
    : program_(clock, true, language) {
  const auto broadcast = [this](std::uint32_t event, const std::wstring& name) {
    Broadcast(event, name);
  };
  // The options were checked: no two devices share a port.
  const auto places = std::get<std::vector<sim::UsbPlace>>(PlaceDevices(setups));
  devices_.reserve(setups.size());
  for (std::size_t i = 0; i < setups.size(); ++i) {
    devices_.push_back(BuildDevice(setups[i], places[i], broadcast, [this] { OnDataReport(); }));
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
  program_.Open();
}

// The worker may still report data reports to the triggers, which go before the program.
Machine::~Machine() {
  program_.Close();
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

// Runs on the worker under the bus lock: the hot-plug itself waits for the worker's
// next pause, a fixed point of the upgrade on either clock.
void Machine::OnDataReport() {
  const int count = ++dataReports_;
  for (const auto& [at, action] : triggers_) {
    if (at == count) sim::Schedule(0, action);
  }
}

bool Machine::Progress(int& high, int& position) const {
  const int bar = ProgressBarIdOf(UpgradeState.UpgradeTarget);
  if (bar == 0) return false;
  const auto view = headless::ViewControl(Window(), bar);
  if (!view) return false;
  high = view->rangeHigh;
  position = view->position;
  return true;
}

}  // namespace orvik_sim
