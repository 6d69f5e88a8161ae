// The tool's own work for a whole upgrade, on the virtual clock where pauses cost
// nothing: the process's CPU time from the click to the handled result (the worker, the
// device models and the user-interface thread's handling of every progress message), per
// upgrade and per data report. An 8K receiver's upgrade is split where the stream of its
// second image begins.
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <optional>
#include <span>

#include "bench/bench_machine.h"
#include "bench/report_watch.h"
#include "sim/devices/boot_mode_device.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "sim/devices/ota_device.h"
#include "sim/devices/output_report_device.h"
#include "update/ota_reports.h"

namespace bench {
namespace {

// Each subject picks the upgrade button and the devices plugged in UpgradeOnce; only the two 8K
// receivers have a second stage.
enum class Subject { mouse, receiver1K, receiver8KModel2, receiver8KModel3 };

// mouseModel and mouseSensor are read only for Subject::mouse, where they form the mouse's
// identity answer.
struct Case {
  Subject subject;
  std::uint8_t mouseModel = 0;
  std::uint8_t mouseSensor = 0;
};

// The CPU time of every thread of the process, so the worker, the device models and the
// user-interface thread all count, while waits on the virtual clock add nothing.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The framing reports of each second-image stream: header or start report, end report.
constexpr int kFramingReports = 2;

// mainCpu and secondCpu are in seconds; the report counts are data reports only.
struct Work {
  double mainCpu = 0;
  double secondCpu = 0;
  int mainReports = 0;
  int secondReports = 0;
};

// Written by the thread that sends the stream's first report, read after the worker
// has been joined.
struct SecondStageStart {
  double cpu = 0;
  bool seen = false;

  // Only the first call records, so the split stays where the stream began, however many reports
  // of the stream follow.
  void Mark() {
    if (seen) return;
    cpu = ProcessCpuSeconds();
    seen = true;
  }
};

// A feature report whose bytes 1 and 2 both carry 0x50 marks the boot switch that starts the
// second image of a model 3 receiver.
bool IsBootSwitch(std::span<const std::uint8_t> report) {
  return report.size() > 2 && report[0] == kOtaReportId && report[1] == 0x50 && report[2] == 0x50;
}

// Nullopt unless the upgrade ended in success with the device holding every image.
std::optional<Work> UpgradeOnce(const Case& c) {
  BenchMachine machine(Clock::virtualTime);
  SecondStageStart second;
  auto ota = std::make_shared<sim::OtaDevice>();
  std::shared_ptr<sim::OutputReportDevice> output;
  std::shared_ptr<sim::BootModeDevice> boot;
  int button = IDC_MOUSE_UPGRADE;
  switch (c.subject) {
    case Subject::mouse: {
      // For example, mouseSensor 1 gives 0xF1.
      const auto sensorByte = static_cast<std::uint8_t>(0xF0 + c.mouseSensor);
      sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(1),
                                        {.ota = ota,
                                         .identity = sim::IdentityAnswering(
                                             sim::MouseIdentityAnswer(c.mouseModel, sensorByte))}));
      break;
    }
    case Subject::receiver1K:
      button = IDC_RECEIVER_1K_UPGRADE;
      sim::PlugUsbDevice(sim::MakeReceiver(
          sim::OwnHub(1),
          {.ota = ota, .identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(1, 0))}));
      break;
    case Subject::receiver8KModel2: {
      button = IDC_RECEIVER_8K_UPGRADE;
      output = std::make_shared<sim::OutputReportDevice>();
      // Every report reaching the output interface marks the split, but only the first, the
      // stream's start, is kept.
      auto watch = std::make_shared<ReportWatch>(
          output, [&second](ReportKind, std::span<const std::uint8_t>) { second.Mark(); });
      sim::PlugUsbDevice(sim::MakeReceiver(
          sim::OwnHub(1), {.ota = ota,
                           .identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(2, 0xFA)),
                           .output = watch}));
      break;
    }
    case Subject::receiver8KModel3: {
      button = IDC_RECEIVER_8K_UPGRADE;
      auto receiver = machine.MakeReceiverModel3(1);
      ota = receiver.ota;
      boot = receiver.boot;
      // The watch replaces the receiver's OTA model before it is plugged and wraps the same ota
      // object, so ota->UpgradeComplete below still reads the device's state.
      receiver.receiver.Interface(sim::InterfaceRole::ota).model = std::make_shared<ReportWatch>(
          ota, [&second](ReportKind kind, std::span<const std::uint8_t> report) {
            if (kind == ReportKind::featureSet && IsBootSwitch(report)) second.Mark();
          });
      sim::PlugUsbDevice(receiver.receiver);
      break;
    }
  }
  if (!machine.Open()) return std::nullopt;
  // CPU time is taken only around the click, so the opening scan of machine.Open is left out.
  const double start = ProcessCpuSeconds();
  const bool ended = machine.ClickAndFinish(button);
  const double end = ProcessCpuSeconds();
  // A device that this subject does not have counts as done.
  const bool secondDone = (output == nullptr || output->TransferComplete()) &&
                          (boot == nullptr || boot->TransferComplete());
  if (!ended || machine.StatusText() != L"升级成功" || !ota->UpgradeComplete() || !secondDone ||
      (output != nullptr || boot != nullptr) != second.seen) {
    return std::nullopt;
  }
  Work work;
  // For example, with start 1.00 s, a mark at 1.30 s and end 1.50 s, the main stage takes 0.30 s
  // and the second 0.20 s; without a mark, all of end minus start is main.
  work.mainCpu = (second.seen ? second.cpu : end) - start;
  work.secondCpu = second.seen ? end - second.cpu : 0;
  work.mainReports = ota->DataReportsReceived();
  // The header or start report and the end report carry no image data, so they are not counted.
  if (output) work.secondReports = output->ReportsReceived() - kFramingReports;
  if (boot) work.secondReports = boot->ReportsReceived() - kFramingReports;
  return work;
}

// Each iteration builds a fresh machine; the manual iteration time is the CPU time, not the wall
// time. The report counts are kept from the last run, while the CPU times are summed and averaged
// over the iterations.
void UpgradeWork(benchmark::State& state, Case c) {
  Work total;
  for (auto _ : state) {
    const auto work = UpgradeOnce(c);
    if (!work) {
      state.SkipWithError("the upgrade did not end with the device holding every image");
      break;
    }
    state.SetIterationTime(work->mainCpu + work->secondCpu);
    total.mainCpu += work->mainCpu;
    total.secondCpu += work->secondCpu;
    total.mainReports = work->mainReports;
    total.secondReports = work->secondReports;
  }
  // No counters are written after a failed run or a run with no data reports, which also avoids
  // dividing by zero.
  if (state.iterations() == 0 || total.mainReports == 0) return;
  const double upgrades = static_cast<double>(state.iterations());
  state.counters["main_us"] = total.mainCpu * 1e6 / upgrades;
  state.counters["main_reports"] = total.mainReports;
  state.counters["main_us_per_report"] = total.mainCpu * 1e6 / upgrades / total.mainReports;
  // Only the 8K receivers have second-stage reports.
  if (total.secondReports == 0) return;
  state.counters["second_us"] = total.secondCpu * 1e6 / upgrades;
  state.counters["second_reports"] = total.secondReports;
  state.counters["second_us_per_report"] = total.secondCpu * 1e6 / upgrades / total.secondReports;
}

// The two numbers of each mouse case are the model and the sensor given to its identity answer.
BENCHMARK_CAPTURE(UpgradeWork, image_283_mouse_T81_3395, Case{Subject::mouse, 2, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UpgradeWork, image_284_mouse_T81_3950, Case{Subject::mouse, 2, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UpgradeWork, image_285_mouse_T82_3395, Case{Subject::mouse, 3, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UpgradeWork, image_286_mouse_T82_3950, Case{Subject::mouse, 3, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UpgradeWork, image_276_receiver_1K, Case{Subject::receiver1K})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UpgradeWork, images_255_277_receiver_8K_A, Case{Subject::receiver8KModel2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UpgradeWork, images_250_278_receiver_8K_B, Case{Subject::receiver8KModel3})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
