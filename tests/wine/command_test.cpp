// orvik-ota.exe under Wine. Its twin, orvik-ota-sim.exe (the shipped program's Windows
// pieces on the simulated bus), runs each case against the same simulated devices that
// the Linux front end runs it against in this process: the exit status and every JSON
// event but the progress samples must be the same. Ctrl-C goes through the console's own
// control handler; the shipped program itself shows its help, refuses with no device,
// and excludes the window and is excluded by it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/bus/hid_bus.h"
#include "sim/devices/boot_mode_device.h"
#include "sim/devices/device_layouts.h"
#include "support/text_lines.h"
#include "tests/cli/orvik_ota_fixture.h"
#include "texts/texts.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Lines;

// A case the twin and the Linux front end both run.
struct CommandCase {
  const char* name;
  std::vector<std::string> devices;  // as orvik-sim describes them
  bool bootReceiver;
  std::vector<std::string> args;  // orvik-ota's
  int status;
};

const std::vector<CommandCase>& Cases() {
  static const std::vector<CommandCase> cases = {
      {"List", {"mouse", "receiver-8k-b", "mouse:model=7"}, false, {"list", "--json"}, 0},
      {"ListForAPerson", {"mouse", "receiver-1k"}, false, {"list"}, 0},
      {"UpdateMouse", {"mouse"}, false, {"update", "mouse", "--json"}, 0},
      {"Update1K", {"receiver-1k"}, false, {"update", "1k", "--json"}, 0},
      {"Update8KVariantA", {"receiver-8k-a"}, false, {"update", "8k", "--json"}, 0},
      {"Update8KVariantB", {"receiver-8k-b"}, false, {"update", "8k", "--json"}, 0},
      {"Recover", {}, true, {"recover", "--json"}, 0},
      {"RefusedMouse", {"mouse:model=7"}, false, {"update", "mouse", "--json"}, 1},
      {"NoReceiver", {"mouse"}, false, {"update", "1k", "--json"}, 1},
      {"NeverVerified", {"mouse:never=verify"}, false, {"update", "mouse", "--json"}, 3},
      {"BadArguments", {}, false, {"update", "2k", "--json"}, 2},
  };
  return cases;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int StatusIn(const fs::path& path) {
  const std::string text = FileText(path);
  return text.empty() ? -1 : std::stoi(text);
}

std::string WindowsPath(const fs::path& path) {
  std::string windows = "Z:" + path.string();
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

// The lines of a run that do not depend on the system or the clock: the progress samples
// are as many as the window's pumping caught, and Linux says when logind is missing.
std::vector<std::string> Comparable(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(out)) {
    if (line.find("\"event\":\"progress\"") != std::string::npos) continue;
    if (line.find("\"id\":\"otaNotKeptAwake\"") != std::string::npos) continue;
    lines.push_back(line);
  }
  return lines;
}

const fs::path& OutDir() {
  static const fs::path out = fs::path(ORVIK_WINE_OUTPUT_DIR) / "command";
  return out;
}

// The Wine session, run once for every test of the program; its runner's exit status.
int RunWineSession() {
  const fs::path bin = fs::path(ORVIK_SOURCE_DIR) / "build/windows/bin";
  fs::create_directories(OutDir());
  std::ofstream cases(OutDir() / "cases.txt");
  for (const CommandCase& c : Cases()) {
    cases << c.name << "\talone\torvik-ota-sim.exe";
    // Placed as the fixture places them, so that their paths are the same.
    for (std::size_t i = 0; i < c.devices.size(); ++i) {
      const std::string& device = c.devices[i];
      cases << "\t--device=" << device << (device.find(':') == std::string::npos ? ':' : ',')
            << "port=" << i + 1;
    }
    if (c.bootReceiver) cases << "\t--boot-receiver";
    cases << "\t--outcomes=" << WindowsPath(OutDir() / (std::string(c.name) + ".outcomes"));
    for (const std::string& arg : c.args) cases << '\t' << arg;
    cases << '\n';
  }
  // Ctrl-C once during an update only warns; twice within 5 s stops it.
  cases << "InterruptedOnce\talone\torvik-ota-sim.exe\t--device=mouse\t--interrupt-at=20\t"
           "update\tmouse\t--json\n";
  cases << "InterruptedTwice\talone\torvik-ota-sim.exe\t--device=mouse\t--interrupt-at=20\t"
           "--interrupt-at=24\t--outcomes="
        << WindowsPath(OutDir() / "InterruptedTwice.outcomes") << "\tupdate\tmouse\t--json\n";
  // The shipped program, on a machine without devices.
  cases << "Help\talone\torvik-ota.exe\t--help\n";
  cases << "ShippedWithoutDevice\talone\torvik-ota.exe\tupdate\tmouse\t--json\n";
  // The window and the command exclude each other, both ways.
  cases << "BesideTheWindow\tbeside-window\torvik-ota.exe\tlist\t--json\n";
  // --help takes no lock.
  cases << "HelpBesideTheWindow\tbeside-window\torvik-ota.exe\t--help\n";
  cases << "WindowDuringTheCommand\tunder-program\torvik-ota-sim.exe\t--device=mouse\t"
           "--speed=5\tupdate\tmouse\t--json\n";
  // A logoff is refused while the update runs; the process ends with it.
  cases << "SessionEndDuringAnUpdate\tprobed\torvik-ota-sim.exe\t--device=mouse\t--speed=10\t"
           "update\tmouse\t--json\n";
  cases.close();
  std::ofstream(OutDir() / "SessionEndDuringAnUpdate.probe") << "session-end 60 0\n";
  std::ofstream(OutDir() / "WindowDuringTheCommand.probe")
      << "lone-box 120 "
      << texts::Utf8(texts::TextIn(texts::kEnglish, texts::TextId::anotherCopyRunning)) << '\n';
  // English, as the in-process runs.
  setenv("ORVIK_WINE_LANG", "C.UTF-8", 1);
  const std::string command = "bash '" ORVIK_WINE_COMMAND_RUNNER "' '" + bin.string() + "' '" +
                              bin.string() + "' '" + OutDir().string() + "' '" +
                              (OutDir() / "cases.txt").string() + "' >'" +
                              (OutDir() / "run.log").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  unsetenv("ORVIK_WINE_LANG");
  return status;
}

int WineSessionStatus() {
  static const int status = RunWineSession();
  return status;
}

class CommandUnderWine : public orvik_ota_testing::OrvikOta,
                         public ::testing::WithParamInterface<CommandCase> {
 protected:
  void SetUp() override {
    const int status = WineSessionStatus();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
      GTEST_SKIP() << FileText(OutDir() / "run.log");
    }
    ASSERT_EQ(status, 0) << FileText(OutDir() / "run.log");
    OrvikOta::SetUp();
  }
};

TEST_P(CommandUnderWine, EndsAsOnLinuxWithTheSameEvents) {
  const CommandCase& c = GetParam();
  for (const std::string& device : c.devices) {
    auto parsed = orvik_sim::ParseDeviceSetup(device);
    ASSERT_TRUE(std::holds_alternative<orvik_sim::DeviceSetup>(parsed)) << device;
    Add(std::get<orvik_sim::DeviceSetup>(parsed));
  }
  if (c.bootReceiver) sim::PlugUsbDevice(sim::MakeBootModeReceiver(sim::OwnHub(200)));
  const orvik_ota_testing::CommandRun linux = RunCommand(c.args);
  const std::string windowsOut = FileText(OutDir() / (std::string(c.name) + ".out"));
  const int windowsStatus = StatusIn(OutDir() / (std::string(c.name) + ".status"));

  EXPECT_EQ(linux.status, c.status) << linux.out << linux.err;
  EXPECT_EQ(windowsStatus, c.status) << windowsOut << FileText(OutDir() / "run.log");
  EXPECT_EQ(Comparable(windowsOut), Comparable(linux.out));
  EXPECT_EQ(FileText(OutDir() / (std::string(c.name) + ".err")), linux.err);
  // The devices under Wine end as those here did.
  std::vector<std::string> outcomes;
  for (const auto& device : devices_) {
    const auto outcome = orvik_sim::DescribeOutcome(device);
    outcomes.push_back((outcome.holdsAll ? "complete: " : "incomplete: ") + outcome.text);
  }
  EXPECT_EQ(Lines(FileText(OutDir() / (std::string(c.name) + ".outcomes"))), outcomes);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandUnderWine, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.name); });

class ConsoleUnderWine : public CommandUnderWine {};

TEST_F(ConsoleUnderWine, CtrlCOnceWarnsAndTwiceStops) {
  const std::string once = FileText(OutDir() / "InterruptedOnce.out");
  EXPECT_EQ(StatusIn(OutDir() / "InterruptedOnce.status"), 0) << once;
  EXPECT_NE(once.find("{\"event\":\"note\",\"id\":\"notice\""), std::string::npos) << once;
  EXPECT_NE(once.find("\"id\":\"upgradeSucceeded\""), std::string::npos) << once;

  const std::string twice = FileText(OutDir() / "InterruptedTwice.out");
  EXPECT_EQ(StatusIn(OutDir() / "InterruptedTwice.status"), 130) << twice;
  const auto lines = Lines(twice);
  ASSERT_GE(lines.size(), 2u) << twice;
  EXPECT_EQ(lines[lines.size() - 2],
            "{\"event\":\"note\",\"id\":\"otaStopped\",\"text\":\"orvik-ota: stopped during the "
            "update; the device keeps what it received\"}");
  EXPECT_EQ(lines.back(),
            "{\"event\":\"finished\",\"result\":\"interrupted\",\"exit_status\":130,"
            "\"written\":true,\"result_code\":null}");
  EXPECT_EQ(FileText(OutDir() / "InterruptedTwice.outcomes").rfind("incomplete: ", 0), 0u);
}

TEST_F(ConsoleUnderWine, TheShippedProgramHelpsAndRefusesWithoutADevice) {
  const std::string help = FileText(OutDir() / "Help.out");
  EXPECT_EQ(StatusIn(OutDir() / "Help.status"), 0);
  EXPECT_EQ(help.rfind("usage: orvik-ota [--json] [--transcript FILE] COMMAND\n", 0), 0u) << help;

  const std::string refused = FileText(OutDir() / "ShippedWithoutDevice.out");
  EXPECT_EQ(StatusIn(OutDir() / "ShippedWithoutDevice.status"), 1) << refused;
  EXPECT_NE(refused.find("{\"event\":\"message_box\",\"id\":\"noMouse\",\"text\":\"Plug in the "
                         "mouse.\"}"),
            std::string::npos)
      << refused;
  EXPECT_NE(refused.find("\"result\":\"nothing_written\""), std::string::npos) << refused;
}

TEST_F(ConsoleUnderWine, ALogoffIsRefusedWhileAnUpdateRuns) {
  EXPECT_EQ(StatusIn(OutDir() / "SessionEndDuringAnUpdate.probe.status"), 0)
      << FileText(OutDir() / "SessionEndDuringAnUpdate.probe.log");
  const std::string command = FileText(OutDir() / "SessionEndDuringAnUpdate.out");
  EXPECT_EQ(StatusIn(OutDir() / "SessionEndDuringAnUpdate.status"), 0) << command;
}

TEST_F(ConsoleUnderWine, TheWindowAndTheCommandExcludeEachOther) {
  const std::string beside = FileText(OutDir() / "BesideTheWindow.out");
  EXPECT_EQ(StatusIn(OutDir() / "BesideTheWindow.status"), 1) << beside;
  EXPECT_NE(beside.find("{\"event\":\"problem\",\"id\":\"otaLockHeldByWindow\""), std::string::npos)
      << beside;

  // The window started during the command's update says so in its box and ends; the
  // update goes on to its end.
  EXPECT_EQ(StatusIn(OutDir() / "WindowDuringTheCommand.probe.status"), 0)
      << FileText(OutDir() / "WindowDuringTheCommand.probe.log");
  const std::string command = FileText(OutDir() / "WindowDuringTheCommand.out");
  EXPECT_EQ(StatusIn(OutDir() / "WindowDuringTheCommand.status"), 0) << command;
  EXPECT_NE(command.find("\"id\":\"upgradeSucceeded\""), std::string::npos) << command;
}

}  // namespace
