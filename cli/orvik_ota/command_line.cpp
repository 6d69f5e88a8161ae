/*
 * Turns the arguments after the program name into a command line, or into an error whose text is
 * in the user's language. Options may stand anywhere and in any order. Every other word goes to a
 * list: the first is the command, and for update the second names the class through the table of
 * class names, which also gives the names back. An --help or -h reached before any error ends
 * parsing with the default command line, which is help. AsksForJson looks for --json on its own,
 * so a command line that fails to parse can still be answered in JSON.
 */
#include "cli/orvik_ota/command_line.h"

#include <cmath>
#include <cstdlib>

#include "texts/texts.h"

namespace orvik_ota {
namespace {

using texts::TextId;
using texts::Utf8Format;
using texts::Utf8Text;

constexpr char kTranscriptOption[] = "--transcript";
constexpr char kPauseSpeedOption[] = "--pause-speed=";
constexpr char kJsonOption[] = "--json";

struct NamedClass {
  const char* name;
  UpdateClass target;
};

constexpr NamedClass kClasses[] = {
    {"mouse", UpdateClass::mouse},
    {"1k", UpdateClass::receiver1K},
    {"8k", UpdateClass::receiver8K},
};

// Accepts only a whole text that strtod reads as a finite number from 1 to 1e6: "2.5" gives 2.5,
// while "2x" or "0.5" is refused and leaves speed as it was.
bool ParseSpeed(const std::string& text, double& speed) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value) || value < 1 || value > 1e6) return false;
  speed = value;
  return true;
}

CommandLineError Error(TextId id) {
  return {id, Utf8Text(id)};
}

CommandLineError Error(TextId id, texts::Utf8Placeholders values) {
  return {id, Utf8Format(id, values)};
}

}  // namespace

std::variant<CommandLine, CommandLineError> ParseCommandLine(const std::vector<std::string>& args,
                                                             bool pauseSpeedAllowed) {
  CommandLine line;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      return CommandLine{};
    } else if (arg == kTranscriptOption) {
      // The next argument is taken as the file whatever it looks like; only its absence or
      // emptiness is refused.
      if (i + 1 == args.size() || args[i + 1].empty()) return Error(TextId::otaTranscriptNeedsFile);
      line.transcript = args[++i];
    } else if (arg.rfind(std::string(kTranscriptOption) + "=", 0) == 0) {
      // sizeof counts the array's terminating zero, which here stands for the '=':
      // "--transcript=a.json" gives "a.json".
      line.transcript = arg.substr(sizeof kTranscriptOption);
      if (line.transcript.empty()) return Error(TextId::otaTranscriptNeedsFile);
    } else if (arg.rfind(kPauseSpeedOption, 0) == 0) {
      if (!pauseSpeedAllowed) {
        return Error(TextId::otaPauseSpeedRefused);
      }
      // Here the zero is taken off, since the prefix already ends in '='.
      if (!ParseSpeed(arg.substr(sizeof kPauseSpeedOption - 1), line.pauseSpeed)) {
        return Error(TextId::otaBadOption, {{"option", arg}});
      }
    } else if (arg == kJsonOption) {
      line.json = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Error(TextId::otaUnknownOption, {{"option", arg}});
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) return Error(TextId::otaNoCommand);
  const std::string& command = words[0];
  if (command == "list" || command == "recover") {
    if (words.size() > 1) return Error(TextId::otaCommandTakesNoArgument, {{"command", command}});
    line.command = command == "list" ? Command::list : Command::recover;
    return line;
  }
  if (command != "update") return Error(TextId::otaUnknownCommand, {{"command", command}});
  // Exactly one class word must follow: "update" alone and "update mouse 1k" both fail here.
  if (words.size() != 2) return Error(TextId::otaUpdateNeedsClass);
  for (const auto& named : kClasses) {
    if (words[1] == named.name) {
      line.command = Command::update;
      line.target = named.target;
      return line;
    }
  }
  return Error(TextId::otaUpdateUnknownClass, {{"word", words[1]}});
}

std::string_view CommandName(Command command) {
  switch (command) {
    case Command::list:
      return "list";
    case Command::update:
      return "update";
    case Command::recover:
      return "recover";
    case Command::help:
      break;
  }
  return "help";
}

std::string_view ClassName(UpdateClass target) {
  for (const auto& named : kClasses) {
    if (named.target == target) return named.name;
  }
  // An empty view for a class missing from the table.
  return {};
}

std::string UsageText() {
  return texts::Utf8Text(texts::TextId::otaUsage);
}

bool AsksForJson(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == kJsonOption) return true;
  }
  return false;
}

}  // namespace orvik_ota
