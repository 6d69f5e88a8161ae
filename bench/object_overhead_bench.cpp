// Overhead over the mandated pauses: one 4096-byte object of a mouse upgrade on the real
// clock, against a device that answers at once, from its create command reaching the
// device to the answer of its last verify, divided by the pauses the protocol mandates
// in that span. It measures the tool and the host's sleep accuracy, not the timer
// granularity of Windows; the same pauses slept without the tool tell the two apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>

#include "bench/bench_machine.h"
#include "bench/report_watch.h"
#include "sim/clock/virtual_clock.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/ota_device.h"
#include "sim/machine/resources_sim.h"
#include "support/test_image.h"
#include "update/firmware_catalogue.h"
#include "update/ota_reports.h"
#include "update/upgrade_steps.h"

namespace bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr std::uint32_t kObjectBytes = kObjectSize;
constexpr std::uint32_t kPacketSize = kDefaultPacketSize;
constexpr std::uint32_t kPacketsPerBatch = kDefaultPacketsPerBatch;
constexpr std::uint32_t kMouseReportDelayMs = kMouseDataReportPauseMs;
constexpr std::uint32_t kCreateSettleMs = kObjectCreateStep.settleMs;
constexpr std::uint32_t kVerifyLeadMs = kVerifyPauseMs;
constexpr std::uint32_t kVerifySettleMs = kObjectVerifyStep.settleMs;

constexpr std::uint32_t kReports = (kObjectBytes + kPacketSize - 1) / kPacketSize;
constexpr std::uint32_t kBatches =
    (kObjectBytes + kPacketSize * kPacketsPerBatch - 1) / (kPacketSize * kPacketsPerBatch);

// The protocol's pauses from the create command's arrival to the last verify's answer:
// the create's settle time, the delay before each data report, and before each verify
// its lead pause and, after it, its settle time. No poll interval: the device answers
// every command at the first read.
constexpr std::uint32_t kMandatedMs =
    kCreateSettleMs + kReports * kMouseReportDelayMs + kBatches * (kVerifyLeadMs + kVerifySettleMs);
static_assert(kMandatedMs == 7110);

bool IsCommand(std::span<const std::uint8_t> report, std::uint8_t command) {
  // A boot switch carries 0x50 in byte 1 in place of a checksum.
  return report.size() > 6 && report[0] == kOtaReportId && report[6] == command &&
         report[1] != 0x50;
}

// Written on the worker's thread, read once it has been joined.
struct ObjectSpan {
  Steady::time_point start;
  Steady::time_point end;
  std::uint64_t startMs = 0;
  std::uint64_t endMs = 0;
  std::uint32_t verifies = 0;
  bool ended = false;
};

// A mouse upgrade of an image of one object from the click to the result; nullopt
// unless it ended in success with the device holding the image.
std::optional<ObjectSpan> RunOneObject(Clock clock) {
  BenchMachine machine(clock);
  const auto image = testing_support::MakeImage(kObjectBytes);
  sim::ReplaceResource(kImageMouseT81Sensor3395, image);
  auto ota = std::make_shared<sim::OtaDevice>();
  ObjectSpan span;
  auto watch = std::make_shared<ReportWatch>(
      ota, [&span](ReportKind kind, std::span<const std::uint8_t> report) {
        const auto now = Steady::now();
        if (kind == ReportKind::featureSet && IsCommand(report, CMD_FW_OBJECT_CREATE)) {
          span.start = now;
          span.startMs = sim::NowMs();
        } else if (kind == ReportKind::featureSet && IsCommand(report, CMD_FW_OBJECT_VERIFY)) {
          ++span.verifies;
        } else if (kind == ReportKind::featureGet && span.verifies == kBatches && !span.ended) {
          span.end = now;
          span.endMs = sim::NowMs();
          span.ended = true;
        }
      });
  sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(1), {.ota = watch}));
  if (!machine.Open() || !machine.ClickAndFinish(IDC_MOUSE_UPGRADE)) return std::nullopt;
  if (machine.StatusText() != L"升级成功" || !ota->UpgradeComplete() || ota->Image() != image ||
      !span.ended) {
    return std::nullopt;
  }
  return span;
}

// The same pauses slept back to back on the same clock, without the tool: what the
// host's sleep accuracy alone adds to them.
double SleepOnlySeconds() {
  sim::UseRealClock();
  const auto start = Steady::now();
  sim::SleepOnClock(kCreateSettleMs);
  for (std::uint32_t batch = 0, reports = 0; batch < kBatches; ++batch) {
    for (std::uint32_t k = 0; k < kPacketsPerBatch && reports < kReports; ++k, ++reports) {
      sim::SleepOnClock(kMouseReportDelayMs);
    }
    sim::SleepOnClock(kVerifyLeadMs);
    sim::SleepOnClock(kVerifySettleMs);
  }
  return std::chrono::duration<double>(Steady::now() - start).count();
}

void ObjectOverhead(benchmark::State& state) {
  // On the virtual clock the span holds exactly the pauses the tool makes: they must be
  // the protocol's, or the ratio would compare the wrong things.
  const auto paced = RunOneObject(Clock::virtualTime);
  if (!paced) {
    state.SkipWithError("the one-object upgrade failed on the virtual clock");
    return;
  }
  if (paced->endMs - paced->startMs != kMandatedMs) {
    state.SkipWithError("the tool's pauses in one object are not the protocol's");
    return;
  }
  double wallSeconds = 0;
  double sleepOnlySeconds = 0;
  for (auto _ : state) {
    const auto run = RunOneObject(Clock::real);
    if (!run) {
      state.SkipWithError("the one-object upgrade failed on the real clock");
      break;
    }
    const std::chrono::duration<double> wall = run->end - run->start;
    state.SetIterationTime(wall.count());
    wallSeconds += wall.count();
    sleepOnlySeconds += SleepOnlySeconds();
  }
  if (state.iterations() == 0 || state.error_occurred()) return;
  const double iterations = static_cast<double>(state.iterations());
  const double wallMs = wallSeconds * 1000.0 / iterations;
  const double sleepOnlyMs = sleepOnlySeconds * 1000.0 / iterations;
  state.counters["mandated_ms"] = kMandatedMs;
  state.counters["wall_ms"] = wallMs;
  state.counters["ratio"] = wallMs / kMandatedMs;
  state.counters["sleep_only_ms"] = sleepOnlyMs;
  state.counters["tool_ms"] = wallMs - sleepOnlyMs;
}

BENCHMARK(ObjectOverhead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
