// orvik-ota on Windows: the Win32 HID backend, a hidden window of its own for the
// device broadcasts and the session's end, and the console's Ctrl-C through its control
// handler. Its language is the user's display language, as the window's.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "cli/console/standard_stream_win32.h"
#include "cli/orvik_ota/console_interrupts_win32.h"
#include "cli/orvik_ota/orvik_ota.h"
#include "platform/headless/dialog_headless.h"
#include "platform/win32/pause_speed_win32.h"
#include "platform/win32/process_setup_win32.h"
#include "platform/win32/session_window_win32.h"
#include "texts/utf8.h"
#include "transcript/transcript.h"

int wmain(int argc, wchar_t** argv) {
  win32::PrepareProcess();
  orvik_ota::ConsoleInterrupts interrupts;

  std::atomic<void*> window{nullptr};
  orvik_ota::Environment environment;
  environment.out = console::StandardWriter(STD_OUTPUT_HANDLE, stdout);
  environment.err = console::StandardWriter(STD_ERROR_HANDLE, stderr);
  environment.terminal = console::TakesControlSequences(STD_OUTPUT_HANDLE);
  // Without the window, arrivals go unannounced: the boot-mode stage looks for the
  // restarted receiver among the present devices, and the run says so.
  const bool watching = win32::StartSessionWindow(
      [&window](std::uint32_t event, std::span<const std::uint8_t> broadcast) {
        if (void* open = window.load()) {
          headless::DeliverDeviceChange(ui::WindowHandle{open}, event, broadcast);
        }
      });
  if (!watching) {
    environment.deviceWatchFailure =
        "the hidden window for device broadcasts could not be made (error " +
        std::to_string(GetLastError()) + ")";
  }
  environment.watchInterrupts = [&interrupts](std::function<void(orvik_ota::SignalAction)> act) {
    return interrupts.Start(std::move(act));
  };
  environment.setInTransfer = [&interrupts](bool inTransfer) {
    interrupts.SetTransfer(inTransfer);
  };
  environment.setPauseSpeed = [](double speed) {
    win32::SetPauseSpeed(speed);
    transcript::UseSteadyClock(speed);
  };
  environment.onWindow = [&window](ui::WindowHandle handle) { window = handle.value; };

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(texts::Utf8(argv[i]));
  const int status = orvik_ota::RunOrvikOta(args, environment);
  // A worker stopped by the user may still run; nothing is left to wait for.
  std::fflush(nullptr);
  std::_Exit(status);
}
