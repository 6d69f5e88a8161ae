/*
 * Collects each benchmark run's counters by run name and prints, after the usual console table,
 * five performance figures, each judged against a goal. ReportRuns keeps only per-iteration runs
 * and stores failed ones' messages apart. Finalize reads the stored counters through three
 * helpers: the spread of one counter over a name's repetitions, a counter taken from the
 * repetition that is lowest by some key, and a check that prints why a name has no successful run.
 * Every figure reports the best repetition and gives the worst in brackets.
 */
#include "bench/figure_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <ostream>

#include "platform/ui/messages.h"
#include "res/resource.h"
#include "update/ota_messages.h"

namespace bench {
namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;

// The goals of the figures.
constexpr double kMaxPauseRatio = 1.005;
constexpr double kMaxMicrosecondsPerDataReport = 5.0;
constexpr double kMaxHandlerMicroseconds = 2000.0;
constexpr double kMaxProgramBytes = 600 * kKiB;
constexpr double kMaxPeakResidentBytes = 10 * kMiB;
// The scan counts as linear while a further supported interface costs about the same
// at every size: quadratic growth would make each step dearer by the size it starts at.
constexpr double kMaxStepSpread = 1.5;

// The attribute lets the compiler check each call's arguments against its format string; vsnprintf
// cuts anything past 511 characters and still ends the text.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

const char* Verdict(bool met) {
  return met ? "met" : "NOT MET";
}

// A name with no value for the counter leaves runs at 0 and best and worst infinite; the first
// value found sets both.
struct Range {
  double best = std::numeric_limits<double>::infinity();
  double worst = -std::numeric_limits<double>::infinity();
  std::size_t runs = 0;
};

std::string ControlName(unsigned id) {
  switch (id) {
    case IDC_MOUSE_UPGRADE:
      return "the mouse upgrade button";
    case IDC_RECEIVER_1K_UPGRADE:
      return "the 1K receiver upgrade button";
    case IDC_RECEIVER_8K_UPGRADE:
      return "the 8K receiver upgrade button";
    case IDC_CHECK:
      return "the check button";
    default:
      return "control " + std::to_string(id);
  }
}

// Both arrive as counters, hence doubles; for WM_COMMAND the low word of wParam is the clicked
// control's id.
std::string MessageName(double message, double wParam) {
  const auto id = static_cast<unsigned>(message);
  const auto word = static_cast<unsigned>(wParam);
  switch (id) {
    case ui::kWmDestroy:
      return "WM_DESTROY";
    case ui::kWmInitDialog:
      return "WM_INITDIALOG, the start-up scan";
    case ui::kWmCommand:
      return "WM_COMMAND, a click of " + ControlName(word & 0xFFFF);
    case ui::kWmSysCommand:
      return "WM_SYSCOMMAND";
    case ui::kWmDeviceChange:
      return "WM_DEVICECHANGE";
    case WM_OTA_PROGRESS:
      return "WM_OTA_PROGRESS";
    case WM_OTA_RESULT:
      return "WM_OTA_RESULT";
    default:
      return Format("message 0x%04X", id);
  }
}

}  // namespace

// OO_None turns off colour and tabular output for the console table.
FigureReporter::FigureReporter() : benchmark::ConsoleReporter(OO_None) {}

void FigureReporter::ReportRuns(const std::vector<Run>& runs) {
  benchmark::ConsoleReporter::ReportRuns(runs);
  for (const auto& run : runs) {
    // Aggregate rows such as means are skipped, so each stored entry is one repetition.
    if (run.run_type != Run::RT_Iteration) continue;
    std::string name = run.run_name.function_name;
    // Parameterised runs are keyed with their argument, as in ScanCost/10, the form Finalize looks
    // up.
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    // A failed repetition records only its message; a name that also has successful repetitions is
    // still reported from those.
    if (run.error_occurred) {
      errors_[name] = run.error_message;
      continue;
    }
    Counters counters;
    for (const auto& [key, counter] : run.counters) counters[key] = counter.value;
    runs_[name].push_back(std::move(counters));
  }
}

void FigureReporter::Finalize() {
  std::ostream& out = GetOutputStream();
  const auto range = [this](const std::string& name, const std::string& counter) {
    Range r;
    const auto found = runs_.find(name);
    if (found == runs_.end()) return r;
    for (const auto& counters : found->second) {
      const auto value = counters.find(counter);
      if (value == counters.end()) continue;
      r.best = std::min(r.best, value->second);
      r.worst = std::max(r.worst, value->second);
      ++r.runs;
    }
    return r;
  };
  // The counter of the best repetition by `key`, the lowest.
  const auto atBest = [this](const std::string& name, const std::string& key,
                             const std::string& counter) -> double {
    // Returns 0 when the name has no runs or the chosen repetition lacks the counter, so a figure
    // then prints 0 rather than failing.
    const auto found = runs_.find(name);
    if (found == runs_.end() || found->second.empty()) return 0;
    const auto best = std::min_element(
        found->second.begin(), found->second.end(),
        [&key](const Counters& a, const Counters& b) { return a.at(key) < b.at(key); });
    const auto value = best->find(counter);
    return value != best->end() ? value->second : 0;
  };
  const auto missing = [&out, this](const std::string& name) {
    // Only a name with no successful repetition counts as missing; its line then carries the last
    // error message stored for it.
    if (runs_.count(name) != 0) return false;
    const auto error = errors_.find(name);
    out << "   " << name << ": not measured"
        << (error != errors_.end() ? ": " + error->second : std::string()) << "\n";
    return true;
  };

  out << "\n== Performance figures: best of the runs (worst in brackets) ==\n";

  out << "\n1. Overhead over the mandated pauses: one 4096-byte mouse object, real clock,\n"
         "   a device that answers at once. Goal: at most "
      << Format("%.3f", kMaxPauseRatio) << "\n";
  if (!missing("ObjectOverhead")) {
    const auto ratio = range("ObjectOverhead", "ratio");
    const auto wall = range("ObjectOverhead", "wall_ms");
    out << Format("   %.1f ms (%.1f) for %.0f ms of pauses: ratio %.4f (%.4f) over %zu runs: %s\n",
                  wall.best, wall.worst, atBest("ObjectOverhead", "ratio", "mandated_ms"),
                  ratio.best, ratio.worst, ratio.runs, Verdict(ratio.best <= kMaxPauseRatio));
    out << Format(
        "   of which the host's sleeps alone, without the tool: %.1f ms; the tool: %.1f ms\n",
        atBest("ObjectOverhead", "ratio", "sleep_only_ms"),
        atBest("ObjectOverhead", "ratio", "tool_ms"));
  }

  out << "\n2. The tool's own work per upgrade: CPU time of all threads, virtual clock,\n"
         "   transcript off. Goal: under "
      << Format("%.0f", kMaxMicrosecondsPerDataReport) << " us per data report\n";
  double worstPerReport = 0;
  bool anyUpgrade = false;
  for (const auto& [name, repetitions] : runs_) {
    // rfind from position 0 tests only for the prefix.
    if (name.rfind("UpgradeWork/", 0) != 0) continue;
    anyUpgrade = true;
    const std::string subject = name.substr(std::string("UpgradeWork/").size());
    for (const std::string part : {"main", "second"}) {
      const auto perReport = range(name, part + "_us_per_report");
      if (perReport.runs == 0) continue;
      const auto cpu = range(name, part + "_us");
      // Each image contributes its best repetition, so the verdict judges the costliest image at
      // its best, against a strict bound.
      worstPerReport = std::max(worstPerReport, perReport.best);
      out << Format("   %-36s %-6s %5.0f reports %9.1f us (%9.1f) %6.2f us (%6.2f) per report\n",
                    subject.c_str(), part.c_str(), atBest(name, part + "_us", part + "_reports"),
                    cpu.best, cpu.worst, perReport.best, perReport.worst);
    }
  }
  // Failed image runs are listed here, since the loop above only walks names with stored counters.
  for (const auto& [name, error] : errors_) {
    if (name.rfind("UpgradeWork/", 0) == 0)
      out << "   " << name << ": not measured: " << error << "\n";
  }
  if (anyUpgrade) {
    out << Format("   the costliest image: %.2f us per data report: %s\n", worstPerReport,
                  Verdict(worstPerReport < kMaxMicrosecondsPerDataReport));
  }

  out << "\n3. Scan cost: a Normal scan of supported devices among 50 foreign interfaces,\n"
         "   virtual clock. Goal: linear growth\n";
  // Supported interfaces and seconds per scan, by size.
  std::vector<std::pair<double, double>> points;
  // These sizes must match the ScanCost arguments the benchmark registers; a size not run prints
  // as not measured.
  for (const int devices : {1, 10, 30, 90}) {
    const std::string name = "ScanCost/" + std::to_string(devices);
    if (missing(name)) continue;
    const auto perInterface = range(name, "cpu_per_interface");
    const double interfaces = atBest(name, "cpu_per_interface", "interfaces");
    const double foreign = atBest(name, "cpu_per_interface", "foreign_interfaces");
    // The per-interface cost is over all interfaces, foreign included; times their count it gives
    // one scan, e.g. 200 ns over 60 interfaces is 12 us.
    const double perScan = perInterface.best * interfaces;
    std::string step;
    if (!points.empty()) {
      // Extra scan time over extra supported interfaces: 12 us at 10 supported then 30 us at 50
      // supported gives 18 us / 40 = 450 ns; the first size has no step.
      const double further =
          (perScan - points.back().second) / (interfaces - foreign - points.back().first);
      step = Format(", %4.0f ns per further supported interface", further * 1e9);
    }
    points.emplace_back(interfaces - foreign, perScan);
    out << Format(
        "   %2d devices, %3.0f interfaces: %6.1f us per scan, %5.0f ns (%5.0f) per interface%s\n",
        devices, interfaces, perScan * 1e6, perInterface.best * 1e9, perInterface.worst * 1e9,
        step.c_str());
  }
  // Three points give two steps to compare; steps of 400 and 560 ns give a spread of 1.4, within
  // 1.5, so met.
  if (points.size() >= 3) {
    double cheapest = std::numeric_limits<double>::infinity();
    double dearest = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
      const double further =
          (points[i].second - points[i - 1].second) / (points[i].first - points[i - 1].first);
      cheapest = std::min(cheapest, further);
      dearest = std::max(dearest, further);
    }
    out << Format("   the dearest step costs %.2f times the cheapest per further interface: %s\n",
                  dearest / cheapest, Verdict(dearest <= kMaxStepSpread * cheapest));
  }

  out << "\n4. The longest user-interface message handler, headless backend, bus of 3 devices,\n"
         "   identity pauses and modal boxes left out. Goal: under "
      << Format("%.0f", kMaxHandlerMicroseconds / 1000) << " ms\n";
  if (!missing("UiHandlers")) {
    const auto longest = range("UiHandlers", "longest_us");
    // The message and its wParam come from the repetition with the shortest longest handler, the
    // one whose time leads the line.
    out << Format("   longest: %.0f us (%.0f) in %s, of %.0f handlers: %s\n", longest.best,
                  longest.worst,
                  MessageName(atBest("UiHandlers", "longest_us", "longest_message"),
                              atBest("UiHandlers", "longest_us", "longest_wparam"))
                      .c_str(),
                  atBest("UiHandlers", "longest_us", "handlers"),
                  Verdict(longest.best < kMaxHandlerMicroseconds));
  }

  out << "\n5. Footprint. Goals: the program under " << Format("%.0f", kMaxProgramBytes / kKiB)
      << " KiB without its images, orvik-sim under " << Format("%.0f", kMaxPeakResidentBytes / kMiB)
      << " MiB resident\n";
  if (!missing("ProgramSize")) {
    const auto program = range("ProgramSize", "program_bytes");
    // The verdict judges program_bytes; the file and image sizes shown are those of the repetition
    // where it is lowest.
    out << Format(
        "   ORVIK-OTA-TOOLS.exe: %.0f bytes, less %.0f bytes of images: %.0f bytes "
        "(%.0f KiB): %s\n",
        atBest("ProgramSize", "program_bytes", "file_bytes"),
        atBest("ProgramSize", "program_bytes", "image_bytes"), program.best, program.best / kKiB,
        Verdict(program.best < kMaxProgramBytes));
  }
  if (!missing("SimulatorPeakMemory")) {
    const auto peak = range("SimulatorPeakMemory", "peak_rss_bytes");
    out << Format(
        "   orvik-sim, the demo scenario on the virtual clock: peak resident %.1f MiB "
        "(%.1f): %s\n",
        peak.best / kMiB, peak.worst / kMiB, Verdict(peak.best < kMaxPeakResidentBytes));
  }
  out << std::flush;
}

}  // namespace bench
