// orvik-ota as a Linux user runs it: the real program in a process of its own, on the
// kernel's hidraw nodes and uevents, against the device models behind uhid.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_table.h"
#include "platform/linux/hidraw_nodes.h"
#include "sim/clock/virtual_clock.h"
#include "sim/devices/boot_mode_device.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "sim/devices/ota_device.h"
#include "sim/devices/output_report_device.h"
#include "sim/devices/restarting_receiver.h"
#include "sim/machine/fresh_machine.h"
#include "state/upgrade_state.h"
#include "tests/support/embedded_image.h"
#include "tests/support/fault_text.h"
#include "tests/support/node_holder.h"
#include "tests/support/text_lines.h"
#include "tests/vm/clock_speed.h"
#include "tests/vm/command_runner.h"
#include "tests/vm/udev_rule.h"
#include "tests/vm/uhid_bus.h"
#include "transcript/transcript.h"
#include "update/firmware_catalogue.h"
#include "update/ota_reports.h"

namespace {

using testing_support::EmbeddedImage;
using testing_support::HasLine;
using testing_support::Joined;
using testing_support::Lines;
using vm::CommandResult;
using vm::RunCommand;
using vm::RunningCommand;

constexpr uid_t kUser = 1000;
constexpr char kNotice[] =
    "Do not unplug the mouse or receiver being updated until the update has succeeded.";

std::string Explained(const CommandResult& result) {
  return "exit " + std::to_string(result.status) + "\n--- out\n" + result.out + "--- err\n" +
         result.err;
}

std::vector<std::string> NodesOfVendor() {
  std::vector<std::string> nodes;
  for (const auto& node : hidraw::ListNodes()) {
    if (node.ids.vendor == hidraw::kSupportedVendorId) nodes.push_back(node.devicePath);
  }
  return nodes;
}

class OrvikOtaCommand : public ::testing::Test {
 protected:
  void SetUp() override { sim::StartFreshProgram({.realClock = true, .speed = vm::kClockSpeed}); }
  void TearDown() override {
    sim::CancelScheduledActions();
    vm::UnplugAllUhidDevices();
    DeviceTable = DeviceTableRecord{};
  }

  std::shared_ptr<sim::OtaDevice> PlugMouse(int port) {
    auto ota = std::make_shared<sim::OtaDevice>();
    sim::PlugUsbDevice(sim::MakeMouse(
        {.hub = 1, .port = port},
        {.ota = ota, .identity = sim::IdentityAnswering(sim::MouseIdentityAnswer(2, 0xF0))}));
    return ota;
  }
  std::shared_ptr<sim::OtaDevice> PlugReceiver1K(int port) {
    auto ota = std::make_shared<sim::OtaDevice>();
    sim::PlugUsbDevice(sim::MakeReceiver(
        {.hub = 1, .port = port},
        {.ota = ota, .identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(1, 0))}));
    return ota;
  }
  std::shared_ptr<sim::BootModeDevice> PlugBootModeReceiver(int port) {
    auto boot = std::make_shared<sim::BootModeDevice>();
    sim::PlugUsbDevice(sim::MakeBootModeReceiver({.hub = 2, .port = port}, {.ota = boot}));
    return boot;
  }
};

TEST_F(OrvikOtaCommand, ListWithNoDeviceAndWithEachKind) {
  const CommandResult none = RunCommand({"list"});
  EXPECT_EQ(none.status, 0) << Explained(none);
  EXPECT_EQ(none.out, "No supported device found (vendor 093A).\n");

  PlugMouse(1);
  PlugReceiver1K(2);
  sim::PlugUsbDevice(sim::MakeReceiver(
      {.hub = 1, .port = 3},
      {.identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(2, 0xFA))}));
  const auto variantB = sim::MakeRestartingReceiver({.hub = 1, .port = 4}, {},
                                                    [](std::uint32_t, const std::wstring&) {});
  sim::PlugUsbDevice(variantB.receiver);
  PlugBootModeReceiver(1);
  sim::PlugUsbDevice(sim::MakeOtherDevice({.hub = 3, .port = 1}, 0x1234, 0x622C));

  const CommandResult all = RunCommand({"list"});
  EXPECT_EQ(all.status, 0) << Explained(all);
  const auto lines = Lines(all.out);
  const std::vector<std::string> kinds = {
      "mouse (T81-3395): image 283",
      "1K receiver (model 1): image 276",
      "8K receiver (model 2, variant A): images 255 and 277",
      "8K receiver (model 3, variant B): images 250 and 278",
      "receiver in boot mode: none: \"recover\" sends it the closing report",
  };
  ASSERT_EQ(lines.size(), kinds.size()) << Explained(all);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, lines[i].find("; nodes: ")), kinds[i]);
    EXPECT_NE(lines[i].find("; nodes: /dev/hidraw"), std::string::npos) << lines[i];
  }
}

// Each run in the language its locale gives: the same transfer and the same exit status,
// the texts of that language.
struct UpdateCase {
  const char* name;
  const char* target;
  const char* locale;
  const char* startLine;
  const char* finalLine;
  const char* progressLine;  // the bar's last line, at 100%
};

class OrvikOtaUpdate : public OrvikOtaCommand, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(OrvikOtaUpdate, EndsInSuccessWithTheDeviceHoldingItsImages) {
  const std::string target = GetParam().target;
  std::shared_ptr<sim::OtaDevice> ota;
  sim::RestartingReceiver variantB;
  std::shared_ptr<sim::OutputReportDevice> output;
  std::uint16_t image = 0;
  if (target == "mouse") {
    ota = PlugMouse(1);
    image = kImageMouseT81Sensor3395;
  } else if (target == "1k") {
    ota = PlugReceiver1K(2);
    image = kImageReceiver1K;
  } else if (target == "8kA") {
    ota = std::make_shared<sim::OtaDevice>();
    output = std::make_shared<sim::OutputReportDevice>();
    sim::PlugUsbDevice(
        sim::MakeReceiver({.hub = 1, .port = 3},
                          {.ota = ota,
                           .identity = sim::IdentityAnswering(sim::ReceiverIdentityAnswer(2, 0xFA)),
                           .output = output}));
    image = kImageReceiver8KModel2;
  } else {
    variantB = sim::MakeRestartingReceiver({.hub = 1, .port = 4}, {},
                                           [](std::uint32_t, const std::wstring&) {});
    sim::PlugUsbDevice(variantB.receiver);
    ota = variantB.ota;
    image = kImageReceiver8KModel3;
  }
  const std::string transcript = "/tmp/" + target + ".jsonl";
  const CommandResult result = RunCommand(
      {"update", target.substr(0, 2) == "8k" ? "8k" : target, "--transcript", transcript}, 0,
      GetParam().locale);
  EXPECT_EQ(result.status, 0) << Explained(result);
  EXPECT_TRUE(HasLine(result.out, GetParam().startLine)) << Explained(result);
  EXPECT_EQ(Lines(result.out).back(), GetParam().finalLine) << Explained(result);
  EXPECT_NE(result.out.find(std::string("\n") + GetParam().progressLine), std::string::npos)
      << Explained(result);
  EXPECT_EQ(ota->Image(), EmbeddedImage(image));
  EXPECT_TRUE(ota->Faults().empty()) << Joined(ota->Faults());
  if (output) {
    EXPECT_TRUE(output->TransferComplete()) << Joined(output->Faults());
    EXPECT_EQ(output->Image(), EmbeddedImage(kImageReceiver8KModel2Second));
  }
  if (variantB.boot) {
    EXPECT_TRUE(variantB.boot->TransferComplete()) << Joined(variantB.boot->Faults());
    EXPECT_EQ(variantB.boot->PassImage(1), EmbeddedImage(kImageReceiver8KModel3Second));
  }

  // The transcript a user would attach: the image again, from the data reports on the wire.
  std::ifstream in(transcript);
  std::size_t bad = 99;
  const auto events = transcript::ReadTranscript(in, &bad);
  EXPECT_EQ(bad, 0u);
  std::vector<std::uint8_t> sent;
  for (const auto& event : events) {
    if (event.ev != "set_feature" || !event.Flag("ok")) continue;
    const std::string hex = event.Text("data");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    if (bytes.size() >= 9 && bytes[0] == 0x03 && bytes[6] == 0x40) {
      sent.insert(sent.end(), bytes.begin() + 9, bytes.begin() + 9 + bytes[8]);
    }
  }
  EXPECT_EQ(sent, EmbeddedImage(image));
  unlink(transcript.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Classes, OrvikOtaUpdate,
    ::testing::Values(UpdateCase{"Mouse", "mouse", vm::kEnglishLocale,
                                 "status: Updating mouse T81-3395",
                                 "final status: Update succeeded", "progress: 100%"},
                      UpdateCase{"MouseInChinese", "mouse", vm::kChineseLocale,
                                 "状态：T81-3395鼠标开始升级", "最终状态：升级成功", "进度： 100%"},
                      UpdateCase{"Receiver1K", "1k", vm::kEnglishLocale,
                                 "status: Updating the 1K receiver",
                                 "final status: Update succeeded", "progress: 100%"},
                      UpdateCase{"Receiver8KVariantA", "8kA", vm::kChineseLocale,
                                 "状态：8K接收器开始升级", "最终状态：升级成功", "进度： 100%"},
                      UpdateCase{"Receiver8KVariantB", "8kB", vm::kEnglishLocale,
                                 "status: Updating the 8K receiver",
                                 "final status: Update succeeded", "progress: 100%"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(OrvikOtaCommand, EachClassIsRefusedWithoutItsDevice) {
  PlugMouse(1);
  const struct {
    const char* target;
    const char* box;
  } cases[] = {{"1k", "message box: Plug in the 1K receiver."},
               {"8k", "message box: Plug in the 8K receiver."}};
  for (const auto& c : cases) {
    const CommandResult result = RunCommand({"update", c.target});
    EXPECT_EQ(result.status, 1) << Explained(result);
    EXPECT_TRUE(HasLine(result.out, c.box)) << Explained(result);
  }
  vm::UnplugAllUhidDevices();
  const CommandResult noMouse = RunCommand({"update", "mouse"});
  EXPECT_EQ(noMouse.status, 1);
  EXPECT_TRUE(HasLine(noMouse.out, "message box: Plug in the mouse.")) << Explained(noMouse);
  // For a script: the same refusal as JSON, ending in what it wrote, which is nothing.
  const CommandResult asJson = RunCommand({"update", "mouse", "--json"});
  EXPECT_EQ(asJson.status, 1);
  EXPECT_TRUE(HasLine(asJson.out,
                      "{\"event\":\"message_box\",\"id\":\"noMouse\",\"text\":\"Plug in "
                      "the mouse.\"}"))
      << Explained(asJson);
  EXPECT_TRUE(HasLine(asJson.out,
                      "{\"event\":\"finished\",\"result\":\"nothing_written\","
                      "\"exit_status\":1,\"written\":false,\"result_code\":null}"))
      << Explained(asJson);
}

TEST_F(OrvikOtaCommand, RecoverSendsTheClosingReportToTheBootModeReceiver) {
  const auto boot = PlugBootModeReceiver(1);
  const CommandResult result = RunCommand({"recover"});
  EXPECT_EQ(result.status, 0) << Explained(result);
  EXPECT_EQ(
      Lines(result.out)
          .back()
          .rfind("recover: sent the closing report to the receiver in boot mode at /dev/hidraw", 0),
      0u)
      << Explained(result);
  EXPECT_EQ(boot->EndReports(), 1);
}

// BlueZ makes a Bluetooth HID device through uhid: one with our ids is neither ours nor
// simulated, and hears nothing from any command.
TEST_F(OrvikOtaCommand, ABluetoothDeviceWithOurIdsIsIgnored) {
  auto ota = std::make_shared<sim::OtaDevice>();
  const auto identity = sim::IdentityAnswering(sim::MouseIdentityAnswer(2, 0xF0));
  auto mouse = sim::MakeMouse({.hub = 1, .port = 1}, {.ota = ota, .identity = identity});
  mouse.hidBus = 0x0005;
  sim::PlugUsbDevice(mouse);
  const CommandResult listed = RunCommand({"list"});
  EXPECT_EQ(listed.status, 0) << Explained(listed);
  EXPECT_EQ(listed.out, "No supported device found (vendor 093A).\n");
  const CommandResult refused = RunCommand({"update", "mouse"});
  EXPECT_EQ(refused.status, 1) << Explained(refused);
  EXPECT_EQ(identity->RequestsTaken(), 0);
  EXPECT_EQ(ota->DataReportsReceived(), 0);
}

// On a slow machine udev gives the restarted receiver's new node to the seat's user
// seconds after the kernel made it: the boot-mode stage waits for that access.
TEST_F(OrvikOtaCommand, TheRestartedReceiversNodeOpensWhenItsAccessComesLate) {
  const auto variantB = sim::MakeRestartingReceiver({.hub = 1, .port = 4}, {},
                                                    [](std::uint32_t, const std::wstring&) {});
  sim::PlugUsbDevice(variantB.receiver);
  for (const auto& node : NodesOfVendor()) chown(node.c_str(), kUser, kUser);
  std::atomic<bool> granted{false};
  std::thread udev([&granted] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& node : hidraw::ListNodes()) {
        if (node.ids.product != 0x9999) continue;
        std::this_thread::sleep_for(std::chrono::seconds(5));
        granted = chown(node.devicePath.c_str(), kUser, kUser) == 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const CommandResult result = RunCommand({"update", "8k"}, kUser);
  udev.join();
  EXPECT_TRUE(granted);
  EXPECT_EQ(result.status, 0) << Explained(result);
  EXPECT_TRUE(variantB.boot->TransferComplete()) << Joined(variantB.boot->Faults());
}

// The seat changed hands while the receiver restarted: its new node never becomes the
// user's. The update fails, and the user learns how to bring the receiver back.
TEST_F(OrvikOtaCommand, ARestartedReceiverWhoseNodeStaysRefusedIsLeftWithWhatToDo) {
  const auto variantB = sim::MakeRestartingReceiver({.hub = 1, .port = 4}, {},
                                                    [](std::uint32_t, const std::wstring&) {});
  sim::PlugUsbDevice(variantB.receiver);
  for (const auto& node : NodesOfVendor()) chown(node.c_str(), kUser, kUser);
  const CommandResult result = RunCommand({"update", "8k"}, kUser);
  // Its first image went in: a failure after writing.
  EXPECT_EQ(result.status, 3) << Explained(result);
  EXPECT_TRUE(variantB.ota->UpgradeComplete()) << Joined(variantB.ota->Faults());
  EXPECT_EQ(variantB.boot->ReportsReceived(), 0);
  EXPECT_NE(result.err.find("orvik-ota: no permission to open /dev/hidraw"), std::string::npos)
      << Explained(result);
  EXPECT_NE(result.err.find("orvik-ota: the receiver stays in boot mode until it gets its second "
                            "image or the closing report: run \"orvik-ota recover\""),
            std::string::npos)
      << Explained(result);
}

// Where /run/lock is root's alone, as systemd makes it, an ordinary user's first run
// takes the lock all the same: it needs no file.
TEST_F(OrvikOtaCommand, AnOrdinaryUserTakesTheLockWhereRunLockIsRootsAlone) {
  struct stat lockDirectory {};
  ASSERT_EQ(stat("/run/lock", &lockDirectory), 0);
  EXPECT_EQ(lockDirectory.st_mode & 07777, 0755u);
  EXPECT_EQ(lockDirectory.st_uid, 0u);
  const CommandResult listed = RunCommand({"list"}, kUser);
  EXPECT_EQ(listed.status, 0) << Explained(listed);
  EXPECT_EQ(listed.out, "No supported device found (vendor 093A).\n");
}

// A mouse configuration tool of the user and a daemon of another user have the mouse's
// nodes open: the update is refused before its first report, naming the programs the
// user may see; root sees both.
TEST_F(OrvikOtaCommand, AnUpdateIsRefusedWhileOtherProgramsHaveTheDeviceOpen) {
  const auto ota = PlugMouse(1);
  const auto nodes = NodesOfVendor();
  ASSERT_FALSE(nodes.empty());
  for (const auto& node : nodes) chmod(node.c_str(), 0666);
  const pid_t tool = testing_support::HoldNodesOpen(nodes, "mouse-tool", kUser);
  const pid_t daemon = testing_support::HoldNodesOpen(nodes, "hid-daemon", kUser + 1);
  ASSERT_GT(tool, 0);
  ASSERT_GT(daemon, 0);
  const std::string toolShown = "mouse-tool (pid " + std::to_string(tool) + ", /dev/hidraw";
  const std::string daemonShown = "hid-daemon (pid " + std::to_string(daemon) + ", /dev/hidraw";

  const CommandResult asUser = RunCommand({"update", "mouse"}, kUser);
  EXPECT_EQ(asUser.status, 1) << Explained(asUser);
  EXPECT_NE(asUser.err.find("orvik-ota: other programs have the device open and could write to it "
                            "during the update: "),
            std::string::npos)
      << Explained(asUser);
  EXPECT_NE(asUser.err.find(toolShown), std::string::npos) << Explained(asUser);
  EXPECT_EQ(asUser.err.find(daemonShown), std::string::npos) << Explained(asUser);
  EXPECT_NE(asUser.err.find("programs of other users are not shown to you"), std::string::npos)
      << Explained(asUser);

  const CommandResult asRoot = RunCommand({"update", "mouse"});
  EXPECT_EQ(asRoot.status, 1) << Explained(asRoot);
  EXPECT_NE(asRoot.err.find(toolShown), std::string::npos) << Explained(asRoot);
  EXPECT_NE(asRoot.err.find(daemonShown), std::string::npos) << Explained(asRoot);
  EXPECT_EQ(asRoot.err.find("not shown to you"), std::string::npos) << Explained(asRoot);

  for (const pid_t holder : {tool, daemon}) {
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }
  // Asked what it is by each run's window, and nothing more.
  EXPECT_EQ(ota->CommandsReceived(CMD_FW_OTA_INIT_NEW), 0);
  EXPECT_EQ(ota->DataReportsReceived(), 0);
}

// A second run, of any command, while an update runs: refused, and the update goes on.
TEST_F(OrvikOtaCommand, ASecondRunIsRefusedWhileAnUpdateRuns) {
  const auto ota = PlugMouse(1);
  RunningCommand update({"update", "mouse"});
  ASSERT_TRUE(update.WaitForOutput(
      [](const std::string& out) { return out.find("progress: 25%") != std::string::npos; }));
  for (const auto& args : {std::vector<std::string>{"list"}, {"recover"}, {"update", "mouse"}}) {
    RunningCommand second(args, kUser);
    const CommandResult refused = second.Finish();
    EXPECT_EQ(refused.status, 1) << Explained(refused);
    EXPECT_EQ(refused.err,
              "orvik-ota: another orvik-ota is running on this machine; try again when it has "
              "ended\n");
  }
  const CommandResult result = update.Finish();
  EXPECT_EQ(result.status, 0) << Explained(result);
  EXPECT_TRUE(ota->UpgradeComplete()) << Joined(ota->Faults());
}

struct SignalCase {
  const char* name;
  std::vector<int> signals;  // sent one after the other at a quarter of the transfer
  bool closeOutput;          // at the same point, before the signals
  int status;
  bool notice;
  bool completes;
};

class OrvikOtaSignals : public OrvikOtaCommand, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(OrvikOtaSignals, OnlyASecondInterruptEndsATransfer) {
  const auto& c = GetParam();
  const auto ota = PlugMouse(1);
  RunningCommand update({"update", "mouse"});
  ASSERT_TRUE(update.WaitForOutput(
      [](const std::string& out) { return out.find("progress: 25%") != std::string::npos; }));
  if (c.closeOutput) update.CloseOutput();
  for (const int signal : c.signals) {
    kill(update.Pid(), signal);
    if (c.notice) {
      update.WaitForOutput(
          [](const std::string& out) { return out.find(kNotice) != std::string::npos; });
    }
  }
  const CommandResult result = update.Finish();
  EXPECT_EQ(result.status, c.status) << Explained(result);
  if (!c.closeOutput) {
    EXPECT_EQ(HasLine(result.out, kNotice), c.notice) << Explained(result);
  }
  EXPECT_EQ(ota->UpgradeComplete(), c.completes) << Joined(ota->Faults());
  if (!c.completes) {
    EXPECT_TRUE(HasLine(result.out,
                        "orvik-ota: stopped during the update; the device keeps what it received"))
        << Explained(result);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, OrvikOtaSignals,
    ::testing::Values(SignalCase{"InterruptOnce", {SIGINT}, false, 0, true, true},
                      SignalCase{"TerminateOnce", {SIGTERM}, false, 0, true, true},
                      SignalCase{"InterruptTwice", {SIGINT, SIGINT}, false, 130, true, false},
                      SignalCase{"HangUp", {SIGHUP}, false, 0, false, true},
                      // A terminal closed: the output fails, and the hang-up comes.
                      SignalCase{"OutputGoneAndHangUp", {SIGHUP}, true, 0, false, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(OrvikOtaCommand, AUserWithoutAccessIsToldTheNodeAndTheRule) {
  PlugReceiver1K(1);
  for (const auto& node : NodesOfVendor()) chmod(node.c_str(), 0600);
  // A dual-boot machine's clock stepped back hours after the nodes changed: the wait for
  // their access still ends within its bound, in the hint.
  timeval clock{};
  gettimeofday(&clock, nullptr);
  clock.tv_sec -= 8 * 3600;
  ASSERT_EQ(settimeofday(&clock, nullptr), 0);
  const auto started = std::chrono::steady_clock::now();
  const CommandResult refused = RunCommand({"update", "1k"}, kUser);
  const auto waited = std::chrono::steady_clock::now() - started;
  gettimeofday(&clock, nullptr);
  clock.tv_sec += 8 * 3600;
  settimeofday(&clock, nullptr);
  EXPECT_LT(waited, std::chrono::seconds(25));
  EXPECT_EQ(refused.status, 1) << Explained(refused);
  EXPECT_NE(refused.err.find("orvik-ota: no permission to open /dev/hidraw"), std::string::npos)
      << Explained(refused);
  EXPECT_NE(refused.err.find("The udev rule 70-orvik-ota.rules is not installed"),
            std::string::npos)
      << Explained(refused);
  // Said first and alone: no button pressed, so no box that the device is not supported.
  EXPECT_EQ(refused.out.find("message box: "), std::string::npos) << Explained(refused);
  EXPECT_EQ(refused.out.find("status: "), std::string::npos) << Explained(refused);

  // With the rule in place, the user is not the seat's.
  mkdir("/usr", 0755);
  mkdir("/usr/lib", 0755);
  mkdir("/usr/lib/udev", 0755);
  mkdir("/usr/lib/udev/rules.d", 0755);
  std::ofstream("/usr/lib/udev/rules.d/70-orvik-ota.rules") << vm::kOrvikUdevRule;
  const CommandResult notTheSeat = RunCommand({"update", "1k"}, kUser);
  unlink("/usr/lib/udev/rules.d/70-orvik-ota.rules");
  EXPECT_EQ(notTheSeat.status, 1) << Explained(notTheSeat);
  EXPECT_NE(notTheSeat.err.find("70-orvik-ota.rules is installed, and gives the devices only to "
                                "the user logged in at this machine's own seat"),
            std::string::npos)
      << Explained(notTheSeat);

  // What the rule's uaccess tag gives the user at the machine.
  for (const auto& node : NodesOfVendor()) chown(node.c_str(), kUser, kUser);
  const CommandResult allowed = RunCommand({"update", "1k"}, kUser);
  EXPECT_EQ(allowed.status, 0) << Explained(allowed);
  // This build asks logind for nothing, and says so before the update.
  EXPECT_EQ(allowed.err,
            "orvik-ota: the computer is not kept from sleeping or shutting down (this statically "
            "linked build has no D-Bus client to ask logind with); keep it switched on and awake, "
            "with its lid open, until the update has ended\n");
}

// The rule as udev would apply it to this kernel's nodes: KERNEL against the node's name,
// SUBSYSTEM against its subsystem, KERNELS against the node or any device above it.
// Only the USB devices of our three products: not the vendor's other products, nor a
// device of another bus (a laptop's I2C touchpad) with our ids.
TEST_F(OrvikOtaCommand, TheUdevRuleTagsTheNodesOfOurDevicesAndNoOther) {
  PlugMouse(1);
  PlugReceiver1K(2);
  PlugBootModeReceiver(1);
  sim::PlugUsbDevice(sim::MakeOtherDevice({.hub = 3, .port = 1}, 0x1234, 0x622C));
  sim::PlugUsbDevice(sim::MakeOtherDevice({.hub = 3, .port = 2}, 0x093A, 0x0274));
  auto touchpad = sim::MakeOtherDevice({.hub = 3, .port = 3}, 0x093A, 0x622C);
  touchpad.hidBus = 0x18;
  sim::PlugUsbDevice(touchpad);
  const auto rule = vm::ParseUdevRule(vm::kOrvikUdevRule);
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(rule->tag, "uaccess");
  int tagged = 0;
  int vendors = 0;
  for (const auto& node : hidraw::ListNodes()) {
    const bool ours =
        node.ids.bus == 0x03 && node.ids.vendor == 0x093A &&
        (node.ids.product == 0x622C || node.ids.product == 0x522C || node.ids.product == 0x9999);
    vendors += node.ids.vendor == hidraw::kSupportedVendorId;
    tagged += ours;
    EXPECT_EQ(vm::RuleMatchesNode(*rule, node.name), ours) << node.name;
  }
  EXPECT_EQ(tagged, 4);   // the mouse's two interfaces, the receiver, the boot-mode receiver
  EXPECT_EQ(vendors, 6);  // and the vendor's other product and its touchpad
}

}  // namespace
