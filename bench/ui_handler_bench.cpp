// The longest time the user-interface thread spends in one message handler, on the
// headless backend with a bus of three devices: start-up, every upgrade button with the
// progress and result of its upgrade, a receiver swapped, its restart into boot mode,
// and the check button. The virtual clock leaves the identity pauses out and the handler
// timer the modal boxes. Both second images go out on the worker, as the main images do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

#include "bench/bench_machine.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/dialog_headless.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "sim/devices/output_report_device.h"

namespace bench {
namespace {

struct HandlerTimes {
  std::chrono::nanoseconds longest{0};
  ui::Message longestMessage = 0;
  ui::WParam longestWParam = 0;
  int handlers = 0;
};

// Nullopt when a step of the scenario did not end as it should.
std::optional<HandlerTimes> RunScenario() {
  BenchMachine machine(Clock::virtualTime);
  HandlerTimes times;
  headless::TimeHandlers(
      [&](ui::Message message, ui::WParam wParam, std::chrono::nanoseconds spent) {
        ++times.handlers;
        if (spent > times.longest) {
          times.longest = spent;
          times.longestMessage = message;
          times.longestWParam = wParam;
        }
      });

  const auto output = std::make_shared<sim::OutputReportDevice>();
  const auto model2 = sim::MakeReceiver(
      sim::OwnHub(3),
      {.identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(2, 0xFA)), .output = output});
  sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(1)));
  sim::PlugUsbDevice(sim::MakeReceiver(sim::OwnHub(2)));
  sim::PlugUsbDevice(model2);
  const auto succeeded = [&machine](int button) {
    return machine.ClickAndFinish(button) && machine.StatusText() == L"升级成功";
  };
  bool ok = machine.Open() && succeeded(IDC_MOUSE_UPGRADE) && succeeded(IDC_RECEIVER_1K_UPGRADE);
  ok = ok && succeeded(IDC_RECEIVER_8K_UPGRADE) && output->TransferComplete();
  auto model3 = machine.MakeReceiverModel3(4);
  if (ok) {
    machine.Leave(model2);
    machine.Arrive(model3.receiver);
  }
  ok = ok && succeeded(IDC_RECEIVER_8K_UPGRADE) && model3.boot->TransferComplete();
  if (ok) {
    headless::ClickButton(machine.Window(), IDC_CHECK);
    headless::PumpUntilIdle();
  }
  headless::TimeHandlers(nullptr);
  if (!ok) return std::nullopt;
  return times;
}

void UiHandlers(benchmark::State& state) {
  HandlerTimes worst;
  for (auto _ : state) {
    const auto times = RunScenario();
    if (!times) {
      state.SkipWithError("an upgrade of the scenario did not succeed");
      break;
    }
    if (times->longest > worst.longest) {
      worst.longest = times->longest;
      worst.longestMessage = times->longestMessage;
      worst.longestWParam = times->longestWParam;
    }
    worst.handlers = times->handlers;
  }
  if (worst.handlers == 0) return;
  using Micro = std::chrono::duration<double, std::micro>;
  state.counters["handlers"] = worst.handlers;
  state.counters["longest_us"] = Micro(worst.longest).count();
  state.counters["longest_message"] = static_cast<double>(worst.longestMessage);
  state.counters["longest_wparam"] = static_cast<double>(worst.longestWParam);
}

// Each iteration runs the whole scenario; the figures are the worst of them.
BENCHMARK(UiHandlers)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
