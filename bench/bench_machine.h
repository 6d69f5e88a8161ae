// A fresh simulated machine for one benchmark run: an empty bus, the chosen clock, the
// transcript off, the program's records as at its start, and the main dialog on this
// thread, which is its user-interface thread and the only one that pumps it.
#pragma once

#include <cstdint>
#include <string>

#include "sim/bus/usb_device.h"
#include "sim/devices/restarting_receiver.h"
#include "tools/orvik_sim/simulated_program.h"

namespace bench {

enum class Clock { virtualTime, real };

class BenchMachine {
 public:
  explicit BenchMachine(Clock clock);

  // Opens the main dialog with the devices plugged in so far, as at program start.
  // False when its template cannot be found.
  bool Open() { return program_.Open(); }
  ui::WindowHandle Window() const { return program_.Window(); }

  // Clicks the button and handles the window's messages until the worker's result has
  // been handled and the queue is idle. False when no result came within the guard.
  bool ClickAndFinish(int button);
  std::wstring StatusText() const { return program_.StatusText(); }

  // Plugs the device in or out and announces it to the open window from this thread.
  void Arrive(const sim::UsbDevice& device);
  void Leave(const sim::UsbDevice& device);

  // An 8K receiver of model 3 whose restart is announced to this machine's window and
  // takes no time of the device's own. Not plugged in yet.
  sim::RestartingReceiver MakeReceiverModel3(int port);

 private:
  orvik_sim::SimulatedProgram program_;
};

}  // namespace bench
