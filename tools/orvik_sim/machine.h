// The simulated machine of one run: a fresh bus with the run's devices, the chosen
// clock, the transcript on, and the application's main window open on this thread,
// which is its user-interface thread and the only one that pumps it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "texts/texts.h"
#include "tools/orvik_sim/simulated_devices.h"
#include "tools/orvik_sim/simulated_program.h"

namespace orvik_sim {

class Machine {
 public:
  // `language`: the table's index of the texts the window shows.
  Machine(const std::vector<DeviceSetup>& setups, ClockChoice clock,
          std::size_t language = texts::ChineseLanguage());
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // False when the main window could not be made from its template.
  bool Opened() const { return program_.Opened(); }
  ui::WindowHandle Window() const { return program_.Window(); }
  const std::vector<SimulatedDevice>& Devices() const { return devices_; }

  // Device `index` (from 0) arrives or leaves now, announced to the window.
  void Plug(std::size_t index);
  // False when it was not plugged in.
  bool Unplug(std::size_t index);

  // Told of every hot-plug a device key caused, on the thread that made it.
  void OnHotPlug(std::function<void(const std::string&)> note) { hotPlugNote_ = std::move(note); }

  std::wstring StatusText() const { return program_.StatusText(); }
  bool LastUpgradeSucceeded() const { return program_.LastUpgradeSucceeded(); }
  // The range and position of the running target's progress bar; false without one.
  bool Progress(int& high, int& position) const;

 private:
  void OnDataReport();
  void Broadcast(std::uint32_t event, const std::wstring& name) const {
    program_.Broadcast(event, name);
  }

  // First, so that it ends last: the devices go only once the program is over.
  SimulatedProgram program_;
  std::vector<SimulatedDevice> devices_;
  // Hot-plugs tied to the run's data report count; fixed once the machine is built.
  std::vector<std::pair<int, std::function<void()>>> triggers_;
  std::atomic<int> dataReports_{0};
  std::function<void(const std::string&)> hotPlugNote_;
};

}  // namespace orvik_sim
