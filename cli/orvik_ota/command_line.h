// The command line of orvik-ota.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "update/firmware_catalogue.h"

namespace orvik_ota {

enum class Command { help, list, update, recover };
enum class UpdateClass { mouse, receiver1K, receiver8K };

struct CommandLine {
  Command command = Command::help;
  UpdateClass target = UpdateClass::mouse;  // for update
  std::string transcript;                   // empty: none
  // Shortens every pause of the program by this factor. Only tests that run the program
  // against device models set it; --help does not show it.
  double pauseSpeed = 1.0;
};

// The pauses are the protocol's only flow control: only a build with stand-in images,
// which refuses every real device, may shorten them.
inline constexpr bool kPauseSpeedAllowed = kStandInFirmwareEmbedded;

// The arguments after the program name; the error text names what is wrong.
std::variant<CommandLine, std::string> ParseCommandLine(
    const std::vector<std::string>& args, bool pauseSpeedAllowed = kPauseSpeedAllowed);

std::string UsageText();

}  // namespace orvik_ota
