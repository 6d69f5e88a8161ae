// orvik-ota-sim.exe: orvik-ota's Windows program as it ships (its front end, its session
// window, its console handler, its lock) with the simulated bus in place of the Win32 HID
// backend, for the tests under Wine. Its own options come first:
//   --device=SPEC       a device as orvik-sim describes it ("mouse", "receiver-8k-b",
//                       "mouse:never=verify"), plugged in at start; repeatable
//   --boot-receiver     a receiver left in boot mode, plugged in at start
//   --interrupt-at=R    Ctrl-C through the console after the Rth data report; repeatable
//   --speed=S           the devices' clock runs S times faster than real time (default 20)
//   --outcomes=FILE     what each device holds at the end, one line each
// and everything after them is orvik-ota's command line.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cli/console/standard_stream_win32.h"
#include "cli/orvik_ota/console_interrupts_win32.h"
#include "cli/orvik_ota/orvik_ota.h"
#include "platform/headless/dialog_headless.h"
#include "platform/win32/process_setup_win32.h"
#include "sim/bus/hid_bus.h"
#include "sim/clock/virtual_clock.h"
#include "sim/devices/device_layouts.h"
#include "texts/utf8.h"
#include "tools/orvik_sim/device_setup.h"
#include "tools/orvik_sim/simulated_devices.h"
#include "transcript/transcript.h"

namespace {

struct Options {
  std::vector<std::string> devices;
  bool bootReceiver = false;
  std::vector<int> interruptAt;
  double speed = 20;
  std::string outcomes;
  std::vector<std::string> command;
};

bool TakeValue(const std::string& arg, const char* name, std::string& value) {
  const std::string prefix = std::string(name) + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string value;
    if (TakeValue(args[i], "--device", value)) {
      options.devices.push_back(value);
    } else if (args[i] == "--boot-receiver") {
      options.bootReceiver = true;
    } else if (TakeValue(args[i], "--interrupt-at", value)) {
      options.interruptAt.push_back(std::atoi(value.c_str()));
    } else if (TakeValue(args[i], "--speed", value)) {
      options.speed = std::atof(value.c_str());
    } else if (TakeValue(args[i], "--outcomes", value)) {
      options.outcomes = value;
    } else {
      break;
    }
  }
  options.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return options;
}

// The console's own Ctrl-C, as a user at the keyboard would send it: to every program of
// the console, through its control handler.
void PressCtrlC() {
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  win32::PrepareProcess();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(texts::Utf8(argv[i]));
  const Options options = ParseOptions(args);

  std::atomic<void*> window{nullptr};
  const sim::DeviceBroadcast broadcast = [&window](std::uint32_t event, const std::wstring& name) {
    if (void* open = window.load()) {
      const auto bytes = ui::DeviceInterfaceBroadcast(name);
      headless::DeliverDeviceChange(ui::WindowHandle{open}, event,
                                    std::span<const std::uint8_t>(bytes));
    }
  };
  sim::UseRealClock(options.speed);
  std::vector<orvik_sim::DeviceSetup> setups;
  for (const std::string& text : options.devices) {
    auto parsed = orvik_sim::ParseDeviceSetup(text);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
      std::fprintf(stderr, "orvik-ota-sim: %s\n", error->c_str());
      return 2;
    }
    setups.push_back(std::get<orvik_sim::DeviceSetup>(parsed));
  }
  auto placed = orvik_sim::PlaceDevices(setups);
  if (const auto* error = std::get_if<std::string>(&placed)) {
    std::fprintf(stderr, "orvik-ota-sim: %s\n", error->c_str());
    return 2;
  }
  auto dataReports = std::make_shared<std::atomic<int>>(0);
  std::vector<orvik_sim::SimulatedDevice> devices;
  const auto& places = std::get<std::vector<sim::UsbPlace>>(placed);
  for (std::size_t i = 0; i < setups.size(); ++i) {
    devices.push_back(orvik_sim::BuildDevice(setups[i], places[i], broadcast,
                                             [dataReports, at = options.interruptAt] {
                                               const int count = ++*dataReports;
                                               for (const int report : at) {
                                                 if (report == count) PressCtrlC();
                                               }
                                             }));
    if (setups[i].plugged) orvik_sim::PlugDevice(devices.back(), {});
  }
  if (options.bootReceiver) {
    sim::PlugUsbDevice(sim::MakeBootModeReceiver(sim::OwnHub(200)));
  }

  orvik_ota::ConsoleInterrupts interrupts;
  orvik_ota::Environment environment;
  environment.out = console::StandardWriter(STD_OUTPUT_HANDLE, stdout);
  environment.err = console::StandardWriter(STD_ERROR_HANDLE, stderr);
  // Wine gives a program started from a script a console that takes no control events:
  // the twin makes one of its own, after its output is bound to the script's pipe.
  if (!options.interruptAt.empty()) {
    FreeConsole();
    AllocConsole();
  }
  environment.lockName = "orvik-ota";
  environment.watchInterrupts = [&interrupts](std::function<void(orvik_ota::SignalAction)> act) {
    return interrupts.Start(std::move(act));
  };
  environment.setInTransfer = [&interrupts](bool inTransfer) {
    interrupts.SetTransfer(inTransfer);
  };
  environment.onWindow = [&window](ui::WindowHandle handle) { window = handle.value; };
  const int status = orvik_ota::RunOrvikOta(options.command, environment);

  if (!options.outcomes.empty()) {
    std::ofstream out(options.outcomes, std::ios::binary);
    for (const auto& device : devices) {
      const auto outcome = orvik_sim::DescribeOutcome(device);
      out << (outcome.holdsAll ? "complete: " : "incomplete: ") << outcome.text << '\n';
    }
  }
  std::fflush(nullptr);
  std::_Exit(status);
}
