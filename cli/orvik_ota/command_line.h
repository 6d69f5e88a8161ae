// The command line of orvik-ota.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "texts/texts.h"
#include "update/firmware_catalogue.h"

namespace orvik_ota {

enum class Command { help, list, update, recover };
enum class UpdateClass { mouse, receiver1K, receiver8K };

struct CommandLine {
  Command command = Command::help;
  UpdateClass target = UpdateClass::mouse;  // for update
  std::string transcript;                   // empty: none
  bool json = false;                        // JSON Lines in place of lines for a person
  // Shortens every pause of the program by this factor. Only tests that run the program
  // against device models set it; --help does not show it.
  double pauseSpeed = 1.0;
};

// The pauses are the protocol's only flow control: only a build with stand-in images,
// which refuses every real device, may shorten them.
inline constexpr bool kPauseSpeedAllowed = kStandInFirmwareEmbedded;

struct CommandLineError {
  texts::TextId id;
  std::string text;  // what is wrong, in the user's language
};

// The arguments after the program name.
std::variant<CommandLine, CommandLineError> ParseCommandLine(
    const std::vector<std::string>& args, bool pauseSpeedAllowed = kPauseSpeedAllowed);

std::string UsageText();

// The words of the command line that name them, as the JSON names them too.
std::string_view CommandName(Command command);
std::string_view ClassName(UpdateClass target);

// Whether the arguments ask for JSON, whatever else they hold: a bad command line is
// reported as JSON too.
bool AsksForJson(const std::vector<std::string>& args);

}  // namespace orvik_ota
