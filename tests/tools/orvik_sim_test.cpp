// orvik-sim end to end: each scenario runs the real binary and reads its exit status,
// its output and the transcript it wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/orvik_sim/options.h"
#include "transcript/transcript.h"
#include "update/firmware_catalogue.h"
#include "update/ota_reports.h"

namespace {

// Holds what one run of the tool left behind. status is the exit code, or -1 when the process did
// not exit normally, and events stays empty when no transcript was asked for.
struct RunOutput {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<transcript::TranscriptEvent> events;
};

// Reads the whole file as one string; a file that cannot be opened yields an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the tool through the shell, sending stdout and stderr to files in a directory named after
// the current test, then reads both back. With transcript set, it appends a --transcript path in
// that directory and parses what the tool wrote there.
RunOutput RunSim(const std::vector<std::string>& args, bool transcript = true) {
  // create_directories also makes the extra nested level added by a parameterized test's name,
  // which contains a slash.
  const auto dir =
      std::filesystem::path(::testing::TempDir()) /
      ("orvik_sim_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  std::filesystem::create_directories(dir);
  const auto jsonl = dir / "transcript.jsonl";
  // Removing the old transcript keeps a run that writes none from being checked against a file
  // left by an earlier run of the same test, as when one test calls RunSim twice.
  std::filesystem::remove(jsonl);
  std::string command = std::string("'") + ORVIK_SIM_TOOL + "'";
  // Each argument is wrapped in single quotes so the shell passes it as one word, which keeps a
  // value such as serial=A&B from being split or acted on by the shell.
  for (const auto& arg : args) command += " '" + arg + "'";
  if (transcript) command += " --transcript '" + jsonl.string() + "'";
  command += " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  RunOutput run;
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, so WIFEXITED and WEXITSTATUS pull out the exit code; a run
  // ended by a signal shows as -1.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFile(dir / "out");
  run.err = ReadFile(dir / "err");
  // Under the sanitizer builds the tool is instrumented too; its reports go to stderr.
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
  if (transcript) {
    std::ifstream in(jsonl);
    std::size_t bad = 0;
    // ReadTranscript reports through bad how many lines it could not parse, and that number must
    // be zero.
    run.events = transcript::ReadTranscript(in, &bad);
    EXPECT_EQ(bad, 0u) << "transcript line that does not parse";
  }
  return run;
}

// Feature-report-3 data reports the device took.
int DataReportsTaken(const std::vector<transcript::TranscriptEvent>& events) {
  // Counts set_feature events marked ok whose data is 128 characters long, starts with "03" and
  // has "40" at characters 12 and 13. A failed write, a report of another length and any other
  // report are not counted; each bool adds 0 or 1.
  int count = 0;
  for (const auto& e : events) {
    const auto data = e.Text("data");
    count += e.ev == "set_feature" && e.Flag("ok") && data.size() == 128 &&
             data.substr(0, 2) == "03" && data.substr(12, 2) == "40";
  }
  return count;
}

int WritesStartingWith(const std::vector<transcript::TranscriptEvent>& events,
                       const std::string& prefix) {
  // Counts set_feature writes whose data starts with prefix, whether or not the write succeeded.
  // rfind from position 0 can only match at the start.
  int count = 0;
  for (const auto& e : events) {
    count += e.ev == "set_feature" && e.Text("data").rfind(prefix, 0) == 0;
  }
  return count;
}

std::vector<std::string> Named(const std::vector<transcript::TranscriptEvent>& events,
                               const std::string& ev, const std::string& key) {
  // Collects the value of key from each event of kind ev, in transcript order. Callers also use
  // the size alone to count events of a kind, as with the empty key further down.
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (e.ev == ev) out.push_back(e.Text(key));
  }
  return out;
}

// The data reports of a whole image at this packet size with batches that fit an object.
int ReportsOfImage(std::uint16_t id, std::uint32_t packetSize) {
  // Splits the image into objects of kObjectSize bytes, where the last one may be shorter, and
  // rounds each object's report count up. For example, with an object size of 4096, a 5000-byte
  // image and packets of 25, the objects hold 4096 and 904 bytes, giving 164 + 37 = 201 reports.
  const auto image = LoadFirmwareImage(id);
  EXPECT_TRUE(image.has_value());
  // A missing image returns -1, which a count of reports taken can never equal, so the scenario
  // also fails its count check.
  if (!image) return -1;
  int reports = 0;
  for (std::uint32_t at = 0; at < image->size; at += kObjectSize) {
    const std::uint32_t n = std::min<std::uint32_t>(kObjectSize, image->size - at);
    reports += static_cast<int>((n + packetSize - 1) / packetSize);
  }
  return reports;
}

struct WholeImage {
  std::uint16_t id = 0;  // 0: the count is not checked this way
  // The whole-image count is computed with this packet size unless a scenario gives another, as 55
  // does for the announcing mouse.
  std::uint32_t packetSize = 25;
};

// Scenarios are built by position, so the field order here is the order of the braces in the
// cases. For example, NoMouse's trailing {}, {}, 0, true means no whole-image count, no exact data
// count, zero thread starts and no OTA write.
struct Scenario {
  const char* name;
  std::vector<std::string> args;
  // The exit code the tool must end with: 0 in the successful cases and 1 when an upgrade is
  // refused or fails.
  int exitStatus;
  std::string finalStatus;  // the last status text; "" for none
  // The message-box texts, compared whole and in order with those in the transcript; an empty list
  // means no box may appear.
  std::vector<std::string> boxes;
  std::vector<std::string> outputLines;  // each must appear in the output
  WholeImage wholeImage{};
  std::optional<int> dataReports{};  // exact count, when set
  // When set, the exact number of thread_start events in the transcript, whatever their ok value.
  std::optional<int> threadStarts{};
  bool noOtaWrites = false;                                  // not one feature report 3 written
  std::vector<std::pair<std::string, int>> writePrefixes{};  // set_feature data prefix, count
};

class OrvikSimScenario : public ::testing::TestWithParam<Scenario> {};

// Checks each scenario against both the transcript and stdout, so a text that reached one but not
// the other fails.
TEST_P(OrvikSimScenario, EndsAsExpected) {
  const Scenario& s = GetParam();
  const RunOutput run = RunSim(s.args);
  EXPECT_EQ(run.status, s.exitStatus) << run.out << run.err;
  const auto statuses = Named(run.events, "status", "text");
  // With no status event the final status is taken as empty, which matches the "" of the refusal
  // scenarios.
  EXPECT_EQ(statuses.empty() ? std::string() : statuses.back(), s.finalStatus);
  EXPECT_EQ(Named(run.events, "message_box", "text"), s.boxes);
  for (const auto& line : s.outputLines) {
    EXPECT_NE(run.out.find(line), std::string::npos) << "missing \"" << line << "\" in\n"
                                                     << run.out;
  }
  // Every status text and box is shown to the user as it appears.
  for (const auto& text : statuses) EXPECT_NE(run.out.find("status: " + text), std::string::npos);
  for (const auto& text : s.boxes)
    EXPECT_NE(run.out.find("message box: " + text), std::string::npos);
  // The whole-image count and the exact count are separate checks, so a scenario may set either
  // one or both.
  if (s.wholeImage.id != 0) {
    EXPECT_EQ(DataReportsTaken(run.events),
              ReportsOfImage(s.wholeImage.id, s.wholeImage.packetSize));
  }
  if (s.dataReports) {
    EXPECT_EQ(DataReportsTaken(run.events), *s.dataReports);
  }
  if (s.threadStarts) {
    EXPECT_EQ(static_cast<int>(Named(run.events, "thread_start", "ok").size()), *s.threadStarts);
  }
  if (s.noOtaWrites) {
    // The "03" prefix catches every feature-report-3 write, failed or not. That makes this check
    // stricter than a DataReportsTaken count of zero.
    EXPECT_EQ(WritesStartingWith(run.events, "03"), 0);
  }
  // Each prefix must match exactly its count of writes, so a count of 0 asserts that the write
  // never happened.
  for (const auto& [prefix, count] : s.writePrefixes) {
    EXPECT_EQ(WritesStartingWith(run.events, prefix), count) << prefix;
  }
  // Not a terminal: the bar is never drawn.
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

// The worker's command steps, each never answered, with the box it shows.
Scenario Unanswered(const char* name, const char* command, const char* box,
                    std::optional<int> dataReports) {
  // Each such scenario exits with 1, shows the one box and leaves the mouse without image 283.
  // dataReports is the number of data reports taken before the unanswered step: 0 for the steps
  // before any data, 40 for verify, and nullopt leaves the count unchecked for upgrade.
  return {
      name,
      {"--device", std::string("mouse:never=") + command, "--do", "click-mouse", "--do", "wait"},
      1,
      "升级失败",
      {box},
      {"outcome: device 1 (mouse) does not hold image 283"},
      {},
      dataReports};
}

// The name generator names each test after its scenario, so names must be unique and made only of
// letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrvikSimScenario,
    ::testing::Values(
        // Each device kind upgraded.
        Scenario{"MouseT81_3395",
                 {"--device", "mouse", "--do", "click-mouse", "--do", "wait"},
                 0,
                 "升级成功",
                 {},
                 {"status: T81-3395鼠标开始升级", "outcome: device 1 (mouse) holds image 283"},
                 {283, 25}},
        // The window in English: the same upgrade, the same exit status, English texts.
        Scenario{"MouseInEnglish",
                 {"--lang", "en", "--device", "mouse", "--do", "click-mouse", "--do", "wait"},
                 0,
                 "Update succeeded",
                 {},
                 {"status: Updating mouse T81-3395", "outcome: device 1 (mouse) holds image 283"},
                 {283, 25}},
        Scenario{"RefusalInEnglish",
                 {"--lang", "en", "--device", "mouse", "--do", "click-1k", "--do", "wait"},
                 1,
                 "",
                 {"Plug in the 1K receiver."},
                 {}},
        Scenario{"FailureInEnglish",
                 {"--lang", "en", "--device", "mouse:never=verify", "--do", "click-mouse", "--do",
                  "wait"},
                 1,
                 "Update failed",
                 {"Verification failed"},
                 {}},
        Scenario{"MouseT82_3950",
                 {"--device", "mouse:model=3,sensor=1", "--do", "click-mouse"},
                 0,
                 "升级成功",
                 {},
                 {"status: T82-3950鼠标开始升级", "holds image 286"},
                 {286, 25}},
        Scenario{"MouseAnnouncing55x10",
                 {"--device", "mouse:packet=55x10", "--do", "click-mouse"},
                 0,
                 "升级成功",
                 {},
                 {"holds image 283"},
                 {283, 55}},
        Scenario{"Receiver1K",
                 {"--device", "receiver-1k", "--do", "click-1k"},
                 0,
                 "升级成功",
                 {},
                 {"status: 1K接收器开始升级", "outcome: device 1 (receiver-1k) holds image 276"},
                 {276, 25}},
        Scenario{"Receiver8KA",
                 {"--device", "receiver-8k-a", "--do", "click-8k"},
                 0,
                 "升级成功",
                 {},
                 {"outcome: device 1 (receiver-8k-a) holds images 255 and 277"},
                 {255, 25}},
        Scenario{"Receiver8KBThroughBootMode",
                 {"--device", "receiver-8k-b", "--do", "click-8k"},
                 0,
                 "升级成功",
                 {},
                 {"outcome: device 1 (receiver-8k-b) holds images 250 and 278"},
                 {250, 25},
                 {},
                 {},
                 false,
                 {{"035050", 1}, {"048300", 1}}},
        Scenario{"Receiver8KBAnnouncedTwice",
                 {"--device", "receiver-8k-b:arrivals=2", "--do", "click-8k"},
                 0,
                 "升级成功",
                 {},
                 {"holds images 250 and 278"}},
        // A lost broadcast: the stage finds the boot device by looking.
        Scenario{"Receiver8KBNeverAnnounced",
                 {"--device", "receiver-8k-b:arrivals=0", "--do", "click-8k"},
                 0,
                 "升级成功",
                 {},
                 {"holds images 250 and 278"},
                 {250, 25},
                 {},
                 {},
                 false,
                 {{"035050", 1}, {"048100", 1}, {"048300", 1}}},
        // Its boot mode is a device of one interface, under another grouping id.
        Scenario{
            "CompositeReceiver8KB",
            {"--device", "receiver-8k-b:composite=yes,serial=R1", "--device",
             "receiver-1k:composite=yes", "--do", "click-8k", "--do", "wait", "--do", "click-1k"},
            0,
            "升级成功",
            {},
            {"device 1 (receiver-8k-b) holds images 250 and 278",
             "device 2 (receiver-1k) holds image 276"}},
        Scenario{"LateAndStaleAnswersAreWaitedFor",
                 {"--device", "mouse:late=verify@3:7,stale=create@2", "--do", "click-mouse"},
                 0,
                 "升级成功",
                 {},
                 {"holds image 283"},
                 {283, 25}},
        Scenario{"OnRealClockSpedUp",
                 {"--clock", "real:400", "--device", "mouse", "--do", "click-mouse"},
                 0,
                 "升级成功",
                 {},
                 {"holds image 283"}},
        // Refusals.
        Scenario{"NoMouse",
                 {"--device", "receiver-1k", "--do", "click-mouse"},
                 1,
                 "",
                 {"请插入鼠标"},
                 {"was not upgraded"},
                 {},
                 {},
                 0,
                 true},
        Scenario{"No1KReceiver",
                 {"--device", "mouse", "--do", "click-1k"},
                 1,
                 "",
                 {"请插入1K接收器"},
                 {},
                 {},
                 {},
                 0,
                 true},
        Scenario{"No8KReceiver",
                 {"--device", "receiver-1k", "--do", "click-8k"},
                 1,
                 "",
                 {"请插入8K接收器"},
                 {},
                 {},
                 {},
                 0,
                 true},
        Scenario{"TwoMice",
                 {"--device", "mouse", "--device", "mouse", "--do", "click-mouse"},
                 1,
                 "",
                 {"插入的鼠标超过2个，请拔出暂时不要升级的鼠标"},
                 {},
                 {},
                 {},
                 0,
                 true},
        Scenario{"UnsupportedMouseModel",
                 {"--device", "mouse:model=1", "--do", "click-mouse"},
                 1,
                 "",
                 {"不支持此鼠标升级 "},
                 {"takes none of the embedded images"},
                 {},
                 {},
                 0,
                 true},
        Scenario{"MouseSensorWithoutImage",
                 {"--device", "mouse:sensor=3", "--do", "click-mouse"},
                 1,
                 "",
                 {"没有找到资源 "},
                 {},
                 {},
                 {},
                 0,
                 true},
        Scenario{
            "BusyClickDuringAnUpgrade",
            {"--device", "mouse", "--do", "click-mouse", "--do", "click-mouse", "--do", "wait"},
            0,
            "升级成功",
            {},
            {"holds image 283"},
            {283, 25},
            {},
            1},
        // The worker's failure codes 1 to 6.
        Unanswered("Code1InitNew", "init", "CMD_FW_OTA_INIT_NEW Error", 0),
        Unanswered("Code2InitNewCheck", "check", "CMD_FW_INIT_NEW_CHECK Error", 0),
        Unanswered("Code3ObjectCreate", "create", "CMD_FW_OBJECT_CREATE Error", 0),
        Unanswered("Code4ObjectVerify", "verify", "检验失败", 40),
        Unanswered("Code5Upgrade", "upgrade", "CMD_FW_UPGRADE Error", std::nullopt),
        Scenario{"Code6McuReset",
                 {"--device", "mouse:never=reset", "--do", "click-mouse"},
                 1,
                 "升级失败",
                 {"CMD_FW_MCU_RESET Error"},
                 {},
                 {283, 25}},
        Scenario{"OtaInterfaceThatCannotBeOpened",
                 {"--device", "mouse:fail-open=yes", "--do", "click-mouse"},
                 1,
                 "鼠标升级失败",
                 {},
                 {},
                 {},
                 0,
                 0},
        // Second stages.
        Scenario{"OutputReport8Refused",
                 {"--device", "receiver-8k-a:output-refuse=100", "--do", "click-8k"},
                 1,
                 "8K接收器升级失败",
                 {},
                 {"holds image 255 but not 277"},
                 {255, 25}},
        Scenario{"BootModeReportRefused",
                 {"--device", "receiver-8k-b:boot-refuse=40", "--do", "click-8k"},
                 1,
                 "升级失败",
                 {},
                 {"holds image 250 but not 278"},
                 {},
                 {},
                 {},
                 false,
                 {{"048300", 1}}},
        Scenario{"BootModeAnswerUnreadable",
                 {"--device", "receiver-8k-b:boot-unreadable=3", "--do", "click-8k"},
                 1,
                 "升级失败",
                 {},
                 {"holds image 250 but not 278"}},
        Scenario{"BootModeDeviceVanishes",
                 {"--device", "receiver-8k-b:boot-vanish=10", "--do", "click-8k"},
                 1,
                 "升级失败",
                 {},
                 {"holds image 250 but not 278"}},
        Scenario{"ReceiverNeverBackFromBootMode",
                 {"--device", "receiver-8k-b:comes-back=no", "--do", "click-8k"},
                 1,
                 "升级失败",
                 {},
                 {"holds image 250 but not 278"},
                 {},
                 {},
                 {},
                 false,
                 {{"035050", 1}}},
        // Hot-plug at a fixed point of the upgrade.
        Scenario{"MouseUnpluggedAtReport100",
                 {"--device", "mouse:unplug-at=100", "--do", "click-mouse", "--do", "wait"},
                 1,
                 "升级失败",
                 {"检验失败"},
                 {"device 1 unplugged after data report 100"},
                 {},
                 100},
        Scenario{"SecondMouseArrivingDuringAnUpgradeIsSeenAfterIt",
                 {"--device", "mouse", "--device", "mouse:plugged=no,plug-at=50", "--do",
                  "click-mouse", "--do", "wait", "--do", "click-mouse"},
                 0,
                 "升级成功",
                 {"插入的鼠标超过2个，请拔出暂时不要升级的鼠标"},
                 {"device 2 plugged in after data report 50", "device 2 (mouse) was not upgraded"},
                 {283, 25},
                 {},
                 1},
        Scenario{
            "ReceiverSwappedBetweenUpgrades",
            {"--device", "receiver-8k-a", "--device", "receiver-8k-b:plugged=no", "--do",
             "click-8k", "--do", "wait", "--do", "unplug:1", "--do", "plug:2", "--do", "click-8k"},
            0,
            "升级成功",
            {},
            {"holds images 255 and 277", "holds images 250 and 278"},
            {},
            {},
            2},
        // The check button: the end report to the first device of a Check scan.
        Scenario{"CheckAfterAnInterruptedBootModeStage",
                 {"--device", "receiver-8k-b:boot-refuse=40", "--do", "click-8k", "--do", "wait",
                  "--do", "click-check"},
                 1,
                 "升级失败",
                 {},
                 {},
                 {},
                 {},
                 {},
                 false,
                 {{"048300", 2}}},
        Scenario{"CheckWithOnlyAMouseSendsNothing",
                 {"--device", "mouse", "--do", "click-check"},
                 0,
                 "",
                 {},
                 {},
                 {},
                 {},
                 0,
                 true,
                 {{"048300", 0}}},
        // Held boxes: the worker's box waits for the dismiss; while the dialog's own box is
        // open, clicks do not reach the window.
        Scenario{"HeldWorkerBox",
                 {"--hold-boxes", "--device", "mouse:never=init", "--do", "click-mouse", "--do",
                  "wait", "--do", "dismiss", "--do", "wait"},
                 1,
                 "升级失败",
                 {"CMD_FW_OTA_INIT_NEW Error"},
                 {"> dismiss"}},
        Scenario{"HeldDialogBoxBlocksClicks",
                 {"--hold-boxes", "--device", "receiver-1k", "--do", "click-mouse", "--do",
                  "click-1k", "--do", "dismiss", "--do", "click-1k"},
                 0,
                 "升级成功",
                 {"请插入鼠标"},
                 {"holds image 276"},
                 {276, 25},
                 {},
                 1}),
    [](const auto& p) { return std::string(p.param.name); });

// The first receiver comes back into boot mode only after the wait for it gave up; the
// second one's image 278 must still reach the second one. One start report is written
// in the whole run, and the second receiver holds the image it carried.
Scenario LeftInBootMode(const char* name, const std::string& first, const std::string& second) {
  // The first receiver returns after 61000 ms, past the 60 s bound that the late-interface cases
  // test. The suffixes start with a comma so they append keys to the device text, and each variant
  // expects two thread starts and one each of the 048100 and 048300 writes.
  return {name,
          {"--device", "receiver-8k-b:return-after=61000" + first, "--device",
           "receiver-8k-b:plugged=no" + second, "--do", "click-8k", "--do", "wait", "--do",
           "plug:2", "--do", "click-8k", "--do", "wait"},
          0,
          "升级成功",
          {},
          {"outcome: device 1 (receiver-8k-b) holds image 250 but not 278",
           "outcome: device 2 (receiver-8k-b) holds images 250 and 278"},
          {},
          {},
          2,
          false,
          {{"048100", 1}, {"048300", 1}}};
}

// Runs the same scenario test as a second suite, this time for where devices sit on the bus: hubs,
// ports and serial numbers.
INSTANTIATE_TEST_SUITE_P(
    PlacesOnTheBus, OrvikSimScenario,
    ::testing::Values(
        LeftInBootMode("LeftInBootMode", "", ""),
        LeftInBootMode("LeftInBootModeRefusingReports", ",boot-refuse=3", ""),
        LeftInBootMode("LeftInBootModeOnTheSameHub", ",hub=1,boot-refuse=3", ",hub=1"),
        LeftInBootMode("LeftInBootModeSerialNumbered", ",serial=R1,boot-refuse=3", ",serial=R2"),
        LeftInBootMode("LeftInBootModeWithoutSerialInBootMode",
                       ",hub=1,serial=R1,boot-serial=none,boot-refuse=3",
                       ",hub=1,serial=R2,boot-serial=none"),
        // Receivers side by side on one hub stay two devices.
        Scenario{"Receivers1KAnd8KOnOneHub",
                 {"--device", "receiver-1k:hub=1", "--device", "receiver-8k-a:hub=1", "--do",
                  "click-1k", "--do", "wait", "--do", "click-8k"},
                 0,
                 "升级成功",
                 {},
                 {"outcome: device 1 (receiver-1k) holds image 276",
                  "outcome: device 2 (receiver-8k-a) holds images 255 and 277"},
                 {},
                 {},
                 2},
        Scenario{"MouseAndReceiverOnOneHub",
                 {"--device", "mouse:hub=3", "--device", "receiver-8k-b:hub=3", "--do",
                  "click-mouse", "--do", "wait", "--do", "click-8k"},
                 0,
                 "升级成功",
                 {},
                 {"outcome: device 1 (mouse) holds image 283",
                  "outcome: device 2 (receiver-8k-b) holds images 250 and 278"},
                 {},
                 {},
                 2},
        Scenario{"SerialNumberedReceiver",
                 {"--device", "receiver-8k-b:serial=0123ABCD,hub=1,port=4", "--do", "click-8k"},
                 0,
                 "升级成功",
                 {},
                 {"outcome: device 1 (receiver-8k-b) holds images 250 and 278"},
                 {250, 25}},
        Scenario{"TwoReceiversOfOneClassOnOneHub",
                 {"--device", "receiver-8k-a:hub=1", "--device", "receiver-8k-b:hub=1", "--do",
                  "click-8k"},
                 1,
                 "",
                 {"插入的8K接收器超过2个，请拔出暂时不要升级的接收器"},
                 {"device 1 (receiver-8k-a) was not upgraded",
                  "device 2 (receiver-8k-b) was not upgraded"},
                 {},
                 0,
                 0},
        // Its boot mode's HID interfaces come late: within the 60 s from the switch, and past them.
        Scenario{"BootInterfacesLateWithinTheBound",
                 {"--device", "receiver-8k-b:hid-delay=30000", "--do", "click-8k"},
                 0,
                 "升级成功",
                 {},
                 {"holds images 250 and 278"},
                 {250, 25},
                 {},
                 {},
                 false,
                 {{"048100", 1}, {"048300", 1}}},
        Scenario{
            "BootInterfacesLatePastTheBound",
            {"--device", "receiver-8k-b:hid-delay=60000", "--device", "mouse", "--do", "click-8k"},
            1,
            "升级失败",
            {},
            {"holds image 250 but not 278", "device 2 (mouse) was not upgraded"},
            {250, 25},
            {},
            {},
            false,
            // The end report finds no open handle: it reaches no device.
            {{"048100", 0}, {"048300", 1}}}),
    [](const auto& p) { return std::string(p.param.name); });

// A hot-plug tied to a data report lands at the same point of the upgrade every time,
// though the worker runs on its own thread.
TEST(OrvikSim, HotPlugDuringAnUpgradeIsRepeatable) {
  // The receiver is unplugged after its 333rd data report and the mouse is plugged in after the
  // 20th; both are tied to report counts, not to time.
  const std::vector<std::string> args = {"--device", "receiver-1k:unplug-at=333",
                                         "--device", "mouse:plugged=no,plug-at=20",
                                         "--do",     "click-1k"};
  // Both runs use the same test directory, and RunSim removes the old transcript first, so the
  // second run's events come only from its own file.
  const RunOutput first = RunSim(args);
  const RunOutput second = RunSim(args);
  ASSERT_FALSE(first.events.empty());
  // Runs are compared event by event through their JSON lines, so any difference in order, count
  // or field shows up at its index.
  ASSERT_EQ(first.events.size(), second.events.size());
  for (std::size_t i = 0; i < first.events.size(); ++i) {
    ASSERT_EQ(transcript::ToJsonLine(first.events[i]), transcript::ToJsonLine(second.events[i]))
        << i;
  }
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(DataReportsTaken(first.events), 333);
  // The empty key is used only to count device_change events: one for the unplug and one for the
  // plug.
  EXPECT_EQ(Named(first.events, "device_change", "").size(), 2u);
}

TEST(OrvikSim, RejectsBadArgumentsWithUsage) {
  // Each case must be refused before anything runs. They cover unknown kinds, actions and options,
  // missing values, out-of-range keys, keys that do not belong to the kind, an action on a device
  // that is not there (unplug:2 with one device), two devices at the same hub and port, and
  // --estimate combined with a device.
  const std::vector<std::vector<std::string>> cases = {
      {"--device", "toaster"},
      {"--device"},
      {"--device", "mouse:sensor=4"},
      {"--device", "mouse:model"},
      {"--device", "receiver-1k:boot-refuse=3"},
      {"--device", "mouse:never=launch"},
      {"--device", "mouse:packet=25"},
      {"--device", "mouse", "--do", "unplug:2"},
      {"--device", "mouse:hub=1,port=2", "--device", "receiver-1k:hub=1,port=2"},
      {"--device", "mouse:hub=1", "--device", "receiver-1k:hub=1,port=1"},
      {"--device", "mouse:hub=0"},
      {"--device", "mouse:serial=A&B"},
      {"--device", "receiver-1k:boot-serial=none"},
      {"--device", "receiver-8k-b:boot-serial=maybe"},
      {"--device", "receiver-8k-a:hid-delay=10"},
      {"--do", "fly"},
      {"--do", "plug:0"},
      {"--clock", "real:0"},
      {"--clock", "sundial"},
      {"--estimate", "--device", "mouse"},
      {"--frobnicate"},
  };
  for (const auto& args : cases) {
    // No transcript is asked for, so the arguments reach the tool exactly as listed.
    const RunOutput run = RunSim(args, false);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    // Exit code 2 marks a usage error, apart from the 1 of a refused or failed upgrade, and stdout
    // must stay empty.
    EXPECT_EQ(run.status, 2) << joined;
    EXPECT_NE(run.err.find("usage: orvik-sim"), std::string::npos) << joined;
    EXPECT_TRUE(run.out.empty()) << joined;
  }
}

TEST(OrvikSim, UnwritableTranscriptFails) {
  // The test passes its own --transcript into a directory that does not exist. With transcript
  // false, RunSim neither adds a second path nor tries to read one.
  const RunOutput run = RunSim(
      {"--device", "mouse", "--do", "click-check", "--transcript", "/nonexistent-dir/t.jsonl"},
      false);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("could not write"), std::string::npos);
}

// The estimate is the time the same upgrade takes on the virtual clock; on a stock timer,
// each of its pauses lasts to the next 15.625 ms tick.
TEST(OrvikSim, EstimateMatchesTheVirtualTimeOfTheUpgrade) {
  const RunOutput estimate = RunSim({"--estimate"}, false);
  ASSERT_EQ(estimate.status, 0) << estimate.err;
  const RunOutput mouse = RunSim({"--device", "mouse", "--do", "click-mouse"});
  // Sums, over every sleep of the virtual-clock run, how much longer it would last if rounded up
  // to the next 15.625 ms tick. For example, a 40 ms sleep becomes 3 ticks, or 46.875 ms, which
  // adds 6.875 ms.
  double stockExtra = 0;
  for (const auto& e : mouse.events) {
    if (e.ev != "sleep") continue;
    const double ms = static_cast<double>(e.Number("ms"));
    stockExtra += std::ceil(ms / 15.625) * 15.625 - ms;
  }
  // The run prints its virtual time in milliseconds after the final status; dividing by 1000 gives
  // seconds to compare with the estimate's figures.
  const auto after = mouse.out.find("final status: 升级成功 after ");
  ASSERT_NE(after, std::string::npos) << mouse.out;
  const double seconds =
      std::stod(mouse.out.substr(after + std::string("final status: 升级成功 after ").size())) /
      1000.0;
  std::istringstream lines(estimate.out);
  std::string line;
  bool found = false;
  while (std::getline(lines, line)) {
    // Only the line for image 283, the image the mouse run above installs, is checked against that
    // run.
    if (line.rfind("283 ", 0) != 0) continue;
    found = true;
    // The last six words: the three figures with their units.
    std::istringstream words(line);
    std::vector<std::string> tokens{std::istream_iterator<std::string>(words), {}};
    ASSERT_GE(tokens.size(), 6u) << line;
    // Reading from the end skips any words before the figures. With six trailing words, the
    // figures sit at size-6, size-4 and size-2, each followed by its unit.
    const double standard = std::stod(tokens[tokens.size() - 6]);
    const double large = std::stod(tokens[tokens.size() - 4]);
    const double stock = std::stod(tokens[tokens.size() - 2]);
    // The 0.051 s margin allows for rounding in the estimate's printed figures against the
    // measured time.
    EXPECT_NEAR(standard, seconds, 0.051) << line;
    EXPECT_GT(large, 0);
    EXPECT_LT(large, standard) << "55-byte reports need fewer pauses";
    // Requiring more than 20000 ms of extra time keeps the stock check meaningful; at 6.875 ms per
    // 40 ms pause, that takes about 2900 such pauses.
    EXPECT_GT(stockExtra, 20000) << "a 40 ms pause lasts 46.875 ms on the stock timer";
    EXPECT_NEAR(stock, seconds + stockExtra / 1000.0, 0.051) << line;
  }
  EXPECT_TRUE(found) << estimate.out;
  EXPECT_NE(estimate.out.find("lower bound"), std::string::npos);
  EXPECT_EQ(estimate.out.find("failed"), std::string::npos) << estimate.out;
  // Every other image must start a line of its own, which is why each id is searched with a
  // newline in front of it.
  for (const char* id : {"284 ", "285 ", "286 ", "276 ", "255 ", "277 ", "250 ", "278 "}) {
    EXPECT_NE(estimate.out.find(std::string("\n") + id), std::string::npos) << id;
  }
}

}  // namespace
