// orvik-ota's front end on the simulated machine: the command line, what it prints, its
// exit statuses, the one-run-at-a-time lock and what it does with signals.
#include "cli/orvik_ota/orvik_ota.h"

#include "tests/cli/orvik_ota_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cli/orvik_ota/command_line.h"
#include "cli/orvik_ota/console_events.h"
#include "cli/orvik_ota/remaining_time.h"
#include "cli/orvik_ota/signal_watch.h"
#include "discovery/device_table.h"
#include "platform/device_broadcast.h"
#include "platform/headless/dialog_headless.h"
#include "platform/headless/ui_headless.h"
#include "platform/linux/access_hint.h"
#include "platform/linux/upgrade_lock.h"
#include "sim/bus/device_reach.h"
#include "sim/devices/boot_mode_device.h"
#include "sim/devices/device_layouts.h"
#include "sim/machine/fresh_machine.h"
#include "sim/machine/os_sim.h"
#include "state/upgrade_state.h"
#include "support/in_language.h"
#include "support/logind_bus.h"
#include "support/text_lines.h"
#include "texts/texts.h"
#include "tools/orvik_sim/device_setup.h"
#include "tools/orvik_sim/simulated_devices.h"
#include "transcript/transcript.h"
#include "update/firmware_catalogue.h"

namespace {

using orvik_ota_testing::CommandRun;
using orvik_ota_testing::Mouse;
using orvik_ota_testing::OrvikOta;
using orvik_ota_testing::Receiver;
namespace fs = std::filesystem;
using orvik_sim::DeviceKind;
using orvik_sim::DeviceSetup;
using testing_support::HasLine;
using testing_support::Lines;

// Every case runs through the fixture. An error goes to stderr followed by a blank line and the
// usage; a help request sends only the usage, to stdout.
TEST_F(OrvikOta, ArgumentsAreCheckedBeforeAnythingRuns) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* error;  // null: none, and the usage goes to the output
  } cases[] = {
      {{"--help"}, 0, nullptr},
      {{"list", "-h"}, 0, nullptr},
      {{}, 2, "orvik-ota: no command given"},
      {{"flash"}, 2, "orvik-ota: unknown command \"flash\""},
      {{"update"}, 2, "orvik-ota: \"update\" needs one of mouse, 1k, 8k"},
      {{"update", "2k"}, 2, "orvik-ota: \"update\" needs one of mouse, 1k, 8k, not \"2k\""},
      {{"update", "mouse", "1k"}, 2, "orvik-ota: \"update\" needs one of mouse, 1k, 8k"},
      {{"list", "all"}, 2, "orvik-ota: \"list\" takes no argument"},
      {{"recover", "--force"}, 2, "orvik-ota: unknown option --force"},
      {{"list", "--transcript"}, 2, "orvik-ota: --transcript needs a file name"},
      {{"list", "--transcript="}, 2, "orvik-ota: --transcript needs a file name"},
      {{"list", "--pause-speed=0.5"}, 2, "orvik-ota: bad --pause-speed=0.5"},
      {{"list", "--pause-speed=x"}, 2, "orvik-ota: bad --pause-speed=x"},
  };
  for (const auto& c : cases) {
    const CommandRun run = RunCommand(c.args);
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << what;
    const std::string usage = "usage: orvik-ota [--json] [--transcript FILE] COMMAND\n";
    if (c.error == nullptr) {
      // rfind(usage, 0) == 0 holds only when the output starts with the usage line.
      EXPECT_EQ(run.out.rfind(usage, 0), 0u) << what;
      EXPECT_EQ(run.err, "") << what;
    } else {
      EXPECT_EQ(run.out, "") << what;
      // The error line, then an empty line, then the usage, with possibly more text after it.
      EXPECT_EQ(run.err.rfind(std::string(c.error) + "\n\n" + usage, 0), 0u) << what << run.err;
    }
    // An unchanged worker count shows the command line was refused before any worker thread
    // started.
    EXPECT_EQ(sim::WorkersStarted(), workersBefore_) << what;
  }
  // The help text never mentions --pause-speed, although parsing knows the option well enough to
  // refuse bad values.
  EXPECT_EQ(RunCommand({"--help"}).out.find("--pause-speed"), std::string::npos);
}

// The second argument chooses which of the two hints applies: rule absent (false) or rule present
// (true).
TEST(OrvikOtaAccessHint, SaysWhichCauseApplies) {
  const support::InLanguage english(texts::kEnglish);
  EXPECT_EQ(linux_os::RefusedOpenHint("/dev/hidraw4", false),
            "orvik-ota: no permission to open /dev/hidraw4. The udev rule 70-orvik-ota.rules is "
            "not installed: install it (see \"man orvik-ota\"), then plug the device in again.");
  EXPECT_EQ(linux_os::RefusedOpenHint("/dev/hidraw4", true),
            "orvik-ota: no permission to open /dev/hidraw4. The udev rule 70-orvik-ota.rules is "
            "installed, and gives the devices only to the user logged in at this machine's own "
            "seat: run orvik-ota as that user (an ssh session of that user works too), or as "
            "root, or add a rule that gives the nodes to a group of yours (see \"man "
            "orvik-ota\").");

  // The directory is named after the process id, so concurrent test processes do not share it.
  const fs::path dir = fs::path(::testing::TempDir()) / ("rules_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::vector<std::string> places = {(dir / "etc.rules").string(),
                                           (dir / "usr.rules").string()};
  // Neither place exists at first. Writing only the second place is enough to make the rule count
  // as installed.
  EXPECT_FALSE(linux_os::UdevRuleInstalled(places));
  std::ofstream(places[1]) << "KERNEL==\"hidraw*\"\n";
  EXPECT_TRUE(linux_os::UdevRuleInstalled(places));
  fs::remove_all(dir);
  // Only the suffix is checked, since the directories before rules.d may differ.
  for (const auto& place : linux_os::UdevRulePlaces()) {
    EXPECT_TRUE(place.ends_with("/rules.d/70-orvik-ota.rules")) << place;
  }
}

// A build with real images refuses to shorten the protocol's pauses, for any command.
TEST(OrvikOtaCommandLine, ABuildWithRealImagesRefusesThePauseSpeed) {
  const support::InLanguage english(texts::kEnglish);
  for (const auto& args : {std::vector<std::string>{"update", "mouse", "--pause-speed=1000"},
                           {"--pause-speed=1", "list"}}) {
    // false refuses --pause-speed whether it comes before or after the command; true accepts the
    // same arguments.
    const auto refused = orvik_ota::ParseCommandLine(args, false);
    ASSERT_TRUE(std::holds_alternative<orvik_ota::CommandLineError>(refused));
    EXPECT_EQ(std::get<orvik_ota::CommandLineError>(refused).text,
              "--pause-speed serves only test builds with stand-in images: a real device "
              "takes its reports only at the protocol's own pace");
    const auto taken = orvik_ota::ParseCommandLine(args, true);
    ASSERT_TRUE(std::holds_alternative<orvik_ota::CommandLine>(taken));
  }
  // Without the option, the same build parses "list" normally.
  EXPECT_EQ(std::get<orvik_ota::CommandLine>(orvik_ota::ParseCommandLine({"list"}, false)).command,
            orvik_ota::Command::list);
}

// Finding no device is not a failure: status 0, and a single line on stdout.
TEST_F(OrvikOta, ListWithNoDeviceSaysSo) {
  const CommandRun run = RunCommand({"list"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "No supported device found (vendor 093A).\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(OrvikOta, ListNamesEachDeviceItsImageAndItsNodesAndWritesNothing) {
  const struct {
    DeviceSetup setup;
    std::string line;  // up to its nodes
  } cases[] = {
      {Mouse(2, 0), "mouse (T81-3395): image 283"},
      {Mouse(3, 1), "mouse (T82-3950): image 286"},
      {Mouse(7, 0), "mouse (model 0): none: This mouse cannot be updated with this program."},
      {Receiver(DeviceKind::receiver1K), "1K receiver (model 1): image 276"},
      {Receiver(DeviceKind::receiver8KA), "8K receiver (model 2, variant A): images 255 and 277"},
      {Receiver(DeviceKind::receiver8KB), "8K receiver (model 3, variant B): images 250 and 278"},
  };
  // The six devices are added in case order on ports 1 to 6, and list prints them in that order,
  // with the boot-mode receiver last.
  for (const auto& c : cases) Add(c.setup);
  // The boot-mode receiver is plugged on its own hub (9) and is not in devices_; its handle counts
  // the reports it receives.
  auto boot = std::make_shared<sim::BootModeDevice>();
  const auto bootUsb = sim::MakeBootModeReceiver(sim::OwnHub(9), {.ota = boot});
  sim::PlugUsbDevice(bootUsb);

  const CommandRun run = RunCommand({"list"});
  EXPECT_EQ(run.status, 0);
  const auto lines = Lines(run.out);
  // One line per added device, plus one for the boot-mode receiver.
  ASSERT_EQ(lines.size(), std::size(cases) + 1) << run.out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Only the part before "; nodes:" is compared. If that marker is missing, find returns npos
    // and substr keeps the whole line.
    EXPECT_EQ(lines[i].substr(0, lines[i].find("; nodes:")), cases[i].line);
    const auto& usb = devices_[i].usb;
    // The device's OTA node path must appear somewhere in its line.
    EXPECT_NE(lines[i].find(texts::Utf8(usb.Interface(sim::InterfaceRole::ota).path)),
              std::string::npos)
        << lines[i];
  }
  EXPECT_EQ(lines.back(),
            "receiver in boot mode: none: \"recover\" sends it the closing report; nodes: " +
                texts::Utf8(bootUsb.Interface(sim::InterfaceRole::ota).path) + " " +
                texts::Utf8(bootUsb.Interface(sim::InterfaceRole::output).path));
  // Identity queries only: no device took a report of an upgrade.
  for (const auto& device : devices_)
    EXPECT_FALSE(orvik_sim::DescribeOutcome(device).upgradeStarted);
  // Zero reports received: list only queries the devices and sends nothing.
  EXPECT_EQ(boot->ReportsReceived(), 0);
  EXPECT_EQ(sim::WorkersStarted(), workersBefore_);
}

// statuses lists every status line's text in the order the run prints them.
struct UpdateCase {
  const char* name;
  DeviceSetup setup;
  const char* command;
  std::vector<std::string> statuses;
};

class OrvikOtaUpdate : public OrvikOta, public ::testing::WithParamInterface<UpdateCase> {};

// Every status text as a line, progress lines on a pipe, and the devices holding what
// they were sent.
TEST_P(OrvikOtaUpdate, EndsInSuccessWithTheDeviceHoldingItsImages) {
  const auto& c = GetParam();
  const auto& device = Add(c.setup);
  // The transcript goes under dir_, which TearDown removes.
  const std::string transcript = (dir_ / "run.jsonl").string();
  const CommandRun run = RunCommand({"update", c.command, "--transcript", transcript});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const auto lines = Lines(run.out);
  std::vector<std::string> statuses;
  for (const auto& line : lines) {
    // substr(8) drops the 8-character prefix "status: ".
    if (line.rfind("status: ", 0) == 0) statuses.push_back(line.substr(8));
  }
  EXPECT_EQ(statuses, c.statuses);
  EXPECT_EQ(lines.back(), "final status: Update succeeded");
  // A few lines at the bar's quarters, rising, the last one full; how many the virtual
  // clock lets the window see is the clock's business.
  std::vector<int> percents;
  // substr(10) drops the 10-character "progress: "; stoi reads the leading digits and stops at
  // "%".
  for (const auto& line : lines) {
    if (line.rfind("progress: ", 0) == 0) percents.push_back(std::stoi(line.substr(10)));
  }
  ASSERT_FALSE(percents.empty()) << run.out;
  EXPECT_EQ(percents.back(), 100) << run.out;
  // At most the five quarters 0, 25, 50, 75 and 100.
  EXPECT_LE(percents.size(), 5u);
  for (const auto& line : lines) {
    if (line.rfind("progress: ", 0) != 0) continue;
    // The time left follows every line but the full bar's.
    const bool full = line.rfind("progress: 100%", 0) == 0;
    // Every progress line except the full bar must contain " s left".
    EXPECT_EQ(line.find(" s left") != std::string::npos, !full) << line;
  }
  for (std::size_t i = 0; i < percents.size(); ++i) {
    // Each value is a multiple of 25 and strictly greater than the one before, so no quarter is
    // printed twice.
    EXPECT_EQ(percents[i] % 25, 0) << run.out;
    if (i > 0) {
      EXPECT_GT(percents[i], percents[i - 1]) << run.out;
    }
  }
  const auto outcome = orvik_sim::DescribeOutcome(device);
  EXPECT_TRUE(outcome.holdsAll) << outcome.text;

  // The transcript file reads back, with the run's reports in it.
  std::ifstream in(transcript);
  // bad starts non-zero, so the check below passes only once ReadTranscript has stored 0 in it.
  std::size_t bad = 99;
  const auto events = transcript::ReadTranscript(in, &bad);
  EXPECT_EQ(bad, 0u);
  std::size_t reports = 0;
  // The bool adds as 0 or 1, so this counts the set_feature events marked ok.
  for (const auto& event : events) reports += event.ev == "set_feature" && event.Flag("ok");
  EXPECT_GT(reports, 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, OrvikOtaUpdate,
    ::testing::Values(
        UpdateCase{"Mouse", Mouse(2, 0), "mouse", {"Updating mouse T81-3395", "Update succeeded"}},
        UpdateCase{"Receiver1K",
                   Receiver(DeviceKind::receiver1K),
                   "1k",
                   {"Updating the 1K receiver", "Update succeeded"}},
        UpdateCase{"Receiver8KA",
                   Receiver(DeviceKind::receiver8KA),
                   "8k",
                   {"Updating the 8K receiver", "Update succeeded"}},
        UpdateCase{"Receiver8KB",
                   Receiver(DeviceKind::receiver8KB),
                   "8k",
                   {"Updating the 8K receiver", "Update succeeded"}}),
    [](const auto& p) { return std::string(p.param.name); });

// On a terminal the bar is redrawn after "\r" and is 40 '#' wide when full, and no "progress: "
// lines appear.
TEST_F(OrvikOta, OnATerminalTheBarIsRedrawnInPlace) {
  Add(Receiver(DeviceKind::receiver1K));
  const CommandRun run = RunCommand({"update", "1k"}, /*terminal=*/true);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\r[########################################] 100%"), std::string::npos);
  EXPECT_EQ(run.out.find("progress: "), std::string::npos);
}

// In Chinese, the same update ends with the same status, every line in Chinese; so does a
// refusal. The exit status follows the upgrade's result, not its text.
TEST_F(OrvikOta, InChineseTheSameUpdateEndsTheSameWay) {
  // The language stays Chinese for the whole test, covering all three runs below.
  const support::InLanguage chinese(texts::ChineseLanguage());
  const auto& mouse = Add(Mouse(2, 0));
  const CommandRun run = RunCommand({"update", "mouse"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(HasLine(run.out, "状态：T81-3395鼠标开始升级")) << run.out;
  EXPECT_NE(run.out.find("\n进度： 100%"), std::string::npos) << run.out;
  EXPECT_EQ(Lines(run.out).back(), "最终状态：升级成功");
  EXPECT_TRUE(orvik_sim::DescribeOutcome(mouse).holdsAll);

  // The refusal still exits 1 and the bad argument still exits 2, as they do in English.
  const CommandRun refused = RunCommand({"update", "8k"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(HasLine(refused.out, "消息框：请插入8K接收器")) << refused.out;
  const CommandRun bad = RunCommand({"update", "9k"});
  EXPECT_EQ(bad.status, 2);
  // The Chinese error, then an empty line, then the start of the Chinese usage.
  EXPECT_EQ(bad.err.rfind("orvik-ota：“update”需要 mouse、1k、8k 之一，而不是“9k”\n\n用法：", 0),
            0u)
      << bad.err;
}

// A device the program refuses, or one missing, ends in status 1 with the program's text.
TEST_F(OrvikOta, RefusalsEndInOne) {
  // The plugged mouse is model 7 and there is no 8K receiver, so both commands are refused, each
  // for its own reason.
  Add(Mouse(7, 0));
  const struct {
    const char* command;
    const char* line;
  } cases[] = {
      {"mouse", "message box: This mouse cannot be updated with this program."},
      {"8k", "message box: Plug in the 8K receiver."},
  };
  for (const auto& c : cases) {
    const CommandRun run = RunCommand({"update", c.command});
    EXPECT_EQ(run.status, 1) << c.command;
    EXPECT_TRUE(HasLine(run.out, c.line)) << run.out;
    EXPECT_NE(Lines(run.out).back(), "final status: Update succeeded");
  }
}

// A build with stand-in images serves simulated devices only: a real one is refused with
// the program's own text, and nothing is opened for the transfer.
TEST_F(OrvikOta, AStandInBuildRefusesARealDevice) {
  ASSERT_TRUE(kStandInFirmwareEmbedded);
  const auto& mouse = Add(Mouse(2, 0));
  // Marks this OTA node as a real device's before the run looks at it.
  sim::PretendDeviceIsReal(mouse.usb.Interface(sim::InterfaceRole::ota).path);
  const CommandRun run = RunCommand({"update", "mouse"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(HasLine(
      run.out, "message box: This build carries test firmware and cannot update a real device."))
      << run.out;
  // The mouse never took an upgrade report.
  EXPECT_FALSE(orvik_sim::DescribeOutcome(mouse).upgradeStarted);
}

TEST_F(OrvikOta, RecoverSendsTheClosingReportToTheBootModeReceiver) {
  auto boot = std::make_shared<sim::BootModeDevice>();
  const auto bootUsb = sim::MakeBootModeReceiver(sim::OwnHub(3), {.ota = boot});
  sim::PlugUsbDevice(bootUsb);
  const CommandRun run = RunCommand({"recover"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Lines(run.out).back(),
            "recover: sent the closing report to the receiver in boot mode at " +
                texts::Utf8(bootUsb.Interface(sim::InterfaceRole::ota).path));
  // Exactly one report, the closing one.
  EXPECT_EQ(boot->ReportsReceived(), 1);

  // Once the device is unplugged, recover finds nothing to send to and exits 1.
  sim::UnplugUsbDevice(bootUsb);
  const CommandRun none = RunCommand({"recover"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(Lines(none.out).back(), "recover: no device found to send the closing report to");
}

// Another holder in this same process takes the lock under the test's name. Each command must then
// exit 1 with one line on stderr, print nothing on stdout, start no worker, and leave the receiver
// untouched.
TEST_F(OrvikOta, ASecondRunIsRefusedWhileTheLockIsHeld) {
  Add(Receiver(DeviceKind::receiver1K));
  linux_os::UpgradeLock other;
  std::string error;
  ASSERT_EQ(other.Take(lockName_, error), linux_os::UpgradeLock::Outcome::taken);
  for (const auto& args : {std::vector<std::string>{"list"}, {"update", "1k"}, {"recover"}}) {
    const CommandRun run = RunCommand(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "orvik-ota: another orvik-ota is running on this machine; try again when it has "
              "ended\n");
  }
  EXPECT_FALSE(orvik_sim::DescribeOutcome(devices_[0]).upgradeStarted);
  EXPECT_EQ(sim::WorkersStarted(), workersBefore_);
}

TEST_F(OrvikOta, ALockThatCannotBeMadeIsSaidWithWhatToDo) {
  // A name of 120 characters; the message quotes it after "@".
  lockName_ = std::string(120, 'x');
  const CommandRun run = RunCommand({"list"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orvik-ota: cannot take the machine-wide lock @" + lockName_ +
                         ": the name is empty or too long; a security policy (SELinux, "
                         "AppArmor, a sandbox) may forbid orvik-ota a Unix socket: allow it, or "
                         "run orvik-ota outside the sandbox\n");
}

// The kernel releases the name with its holder; a second holder in the same process is
// refused as another process would be.
TEST_F(OrvikOta, TheLockIsHeldOnceAndFreeAgainWhenItsHolderEnds) {
  // first and second live only inside the block. Once first is destroyed at the closing brace,
  // again can take the same name.
  std::string error;
  {
    linux_os::UpgradeLock first;
    ASSERT_EQ(first.Take(lockName_, error), linux_os::UpgradeLock::Outcome::taken) << error;
    linux_os::UpgradeLock second;
    EXPECT_EQ(second.Take(lockName_, error), linux_os::UpgradeLock::Outcome::heldElsewhere);
  }
  linux_os::UpgradeLock again;
  EXPECT_EQ(again.Take(lockName_, error), linux_os::UpgradeLock::Outcome::taken) << error;
}

// A rootless container: no uevents. The update says so, and its receiver's restart is
// found by looking.
TEST_F(OrvikOta, WithoutTheKernelsEventsAnUpdateSaysSoAndStillFindsTheRestartedReceiver) {
  DeviceSetup variantB = Receiver(DeviceKind::receiver8KB);
  variantB.arrivals = 0;
  const auto& device = Add(variantB);
  // RunCommand passes this text on as deviceWatchFailure, and the warning below quotes it in
  // parentheses.
  watchFailure_ = "the kernel's uevent socket: Permission denied";
  const std::string transcriptPath = (dir_ / "t.jsonl").string();
  const CommandRun run = RunCommand({"update", "8k", "--transcript", transcriptPath});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "orvik-ota: cannot watch the kernel's device events (the kernel's uevent socket: "
            "Permission denied); a receiver that restarts into boot mode is found by looking "
            "for it instead\n");
  EXPECT_TRUE(orvik_sim::DescribeOutcome(device).holdsAll);
  // The transcript's first line records the failed device watch with its error text.
  std::ifstream transcript(transcriptPath);
  std::string first;
  std::getline(transcript, first);
  EXPECT_NE(first.find("\"ev\":\"device_watch\",\"ok\":false,\"error\":\"the kernel's uevent "
                       "socket: Permission denied\""),
            std::string::npos)
      << first;

  // A later list with the same watchFailure_ writes nothing to stderr.
  const CommandRun listed = RunCommand({"list"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.err, "");
}

// logind holds shutdown, sleep and idle off from before the update's first report to its
// end, however it ends; without a bus or logind the update runs all the same, after a
// warning on stderr, and the transcript says why there was no inhibitor.
struct SleepCase {
  const char* name;
  const char* device;
  bool bus;
  bool logind;
  int status;
  const char* recorded;  // the sleep_inhibitor event's fields
};

class OrvikOtaSleep : public OrvikOta, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(OrvikOtaSleep, IsHeldOffForTheUpdateOnly) {
  const SleepCase& c = GetParam();
  // Without a dbus-daemon the test is skipped rather than failed.
  testing_support::LogindBus bus;
  if (!bus.Start()) GTEST_SKIP() << "no dbus-daemon here";
  if (c.logind) {
    ASSERT_TRUE(bus.StartLogind());
  }
  // The system bus address points at a path with no socket, so no bus can be reached.
  if (!c.bus) setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvik-ota-test-bus", 1);
  auto setup = orvik_sim::ParseDeviceSetup(c.device);
  ASSERT_TRUE(std::holds_alternative<DeviceSetup>(setup));
  std::atomic<int> reports{0};
  std::string listedDuring;
  // The hook runs on each data report the mouse takes. On the first one it lists logind's
  // inhibitors, capturing them while the upgrade is under way.
  Add(std::get<DeviceSetup>(setup), [&] {
    if (++reports == 1) listedDuring = bus.Call("ListInhibitors");
  });
  const std::string transcriptPath = (dir_ / "t.jsonl").string();
  const CommandRun run = RunCommand({"update", "mouse", "--transcript", transcriptPath});
  EXPECT_EQ(run.status, c.status) << run.err;
  std::ifstream transcript(transcriptPath);
  std::string recorded;
  // If several sleep_inhibitor lines appear, the last one is kept.
  for (std::string line; std::getline(transcript, line);) {
    if (line.find("\"ev\":\"sleep_inhibitor\"") != std::string::npos) recorded = line;
  }
  EXPECT_NE(recorded.find(c.recorded), std::string::npos) << recorded;
  // The orvik-ota inhibitor for shutdown, sleep and idle is listed during the run exactly when
  // logind is running.
  EXPECT_EQ(listedDuring.find("\"orvik-ota\"") != std::string::npos, c.logind) << listedDuring;
  EXPECT_EQ(listedDuring.find("\"shutdown:sleep:idle\"") != std::string::npos, c.logind)
      << listedDuring;
  // The warning appears exactly when there is no logind.
  EXPECT_EQ(run.sleepWarning.empty(), c.logind) << run.sleepWarning;
  if (c.logind) {
    // After the run, the inhibitor must eventually no longer be listed.
    EXPECT_TRUE(bus.InhibitorListedEventually(false));
  }
}

// The failed upgrade still records "ok":true, so the inhibitor is taken for it as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrvikOtaSleep,
    ::testing::Values(SleepCase{"Success", "mouse", true, true, 0,
                                "\"ok\":true,\"lid\":true,\"error\":\"\""},
                      SleepCase{"Failure", "mouse:never=verify", true, true, 3, "\"ok\":true"},
                      SleepCase{"WithoutLogind", "mouse", true, false, 0,
                                "\"ok\":false,\"lid\":false,\"error\":\"logind gave no inhibitor: "
                                "org.freedesktop.DBus.Error.ServiceUnknown"},
                      SleepCase{"WithoutABus", "mouse", false, false, 0,
                                "\"ok\":false,\"lid\":false,\"error\":\"no system bus: "}),
    [](const auto& p) { return std::string(p.param.name); });

// An unwritable transcript ends even list in status 1.
TEST_F(OrvikOta, ATranscriptThatCannotBeWrittenEndsInOne) {
  const CommandRun run = RunCommand({"list", "--transcript", (dir_ / "no" / "t.jsonl").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orvik-ota: could not write " + (dir_ / "no" / "t.jsonl").string() + "\n");
}

// At speed 1 and position 0 of 150, 177100 ms is 177.1 s, rounded up to 178. At 75, half is 88.55,
// giving 89. At 149, one share is about 1180.7 ms, giving 2. At speed 20, 88.55/20 = 4.43, giving
// 5. A negative position counts like 0. Position at or past high, high 0, or no pauses all give
// "".
TEST(OrvikOtaRemainingTime, TheShareOfThePausesStillToComeAtThePausesSpeed) {
  const support::InLanguage english(texts::kEnglish);
  const struct {
    std::uint64_t pausesMs;
    int high;
    int position;
    double speed;
    const char* text;
  } cases[] = {
      {177100, 150, 0, 1.0, "about 178 s left"},  // rounded up: never less than it takes
      {177100, 150, 75, 1.0, "about 89 s left"},
      {177100, 150, 149, 1.0, "about 2 s left"},
      {177100, 150, 75, 20.0, "about 5 s left"},
      {177100, 150, -3, 1.0, "about 178 s left"},
      {177100, 150, 150, 1.0, ""},
      {177100, 150, 151, 1.0, ""},
      {177100, 0, 0, 1.0, ""},
      {0, 150, 0, 1.0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orvik_ota::RemainingTimeText(c.pausesMs, c.high, c.position, c.speed), c.text)
        << c.position << "/" << c.high << " at " << c.speed;
  }
}

// Outside a transfer, each of these signals exits at once. During a transfer, SIGHUP and SIGUSR1
// give none. A first interrupt gives notice, and a second within 5000 ms inclusive gives close.
// One at 5001 ms gives notice again and restarts the window, so 6000 ms, 999 ms later, closes.
TEST(OrvikOtaSignals, AnUpgradeIsStoppedOnlyByASecondInterruptSoonAfterTheFirst) {
  using namespace std::chrono_literals;
  using orvik_ota::SignalAction;
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  const struct {
    const char* name;
    std::vector<std::pair<int, std::chrono::milliseconds>> signals;  // at t0 + ms
    bool inTransfer;
    std::vector<SignalAction> actions;
  } cases[] = {
      {"outside, interrupt", {{SIGINT, 0ms}}, false, {SignalAction::exitNow}},
      {"outside, terminate", {{SIGTERM, 0ms}}, false, {SignalAction::exitNow}},
      {"outside, hang-up", {{SIGHUP, 0ms}}, false, {SignalAction::exitNow}},
      {"once", {{SIGINT, 0ms}}, true, {SignalAction::notice}},
      {"twice",
       {{SIGINT, 0ms}, {SIGTERM, 4999ms}},
       true,
       {SignalAction::notice, SignalAction::close}},
      {"on the edge",
       {{SIGINT, 0ms}, {SIGINT, 5000ms}},
       true,
       {SignalAction::notice, SignalAction::close}},
      {"too late",
       {{SIGINT, 0ms}, {SIGINT, 5001ms}, {SIGINT, 6000ms}},
       true,
       {SignalAction::notice, SignalAction::notice, SignalAction::close}},
      {"hang-ups",
       {{SIGHUP, 0ms}, {SIGHUP, 10ms}, {SIGINT, 20ms}},
       true,
       {SignalAction::none, SignalAction::none, SignalAction::notice}},
      {"other", {{SIGUSR1, 0ms}}, true, {SignalAction::none}},
  };
  for (const auto& c : cases) {
    // Each case starts with a fresh memory, so no earlier interrupt carries over.
    orvik_ota::InterruptMemory memory;
    std::vector<SignalAction> actions;
    for (const auto& [signal, at] : c.signals) {
      actions.push_back(orvik_ota::DecideOnSignal(signal, c.inTransfer, t0 + at, memory));
    }
    EXPECT_EQ(actions, c.actions) << c.name;
  }
}

// The Windows console's events onto the same policy: Ctrl-C and Ctrl-Break as interrupts,
// the console's closing as the window's, and the events a console program is never sent
// changing nothing.
TEST(OrvikOtaConsoleEvents, AnUpgradeIsStoppedOnlyByASecondInterruptOrTheConsoleClosing) {
  using namespace std::chrono_literals;
  using orvik_ota::ConsoleEvent;
  using orvik_ota::SignalAction;
  // Same 5000 ms window as the signals. Closing the console during a transfer closes at once,
  // without a first notice; logoff and shutdown give none.
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  const struct {
    const char* name;
    std::vector<std::pair<ConsoleEvent, std::chrono::milliseconds>> events;  // at t0 + ms
    bool inTransfer;
    std::vector<SignalAction> actions;
  } cases[] = {
      {"outside, Ctrl-C", {{ConsoleEvent::ctrlC, 0ms}}, false, {SignalAction::exitNow}},
      {"outside, closed", {{ConsoleEvent::close, 0ms}}, false, {SignalAction::exitNow}},
      {"once", {{ConsoleEvent::ctrlBreak, 0ms}}, true, {SignalAction::notice}},
      {"twice",
       {{ConsoleEvent::ctrlC, 0ms}, {ConsoleEvent::ctrlBreak, 5000ms}},
       true,
       {SignalAction::notice, SignalAction::close}},
      {"too late",
       {{ConsoleEvent::ctrlC, 0ms}, {ConsoleEvent::ctrlC, 5001ms}},
       true,
       {SignalAction::notice, SignalAction::notice}},
      {"closed", {{ConsoleEvent::close, 0ms}}, true, {SignalAction::close}},
      {"a service's events",
       {{ConsoleEvent::logoff, 0ms}, {ConsoleEvent::shutdown, 10ms}},
       true,
       {SignalAction::none, SignalAction::none}},
  };
  for (const auto& c : cases) {
    orvik_ota::InterruptMemory memory;
    std::vector<SignalAction> actions;
    for (const auto& [event, at] : c.events) {
      // The event is passed as unsigned long, the form a console control handler receives its
      // event code in.
      actions.push_back(orvik_ota::DecideOnConsoleEvent(static_cast<unsigned long>(event),
                                                        c.inTransfer, t0 + at, memory));
    }
    EXPECT_EQ(actions, c.actions) << c.name;
  }
}

}  // namespace
