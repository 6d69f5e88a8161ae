/*
 * Turns the tool's argument list into a CommandLine or an error text, and supplies the help text.
 * ParseCommandLine walks the arguments once. It takes each option as it meets it and collects
 * every other argument as a word. It then checks the first word as the command and the rest as its
 * argument. An error comes back as the string alternative of the variant. A help flag returns an
 * empty CommandLine at once.
 */
#include "tools/orvik_ota/command_line.h"

#include <cmath>
#include <cstdlib>

namespace orvik_ota {
namespace {

// Matched as a whole argument followed by the file name, or with "=" and the name joined in one
// argument.
constexpr char kTranscriptOption[] = "--transcript";
// Includes the "=", so only the joined form is recognised and the number starts right after it.
constexpr char kPauseSpeedOption[] = "--pause-speed=";

struct NamedClass {
  const char* name;
  UpdateClass target;
};

// Maps the word after "update" to its target; the comparison is exact, so case matters.
constexpr NamedClass kClasses[] = {
    {"mouse", UpdateClass::mouse},
    {"1k", UpdateClass::receiver1K},
    {"8k", UpdateClass::receiver8K},
};

// Fails on empty text, trailing characters, an infinite or NaN result, or a value outside 1 to
// 1e6, and then leaves speed as it was; "2.5" gives 2.5, while "0.5" or "2x" fail.
bool ParseSpeed(const std::string& text, double& speed) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // end must sit on the terminating zero, so "3s" fails; strtod still skips leading spaces, so "
  // 3" passes.
  if (*end != '\0' || !std::isfinite(value) || value < 1 || value > 1e6) return false;
  speed = value;
  return true;
}

}  // namespace

std::variant<CommandLine, std::string> ParseCommandLine(const std::vector<std::string>& args,
                                                        bool pauseSpeedAllowed) {
  // A repeated option overwrites the value an earlier one set.
  CommandLine line;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help wins over any later argument, valid or not; only an error in an earlier argument
    // returns before it.
    if (arg == "--help" || arg == "-h") {
      return CommandLine{};
    } else if (arg == kTranscriptOption) {
      // The next argument is taken as the name even when it starts with "-", but an empty one is
      // refused; the ++i below skips it.
      if (i + 1 == args.size() || args[i + 1].empty()) return "--transcript needs a file name";
      line.transcript = args[++i];
    } else if (arg.rfind(std::string(kTranscriptOption) + "=", 0) == 0) {
      // sizeof counts the terminating zero, so it equals the length of "--transcript=" and the
      // substring starts right after the "=".
      line.transcript = arg.substr(sizeof kTranscriptOption);
      if (line.transcript.empty()) return "--transcript needs a file name";
    } else if (arg.rfind(kPauseSpeedOption, 0) == 0) {
      if (!pauseSpeedAllowed) {
        return "--pause-speed serves only test builds with stand-in images: a real device "
               "takes its reports only at the protocol's own pace";
      }
      // Here sizeof minus one is the option's length with its "=", so "--pause-speed=4" passes
      // "4".
      if (!ParseSpeed(arg.substr(sizeof kPauseSpeedOption - 1), line.pauseSpeed)) {
        return "bad " + arg;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + arg;
    } else {
      words.push_back(arg);
    }
  }
  // Options may come before, between or after the words; the first word is the command.
  if (words.empty()) return "no command given";
  const std::string& command = words[0];
  if (command == "list" || command == "recover") {
    if (words.size() > 1) return "\"" + command + "\" takes no argument";
    line.command = command == "list" ? Command::list : Command::recover;
    return line;
  }
  if (command != "update") return "unknown command \"" + command + "\"";
  // Exactly one word must follow "update".
  if (words.size() != 2) return "\"update\" needs one of mouse, 1k, 8k";
  for (const auto& named : kClasses) {
    if (words[1] == named.name) {
      line.command = Command::update;
      line.target = named.target;
      return line;
    }
  }
  return "\"update\" needs one of mouse, 1k, 8k, not \"" + words[1] + "\"";
}

// Fixed help text; it does not mention --pause-speed.
std::string UsageText() {
  return "usage: orvik-ota [--transcript FILE] COMMAND\n"
         "\n"
         "Installs firmware into the gaming mice and 1K/8K wireless receivers of vendor\n"
         "093A attached to this machine.\n"
         "\n"
         "commands:\n"
         "  list            every supported device found now: its class, model, the image\n"
         "                  an update would send, and its hidraw nodes\n"
         "  update mouse    updates the mouse\n"
         "  update 1k       updates the 1K receiver\n"
         "  update 8k       updates the 8K receiver, its second image included\n"
         "  recover         sends the closing report to a receiver an interrupted update\n"
         "                  left in boot mode\n"
         "\n"
         "options:\n"
         "  --transcript FILE  writes every HID call, pause and message of the run to FILE,\n"
         "                     one JSON object per line, for a bug report\n"
         "  -h, --help         shows this text\n"
         "\n"
         "Only one update, recover or list runs at a time on the machine. During an update\n"
         "the first Ctrl-C only warns; a second one within 5 seconds stops the program and\n"
         "leaves the device as it is. Do not unplug the device until the update succeeds.\n"
         "\n"
         "exit status: 0 on success (list: always), 1 when the update or recovery did not\n"
         "succeed or was refused, 2 for bad arguments.\n";
}

}  // namespace orvik_ota
