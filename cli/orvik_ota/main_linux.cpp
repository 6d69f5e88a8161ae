// orvik-ota on Linux: the hidraw backend, the kernel's uevents as the window's device
// broadcasts, and signals taken by a thread of their own.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/orvik_ota/orvik_ota.h"
#include "cli/orvik_ota/signal_watch.h"
#include "platform/device_broadcast.h"
#include "platform/headless/dialog_headless.h"
#include "platform/linux/device_watch.h"
#include "platform/posix/pause_posix.h"
#include "texts/language_choice.h"
#include "texts/texts.h"
#include "transcript/transcript.h"

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread inherits the mask.
  orvik_ota::BlockTerminationSignals();
  // Chosen as gettext would choose a program's messages, before any text is shown.
  texts::SetLanguage(texts::ChooseLanguage(
      texts::GettextLanguages([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      })));
  orvik_ota::SignalWatch signals;

  std::atomic<void*> window{nullptr};
  hidraw::DeviceWatch watch;
  orvik_ota::Environment environment;
  // Without the watch, arrivals go unannounced: the boot-mode stage looks for the
  // restarted receiver among the present nodes, and the run says so.
  watch.Start(
      [&window](const hidraw::DeviceBroadcast& broadcast) {
        if (void* open = window.load()) {
          const auto bytes = ui::DeviceInterfaceBroadcast(broadcast.name);
          headless::DeliverDeviceChange(ui::WindowHandle{open}, broadcast.event,
                                        std::span<const std::uint8_t>(bytes));
        }
      },
      &environment.deviceWatchFailure);

  environment.terminal = isatty(STDOUT_FILENO) != 0;
  environment.watchInterrupts = [&signals](std::function<void(orvik_ota::SignalAction)> act) {
    return signals.Start(std::move(act));
  };
  environment.setInTransfer = [&signals](bool inTransfer) { signals.SetTransfer(inTransfer); };
  environment.setPauseSpeed = [](double speed) {
    posix::SetPauseSpeed(speed);
    // The transcript's times, scaled as the pauses are.
    transcript::UseSteadyClock(speed);
  };
  environment.onWindow = [&window](ui::WindowHandle handle) { window = handle.value; };

  const int status =
      orvik_ota::RunOrvikOta(std::vector<std::string>(argv + 1, argv + argc), environment);
  // A worker stopped by the user may still run; nothing is left to wait for.
  std::fflush(nullptr);
  std::_Exit(status);
}
