// How orvik-sim reads its command line into devices and actions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "texts/texts.h"
#include "tools/orvik_sim/options.h"
#include "update/ota_reports.h"

namespace {

using orvik_sim::ActionKind;
using orvik_sim::DeviceKind;
using orvik_sim::DeviceSetup;

// Parses one --device text. On a refusal it records a failure showing the text and the parser's
// message, then returns a default DeviceSetup, so the caller's later checks fail on their own
// instead of reading an alternative the variant does not hold.
DeviceSetup Parsed(const std::string& text) {
  auto parsed = orvik_sim::ParseDeviceSetup(text);
  EXPECT_TRUE(std::holds_alternative<DeviceSetup>(parsed))
      << text << ": "
      << (std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : "");
  return std::holds_alternative<DeviceSetup>(parsed) ? std::get<DeviceSetup>(parsed)
                                                     : DeviceSetup{};
}

TEST(OrvikSimOptions, DeviceKeysReachTheDeviceModels) {
  // The packet value splits at the x into size and batch count (55 and 10 here), and "no" turns
  // the announce and plugged flags off.
  const auto mouse = Parsed("mouse:model=3,sensor=1,packet=55x10,announce=no,plugged=no");
  EXPECT_EQ(mouse.kind, DeviceKind::mouse);
  EXPECT_EQ(mouse.model, 3);
  EXPECT_EQ(mouse.sensor, 1);
  EXPECT_EQ(mouse.ota.packetSize, 55);
  EXPECT_EQ(mouse.ota.packetsPerBatch, 10);
  EXPECT_FALSE(mouse.ota.announce);
  EXPECT_FALSE(mouse.plugged);

  // Answer faults keep the order they were written in. A fault with no @ gets occurrence 0, and
  // "verify@3:7" gives occurrence 3 and 7 reads. The reannounce value goes to its own list and
  // adds a packet size and batch count after the occurrence, 10 and 5 here.
  const auto faults =
      Parsed("receiver-1k:never=init,late=verify@3:7,stale=reset@2,reannounce=create@2:10x5");
  ASSERT_EQ(faults.ota.answerFaults.size(), 3u);
  EXPECT_EQ(faults.ota.answerFaults[0].command, CMD_FW_OTA_INIT_NEW);
  EXPECT_EQ(faults.ota.answerFaults[0].occurrence, 0);
  EXPECT_EQ(faults.ota.answerFaults[0].kind, sim::AnswerFault::Kind::never);
  EXPECT_EQ(faults.ota.answerFaults[1].command, CMD_FW_OBJECT_VERIFY);
  EXPECT_EQ(faults.ota.answerFaults[1].occurrence, 3);
  EXPECT_EQ(faults.ota.answerFaults[1].kind, sim::AnswerFault::Kind::late);
  EXPECT_EQ(faults.ota.answerFaults[1].reads, 7);
  EXPECT_EQ(faults.ota.answerFaults[2].command, CMD_FW_MCU_RESET);
  EXPECT_EQ(faults.ota.answerFaults[2].kind, sim::AnswerFault::Kind::stale);
  ASSERT_EQ(faults.ota.reannouncements.size(), 1u);
  EXPECT_EQ(faults.ota.reannouncements[0].command, CMD_FW_OBJECT_CREATE);
  EXPECT_EQ(faults.ota.reannouncements[0].occurrence, 2);
  EXPECT_EQ(faults.ota.reannouncements[0].packetSize, 10);
  EXPECT_EQ(faults.ota.reannouncements[0].packetsPerBatch, 5);

  // Zero is accepted for leave-after, unlike unplug-at, which the refusal test below rejects at 0.
  const auto boot = Parsed(
      "receiver-8k-b:boot-refuse=4,boot-unreadable=5,boot-vanish=6,comes-back=no,arrivals=2,"
      "leave-after=0,return-after=20,unplug-at=9,fail-writes=yes,identity=unreadable");
  EXPECT_EQ(boot.boot.refuseReport, 4);
  EXPECT_EQ(boot.boot.failAnswerRead, 5);
  EXPECT_EQ(boot.boot.vanishAtReport, 6);
  EXPECT_FALSE(boot.comesBack);
  EXPECT_EQ(boot.arrivals, 2);
  EXPECT_EQ(boot.leaveAfterMs, 0u);
  EXPECT_EQ(boot.returnAfterMs, 20u);
  EXPECT_EQ(boot.unplugAtReport, 9);
  EXPECT_TRUE(boot.otaInterface.failWrites);
  EXPECT_TRUE(boot.identityUnreadable);
}

TEST(OrvikSimOptions, KeysOutsideTheirKindOrRangeAreRefusedByName) {
  // Each case pairs a device text the parser must refuse with a word its message must contain, so
  // a user sees which key or kind was wrong.
  struct Case {
    const char* text;
    const char* named;  // the error must name this
  };
  // The cases cover a key that belongs to another kind (model on receiver-1k), out-of-range values
  // (sensor=4, model=256, packet=70000x1), a fault with no occurrence or with occurrence 0 written
  // out, a flag that is neither yes nor no, an empty entry, an unknown key and an unknown kind.
  for (const Case& c :
       {Case{"receiver-1k:model=2", "model"}, Case{"mouse:output-refuse=1", "output-refuse"},
        Case{"receiver-8k-a:comes-back=no", "comes-back"}, Case{"mouse:sensor=4", "sensor"},
        Case{"mouse:model=256", "model"}, Case{"mouse:packet=70000x1", "packet"},
        Case{"mouse:late=verify", "late"}, Case{"mouse:never=verify@0", "never"},
        Case{"mouse:plugged=maybe", "plugged"}, Case{"mouse:unplug-at=0", "unplug-at"},
        Case{"mouse:,", "has no =value"}, Case{"mouse:colour=red", "colour"},
        Case{"keyboard", "keyboard"}}) {
    const auto parsed = orvik_sim::ParseDeviceSetup(c.text);
    // ASSERT stops the whole test at the first text that parses, since std::get of the string from
    // a DeviceSetup would throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    EXPECT_NE(std::get<std::string>(parsed).find(c.named), std::string::npos)
        << c.text << ": " << std::get<std::string>(parsed);
  }
}

TEST(OrvikSimOptions, ActionsClockAndFlags) {
  const auto parsed =
      orvik_sim::ParseOptions({"--device", "mouse", "--device", "receiver-1k", "--do", "click-1k",
                               "--do", "unplug:2", "--do", "plug:1", "--do", "dismiss", "--clock",
                               "real:2.5", "--hold-boxes", "--transcript", "t.jsonl"});
  ASSERT_TRUE(std::holds_alternative<orvik_sim::Options>(parsed));
  const auto& options = std::get<orvik_sim::Options>(parsed);
  // The four actions keep their command-line order, and unplug:2 carries the device number 2.
  ASSERT_EQ(options.actions.size(), 4u);
  EXPECT_EQ(options.actions[0].kind, ActionKind::click1K);
  EXPECT_EQ(options.actions[1].kind, ActionKind::unplug);
  EXPECT_EQ(options.actions[1].device, 2);
  EXPECT_EQ(options.actions[2].kind, ActionKind::plug);
  EXPECT_EQ(options.actions[3].kind, ActionKind::dismiss);
  EXPECT_TRUE(options.realClock);
  EXPECT_DOUBLE_EQ(options.speed, 2.5);
  EXPECT_TRUE(options.holdBoxes);
  EXPECT_EQ(options.transcript, "t.jsonl");
  // The later --clock wins, and its speed does not linger.
  const auto back = orvik_sim::ParseOptions({"--clock", "real:3", "--clock", "real"});
  ASSERT_TRUE(std::holds_alternative<orvik_sim::Options>(back));
  EXPECT_DOUBLE_EQ(std::get<orvik_sim::Options>(back).speed, 1.0);
  // An empty speed after the colon and an empty transcript path are refused, not taken as
  // defaults.
  EXPECT_TRUE(std::holds_alternative<std::string>(orvik_sim::ParseOptions({"--clock", "real:"})));
  EXPECT_TRUE(std::holds_alternative<std::string>(orvik_sim::ParseOptions({"--transcript", ""})));
}

// The window's language is the command line's to say, never the environment's.
TEST(OrvikSimOptions, TheLanguageIsChineseUnlessTold) {
  // Maps a refused command line to nullopt, so a parse that fails cannot be mistaken for any
  // language index.
  const auto language = [](std::vector<std::string> args) -> std::optional<std::size_t> {
    const auto parsed = orvik_sim::ParseOptions(args);
    if (!std::holds_alternative<orvik_sim::Options>(parsed)) return std::nullopt;
    return std::get<orvik_sim::Options>(parsed).language;
  };
  // With no --lang the window is Chinese. "zh" and "zh_CN" both select it, while an unknown code,
  // an empty one or a missing value refuses the whole command line.
  EXPECT_EQ(language({}), texts::ChineseLanguage());
  EXPECT_EQ(language({"--lang", "en"}), texts::kEnglish);
  EXPECT_EQ(language({"--lang", "zh"}), texts::ChineseLanguage());
  EXPECT_EQ(language({"--lang", "zh_CN"}), texts::ChineseLanguage());
  EXPECT_EQ(language({"--lang", "de"}), std::nullopt);
  EXPECT_EQ(language({"--lang", ""}), std::nullopt);
  EXPECT_EQ(language({"--lang"}), std::nullopt);
}

}  // namespace
