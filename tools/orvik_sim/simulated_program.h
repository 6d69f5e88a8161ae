// The application's main window on a fresh simulated machine, on this thread, which is its
// user-interface thread and the only one that pumps it: an empty bus, the chosen clock,
// the transcript on or off, and the program's records as at its start. Its end closes the
// window, waits for a worker still running and leaves the machine empty again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/orvik_ota_tools_dlg.h"
#include "texts/texts.h"

namespace orvik_sim {

struct ClockChoice {
  bool real = false;
  double speed = 1.0;
};

class SimulatedProgram {
 public:
  SimulatedProgram(ClockChoice clock, bool transcript,
                   std::size_t language = texts::ChineseLanguage());
  ~SimulatedProgram();
  SimulatedProgram(const SimulatedProgram&) = delete;
  SimulatedProgram& operator=(const SimulatedProgram&) = delete;

  // Opens the main dialog with the devices plugged in so far, as at program start. False
  // when its template cannot be found.
  bool Open();
  bool Opened() const { return window_.value != nullptr; }
  ui::WindowHandle Window() const { return window_; }

  // Closes the window and waits for a worker still running. The end does it too; an owner
  // whose devices a worker may call does it before they go.
  void Close();

  // Delivers a device-interface broadcast of the name to the open window from this thread.
  void Broadcast(std::uint32_t event, const std::wstring& name) const;
  std::wstring StatusText() const;
  bool LastUpgradeSucceeded() const;

 private:
  std::unique_ptr<CORVIKOTATOOLSDlg> dialog_;
  ui::WindowHandle window_;
};

}  // namespace orvik_sim
