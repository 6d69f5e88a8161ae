// orvik-ota --json and its exit statuses: each case's status and last event, and every
// event of whole runs against the documented members.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/bus/device_reach.h"
#include "sim/devices/boot_mode_device.h"
#include "sim/devices/device_layouts.h"
#include "support/in_language.h"
#include "support/json_value.h"
#include "support/text_lines.h"
#include "tests/cli/orvik_ota_fixture.h"

namespace {

using orvik_ota_testing::CommandRun;
using orvik_ota_testing::OrvikOta;
using orvik_sim::DeviceSetup;
using testing_support::JsonReader;
using testing_support::JsonValue;

// Each line must parse whole as one JSON value. A line that fails to parse fails the test and is
// dropped, so the events after it move up one place. A value that parses but is not an object also
// fails the test, yet is still kept.
std::vector<JsonValue> Events(const std::string& out) {
  std::vector<JsonValue> events;
  for (const std::string& line : testing_support::Lines(out)) {
    auto value = JsonReader(line).Whole();
    EXPECT_TRUE(value && value->Object()) << "not a JSON object: " << line;
    if (value) events.push_back(std::move(*value));
  }
  return events;
}

// An event with no "event" member, or a non-text one, yields "", which no schema entry names, so
// ExpectDocumented reports it as an unknown event "".
std::string EventName(const JsonValue& event) {
  const JsonValue* name = event.Member("event");
  return name != nullptr && name->Text() != nullptr ? *name->Text() : std::string();
}

// The first event of the kind with that id (any, when empty), or null.
const JsonValue* FindEvent(const std::vector<JsonValue>& events, const std::string& kind,
                           const std::string& id) {
  // Events are searched in output order, and the first match wins. An empty id matches an event of
  // that kind whether or not it has an "id" member at all.
  for (const JsonValue& event : events) {
    if (EventName(event) != kind) continue;
    const JsonValue* eventId = event.Member("id");
    // An id member that is missing, null or not text never matches a non-empty id.
    if (id.empty() || (eventId != nullptr && eventId->Text() != nullptr && *eventId->Text() == id))
      return &event;
  }
  return nullptr;
}

// textOrNull and numberOrNull also accept JSON null, for members that are always present but may
// have no value.
enum class Kind { text, number, flag, array, textOrNull, numberOrNull };

bool OfKind(const JsonValue& value, Kind kind) {
  switch (kind) {
    case Kind::text:
      return value.Text() != nullptr;
    case Kind::number:
      return value.Number() != nullptr;
    case Kind::flag:
      return value.Flag() != nullptr;
    case Kind::array:
      return value.Array() != nullptr;
    case Kind::textOrNull:
      return value.Text() != nullptr || value.IsNull();
    case Kind::numberOrNull:
      return value.Number() != nullptr || value.IsNull();
  }
  // Reached only for a value outside the enumeration, which counts as no match.
  return false;
}

// The members each event carries, as docs/json-output.md lists them.
const std::map<std::string, std::map<std::string, Kind>>& Schema() {
  // The "class" member of started is optional, so it is not listed here; ExpectDocumented allows
  // it separately.
  static const std::map<std::string, std::map<std::string, Kind>> schema = {
      {"started", {{"command", Kind::text}, {"language", Kind::text}}},
      {"status", {{"id", Kind::textOrNull}, {"text", Kind::text}}},
      {"message_box", {{"id", Kind::textOrNull}, {"text", Kind::text}}},
      {"progress",
       {{"bar", Kind::text},
        {"position", Kind::number},
        {"range", Kind::number},
        {"seconds_left", Kind::numberOrNull}}},
      {"note", {{"id", Kind::text}, {"text", Kind::text}}},
      {"problem", {{"id", Kind::text}, {"text", Kind::text}}},
      {"device",
       {{"kind", Kind::text},
        {"kind_text", Kind::text},
        {"model", Kind::numberOrNull},
        {"sensor", Kind::numberOrNull},
        {"variant", Kind::textOrNull},
        {"model_text", Kind::text},
        {"images", Kind::array},
        {"no_image", Kind::textOrNull},
        {"image_text", Kind::text},
        {"nodes", Kind::array}}},
      {"finished",
       {{"result", Kind::text},
        {"exit_status", Kind::number},
        {"written", Kind::flag},
        {"result_code", Kind::numberOrNull}}},
  };
  return schema;
}

// Every event is one the schema names, with each of its members and nothing else beyond
// "event" and the optional "class" of started.
void ExpectDocumented(const std::vector<JsonValue>& events, const std::string& what) {
  // Each event gets two passes: first every member the schema lists must be present with its kind,
  // then every member present must be listed, be "event", or be started's "class".
  for (const JsonValue& event : events) {
    const std::string name = EventName(event);
    const auto found = Schema().find(name);
    // An ASSERT inside this void helper returns from the helper only; the calling test goes on
    // after the failure.
    ASSERT_NE(found, Schema().end()) << what << ": event \"" << name << "\"";
    for (const auto& [member, kind] : found->second) {
      const JsonValue* value = event.Member(member);
      ASSERT_NE(value, nullptr) << what << ": " << name << " without " << member;
      EXPECT_TRUE(OfKind(*value, kind)) << what << ": " << name << "." << member;
    }
    for (const auto& [member, value] : *event.Object()) {
      const bool known = member == "event" || found->second.contains(member) ||
                         (name == "started" && member == "class");
      EXPECT_TRUE(known) << what << ": " << name << " has " << member;
    }
  }
  // Checked after the loop, so an empty list passes the loop with no failure and is caught here. A
  // non-empty run must also end with a finished event.
  ASSERT_FALSE(events.empty()) << what;
  EXPECT_EQ(EventName(events.back()), "finished") << what;
}

// If ParseDeviceSetup rejects the spelling, the EXPECT fails and std::get throws
// std::bad_variant_access, which gtest records as a failure of the running test.
DeviceSetup Parsed(const char* text) {
  auto parsed = orvik_sim::ParseDeviceSetup(text);
  EXPECT_TRUE(std::holds_alternative<DeviceSetup>(parsed)) << text;
  return std::get<DeviceSetup>(parsed);
}

struct StatusCase {
  const char* name;
  std::vector<const char*> devices;  // as orvik-sim spells them
  bool bootModeReceiver;
  std::vector<std::string> args;
  int status;
  const char* result;
  bool written;
  // Left empty when finished's result_code must be null, and set when it must be that number.
  std::optional<long long> resultCode;
  // An event the run must have told: its kind and id.
  const char* eventKind;
  const char* eventId;
};

class OrvikOtaExitStatus : public OrvikOta, public ::testing::WithParamInterface<StatusCase> {};

// Each case plugs its devices, runs with --json appended after its arguments, then checks the exit
// status, that stderr is empty, the schema, finished's members, and one event the case names.
TEST_P(OrvikOtaExitStatus, SaysWhatHappenedInItsStatusAndItsLastEvent) {
  const StatusCase& c = GetParam();
  for (const char* device : c.devices) Add(Parsed(device));
  std::shared_ptr<sim::BootModeDevice> boot;
  // The boot-mode receiver is plugged directly rather than through Add, so it is not in devices_;
  // boot keeps a handle to its OTA side.
  if (c.bootModeReceiver) {
    boot = std::make_shared<sim::BootModeDevice>();
    sim::PlugUsbDevice(sim::MakeBootModeReceiver(sim::OwnHub(9), {.ota = boot}));
  }
  std::vector<std::string> args = c.args;
  args.push_back("--json");
  const CommandRun run = RunCommand(args);
  EXPECT_EQ(run.status, c.status) << run.out;
  // RunCommand has already split off the sleep warning, so everything else counts here.
  EXPECT_EQ(run.err, "") << "--json writes everything to the output";
  const auto events = Events(run.out);
  ExpectDocumented(events, c.name);
  // The dereferences below rely on ExpectDocumented having found finished last, with each of its
  // members of the right kind.
  const JsonValue& last = events.back();
  EXPECT_EQ(*last.Member("result")->Text(), c.result);
  EXPECT_EQ(*last.Member("exit_status")->Number(), c.status);
  EXPECT_EQ(*last.Member("written")->Flag(), c.written);
  if (c.resultCode) {
    ASSERT_NE(last.Member("result_code")->Number(), nullptr) << run.out;
    EXPECT_EQ(*last.Member("result_code")->Number(), *c.resultCode);
  } else {
    EXPECT_TRUE(last.Member("result_code")->IsNull()) << run.out;
  }
  EXPECT_NE(FindEvent(events, c.eventKind, c.eventId), nullptr)
      << c.eventKind << " " << c.eventId << " missing in\n"
      << run.out;
}

// The statuses 0, 1, 2 and 3 pair with the results success, nothing_written, bad_arguments and
// written_incomplete. A result code is present in Updated (0), FirstWriteFailed (1), NeverVerified
// (4) and NeverReset (6). Listed's empty id matches any device event.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrvikOtaExitStatus,
    ::testing::Values(
        StatusCase{"Listed", {"mouse"}, false, {"list"}, 0, "success", false, {}, "device", ""},
        StatusCase{"Updated",
                   {"mouse"},
                   false,
                   {"update", "mouse"},
                   0,
                   "success",
                   true,
                   0,
                   "status",
                   "upgradeSucceeded"},
        StatusCase{"NoDevice",
                   {},
                   false,
                   {"update", "1k"},
                   1,
                   "nothing_written",
                   false,
                   {},
                   "message_box",
                   "no1KReceiver"},
        StatusCase{"RefusedMouse",
                   {"mouse:model=7"},
                   false,
                   {"update", "mouse"},
                   1,
                   "nothing_written",
                   false,
                   {},
                   "message_box",
                   "unsupportedMouse"},
        StatusCase{"FirstWriteFailed",
                   {"mouse:fail-writes=yes"},
                   false,
                   {"update", "mouse"},
                   1,
                   "nothing_written",
                   false,
                   1,
                   "message_box",
                   "cmdFwOtaInitNewError"},
        StatusCase{"NeverVerified",
                   {"mouse:never=verify"},
                   false,
                   {"update", "mouse"},
                   3,
                   "written_incomplete",
                   true,
                   4,
                   "message_box",
                   "verifyFailed"},
        StatusCase{"NeverReset",
                   {"receiver-1k:never=reset"},
                   false,
                   {"update", "1k"},
                   3,
                   "written_incomplete",
                   true,
                   6,
                   "message_box",
                   "cmdFwMcuResetError"},
        StatusCase{
            "Recovered", {}, true, {"recover"}, 0, "success", true, {}, "note", "otaRecoverSent"},
        StatusCase{"NothingToRecover",
                   {},
                   false,
                   {"recover"},
                   1,
                   "nothing_written",
                   false,
                   {},
                   "note",
                   "otaRecoverNothing"},
        StatusCase{"BadArguments",
                   {},
                   false,
                   {"update", "2k"},
                   2,
                   "bad_arguments",
                   false,
                   {},
                   "problem",
                   "otaUpdateUnknownClass"}),
    [](const auto& p) { return std::string(p.param.name); });

// The exclusion and the transcript's file are refusals before anything is opened.
TEST_F(OrvikOta, RefusalsBeforeTheRunAreProblemsThatWroteNothing) {
  // A plugged 1K receiver gives the update something it could open. The transcript's directory
  // "no" is never created, so the file cannot be written.
  Add(Parsed("receiver-1k"));
  const struct {
    std::vector<std::string> args;
    const char* problem;
  } cases[] = {
      {{"update", "1k", "--json", "--transcript", (dir_ / "no" / "t.jsonl").string()},
       "otaCannotWrite"},
  };
  for (const auto& c : cases) {
    const CommandRun run = RunCommand(c.args);
    EXPECT_EQ(run.status, 1);
    const auto events = Events(run.out);
    ExpectDocumented(events, c.problem);
    EXPECT_NE(FindEvent(events, "problem", c.problem), nullptr) << run.out;
    EXPECT_FALSE(*events.back().Member("written")->Flag());
  }
  // The receiver never took an upgrade report, so the refusal came before any transfer.
  EXPECT_FALSE(orvik_sim::DescribeOutcome(devices_[0]).upgradeStarted);
}

// device is spelled as orvik-sim spells it, command is the update's class argument, and bar is the
// one bar name the progress events must use.
struct WholeUpgrade {
  const char* name;
  const char* device;
  const char* command;
  const char* bar;
  bool chinese;
};

class OrvikOtaJsonUpgrade : public OrvikOta, public ::testing::WithParamInterface<WholeUpgrade> {};

// A whole upgrade of each kind: every event documented, the bar rising to its range, each
// status with its id, and the texts in the user's language beside ids that are not.
TEST_P(OrvikOtaJsonUpgrade, EveryEventIsDocumented) {
  const WholeUpgrade& c = GetParam();
  // InLanguage sets the language for this test's scope only; SetUp had set English.
  const std::size_t language = c.chinese ? texts::ChineseLanguage() : texts::kEnglish;
  const support::InLanguage chosen(language);
  const auto& device = Add(Parsed(c.device));
  const CommandRun run = RunCommand({"update", c.command, "--json"});
  EXPECT_EQ(run.status, 0) << run.out;
  const auto events = Events(run.out);
  ExpectDocumented(events, c.device);
  ASSERT_EQ(EventName(events.front()), "started");
  // started's class repeats the command's argument, so both 8K variants give "8k".
  EXPECT_EQ(*events.front().Member("class")->Text(), c.command);
  EXPECT_EQ(*events.front().Member("language")->Text(), texts::LanguageTag(language));
  std::set<std::string> bars;
  std::int64_t lastPosition = -1;
  std::int64_t range = 0;
  // Collects every bar name and the last range seen. lastPosition starts at -1, so a first
  // position of 0 passes the rising check.
  for (const JsonValue& event : events) {
    if (EventName(event) == "status") {
      EXPECT_FALSE(event.Member("id")->IsNull()) << *event.Member("text")->Text();
    }
    if (EventName(event) != "progress") continue;
    bars.insert(*event.Member("bar")->Text());
    range = *event.Member("range")->Number();
    EXPECT_GE(*event.Member("position")->Number(), lastPosition) << "a bar starting again";
    lastPosition = *event.Member("position")->Number();
  }
  // A single bar name appears per run; both 8K variants use receiver8K.
  EXPECT_EQ(bars, std::set<std::string>{c.bar});
  EXPECT_GT(range, 0);
  // The run must end with the bar full: for example, a range of 150 needs a last position of 150.
  EXPECT_EQ(lastPosition, range);
  const JsonValue* succeeded = FindEvent(events, "status", "upgradeSucceeded");
  ASSERT_NE(succeeded, nullptr) << run.out;
  // The text follows the chosen language, while the id stays "upgradeSucceeded" in either
  // language.
  EXPECT_EQ(*succeeded->Member("text")->Text(), texts::Utf8Text(texts::TextId::upgradeSucceeded));
  EXPECT_TRUE(orvik_sim::DescribeOutcome(device).holdsAll);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OrvikOtaJsonUpgrade,
    ::testing::Values(WholeUpgrade{"Mouse", "mouse", "mouse", "mouse", false},
                      WholeUpgrade{"Receiver1K", "receiver-1k", "1k", "receiver1K", false},
                      WholeUpgrade{"Receiver8KAInChinese", "receiver-8k-a", "8k", "receiver8K",
                                   true},
                      WholeUpgrade{"Receiver8KB", "receiver-8k-b", "8k", "receiver8K", false},
                      WholeUpgrade{"MouseInChinese", "mouse", "mouse", "mouse", true}),
    [](const auto& p) { return std::string(p.param.name); });

// list tells each device's class, model, variant and images in members a script reads.
TEST_F(OrvikOta, ListTellsEachDeviceInMembers) {
  // Add numbers ports 1, 2, 3 in this order, and the device events are expected in that same
  // order.
  Add(Parsed("mouse:model=3,sensor=1"));
  Add(Parsed("receiver-8k-b"));
  Add(Parsed("mouse:model=7"));
  const CommandRun run = RunCommand({"list", "--json"});
  EXPECT_EQ(run.status, 0);
  const auto events = Events(run.out);
  ExpectDocumented(events, "list");
  std::vector<const JsonValue*> devices;
  for (const JsonValue& event : events) {
    if (EventName(event) == "device") devices.push_back(&event);
  }
  ASSERT_EQ(devices.size(), 3u) << run.out;
  // Reads the images array as plain numbers; a non-number entry would make the dereference
  // undefined.
  const auto images = [](const JsonValue& device) {
    std::vector<std::int64_t> numbers;
    for (const JsonValue& image : *device.Member("images")->Array())
      numbers.push_back(*image.Number());
    return numbers;
  };
  EXPECT_EQ(*devices[0]->Member("kind")->Text(), "mouse");
  EXPECT_EQ(*devices[0]->Member("model")->Number(), 3);
  EXPECT_EQ(*devices[0]->Member("sensor")->Number(), 1);
  // Model 3 with sensor 1 yields the single image 286.
  EXPECT_EQ(images(*devices[0]), (std::vector<std::int64_t>{286}));
  EXPECT_EQ(*devices[1]->Member("kind")->Text(), "receiver8K");
  EXPECT_EQ(*devices[1]->Member("variant")->Text(), "B");
  EXPECT_EQ(images(*devices[1]), (std::vector<std::int64_t>{250, 278}));
  // A receiver's sensor is always present but null.
  EXPECT_TRUE(devices[1]->Member("sensor")->IsNull());
  // The refused model 7 has an empty images list, and no_image gives the refusal's id.
  EXPECT_TRUE(images(*devices[2]).empty());
  EXPECT_EQ(*devices[2]->Member("no_image")->Text(), "unsupportedMouse");
  for (const JsonValue* device : devices) {
    EXPECT_FALSE(device->Member("nodes")->Array()->empty());
  }
}

}  // namespace
