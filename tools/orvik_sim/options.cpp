/*
 * Turns the arguments after the program name into Options, or into the text of the first thing
 * wrong with them. Each value-taking flag consumes the next argument; devices and actions
 * accumulate in order, while a repeated --clock, --lang or --transcript replaces the earlier
 * value. Only after every argument is read come the cross-checks: each plug or unplug names an
 * existing device, no two devices share a port, and --estimate stands alone. UsageText describes
 * the same syntax.
 */
#include "tools/orvik_sim/options.h"

#include <cstdlib>
#include <limits>
#include <optional>

#include "texts/language_choice.h"

namespace orvik_sim {
namespace {

struct NamedAction {
  std::string_view name;
  ActionKind kind;
};

// Actions matched on their whole text; the ones taking a device number are matched by prefix in
// ParseAction.
constexpr NamedAction kPlainActions[] = {
    {"click-mouse", ActionKind::clickMouse},
    {"click-1k", ActionKind::click1K},
    {"click-8k", ActionKind::click8K},
    {"click-check", ActionKind::clickCheck},
    {"wait", ActionKind::wait},
    {"dismiss", ActionKind::dismiss},
};

std::variant<Action, std::string> ParseAction(const std::string& text) {
  for (const auto& entry : kPlainActions) {
    // Each action keeps its text, for the error messages that quote it.
    if (entry.name == text) return Action{entry.kind, 0, text};
  }
  for (const auto& [prefix, kind] : {std::pair{std::string_view("unplug:"), ActionKind::unplug},
                                     std::pair{std::string_view("plug:"), ActionKind::plug}}) {
    // rfind from position 0 is a starts-with test; "unplug:3" gives device 3, while "plug:",
    // "plug:0" and "plug:x" are rejected because Number needs a whole number of at least 1.
    if (text.rfind(prefix, 0) != 0) continue;
    const auto device =
        Number(std::string_view(text).substr(prefix.size()), 1, std::numeric_limits<int>::max());
    if (!device) return "bad device number in --do " + text;
    return Action{kind, static_cast<int>(*device), text};
  }
  return "unknown action \"" + text + "\"";
}

std::optional<std::string> ParseClock(const std::string& value, Options& options) {
  // "virtual" leaves the speed as it was; it matters only with a real clock.
  if (value == "virtual") {
    options.realClock = false;
    return std::nullopt;
  }
  if (value.rfind("real", 0) != 0) return "bad --clock " + value;
  options.realClock = true;
  options.speed = 1.0;
  // "real" alone means speed 1; anything longer must be "real:" followed by the speed, so
  // "realtime" and "real:" are both errors.
  if (value.size() == 4) return std::nullopt;
  if (value[4] != ':' || value.size() == 5) return "bad --clock " + value;
  char* end = nullptr;
  const double speed = std::strtod(value.c_str() + 5, &end);
  // The whole rest must be a number above 0 and at most 1e6: "real:2.5" gives 2.5, while "real:0",
  // "real:2x" and a NaN are rejected, the NaN because !(speed > 0) holds for it.
  if (*end != '\0' || !(speed > 0) || speed > 1e6) return "bad speed in --clock " + value;
  options.speed = speed;
  return std::nullopt;
}

// A tag of the text table's: en, zh, zh_CN.
std::optional<std::size_t> ParseLanguage(const std::string& tag) {
  // A tag that yields the English index without being en or en_... is treated as one the table
  // lacks, so only an English tag selects English.
  const std::size_t language = texts::ChooseLanguage({tag});
  const bool english = tag == "en" || tag.starts_with("en_");
  if (language == texts::kEnglish && !english) return std::nullopt;
  return language;
}

}  // namespace

bool IsUpgradeClick(ActionKind kind) {
  return kind == ActionKind::clickMouse || kind == ActionKind::click1K ||
         kind == ActionKind::click8K;
}

std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg == "--hold-boxes") {
      options.holdBoxes = true;
      continue;
    }
    if (arg == "--estimate") {
      options.estimate = true;
      continue;
    }
    const bool takesValue = arg == "--device" || arg == "--do" || arg == "--transcript" ||
                            arg == "--clock" || arg == "--lang";
    // Any other argument, a stray value or an unknown flag alike, ends parsing with an error.
    if (!takesValue) return "unknown argument \"" + arg + "\"";
    // A value-taking flag given last has nothing to consume.
    if (i + 1 >= args.size()) return arg + " needs a value";
    const std::string& value = args[++i];
    if (arg == "--device") {
      auto setup = ParseDeviceSetup(value);
      if (auto* error = std::get_if<std::string>(&setup)) return *error;
      options.devices.push_back(std::get<DeviceSetup>(std::move(setup)));
    } else if (arg == "--do") {
      auto action = ParseAction(value);
      if (auto* error = std::get_if<std::string>(&action)) return *error;
      options.actions.push_back(std::get<Action>(std::move(action)));
    } else if (arg == "--lang") {
      const auto language = ParseLanguage(value);
      if (!language) return "--lang " + value + ": the program has no texts in that language";
      options.language = *language;
    } else if (arg == "--transcript") {
      if (value.empty()) return "--transcript needs a file name";
      options.transcript = value;
    } else if (auto error = ParseClock(value, options)) {
      return *error;
    }
  }
  // Checked after the loop, so a --do may come before the --device it names; numbers count from 1,
  // so N must not exceed the number of devices.
  for (const auto& action : options.actions) {
    if ((action.kind == ActionKind::unplug || action.kind == ActionKind::plug) &&
        action.device > static_cast<int>(options.devices.size())) {
      return "--do " + action.text + ": there is no device " + std::to_string(action.device);
    }
  }
  const auto places = PlaceDevices(options.devices);
  if (const auto* error = std::get_if<std::string>(&places)) return *error;
  // --estimate builds its own devices, so any --device or --do alongside it is an error.
  if (options.estimate && (!options.devices.empty() || !options.actions.empty())) {
    return "--estimate takes no --device and no --do";
  }
  return options;
}

std::string UsageText() {
  std::string text =
      "usage: orvik-sim [--device KIND[:key=value,...]]... [--do ACTION]...\n"
      "                 [--hold-boxes] [--transcript FILE] [--clock virtual|real[:SPEED]]\n"
      "       orvik-sim --estimate\n"
      "Runs the ORVIK-OTA-TOOLS main window, unmodified, against simulated devices, and\n"
      "shows each status text and message box as it appears, the moving progress bar (on a\n"
      "terminal) and at the end what each device holds.\n"
      "\n"
      "  --device         a device, plugged in at start unless plugged=no; repeatable, numbered\n"
      "                   from 1 in the order given\n"
      "  --do ACTION      run in order:\n"
      "                   click-mouse, click-1k, click-8k, click-check: press that button\n"
      "                   wait: until no upgrade runs and nothing is queued (stops early at a\n"
      "                     held message box); the run ends with one in any case\n"
      "                   unplug:N, plug:N: device N leaves or arrives now (for a fixed point\n"
      "                     during an upgrade use the device keys unplug-at / plug-at)\n"
      "                   dismiss: closes the message box that is showing\n"
      "  --hold-boxes     message boxes stay open until a dismiss (else closed at once)\n"
      "  --transcript     writes every HID call, pause, message, box and status text as JSON\n"
      "                   Lines (docs/transcript.md)\n"
      "  --clock          virtual (default): pauses take no time; real: true pacing,\n"
      "                   optionally SPEED times faster\n"
      "  --estimate       prints the predicted duration of each upgrade at true pacing and exits\n"
      "  --lang           the language of the window's texts: zh (default) or en, whatever\n"
      "                   the environment says\n"
      "\n";
  // The device key help sits between the flag list and the exit status paragraph.
  text += DeviceKeysHelp();
  text +=
      "\n"
      "Exit status: 0 when the last upgrade asked for succeeded or no upgrade button was\n"
      "pressed; 1 when an upgrade was asked for and it ends otherwise; 2 for bad arguments.\n";
  return text;
}

}  // namespace orvik_sim
