// The command line of orvik-sim.
#pragma once

#include <string>

#include <variant>
#include <vector>
#include "texts/texts.h"

#include "tools/orvik_sim/device_setup.h"

namespace orvik_sim {

enum class ActionKind { clickMouse, click1K, click8K, clickCheck, wait, unplug, plug, dismiss };

struct Action {
  ActionKind kind = ActionKind::wait;
  int device = 0;  // unplug and plug: the device's position on the command line, from 1
  std::string text;
};

struct Options {
  std::vector<DeviceSetup> devices;
  std::vector<Action> actions;
  std::string transcript;
  bool realClock = false;
  double speed = 1.0;
  bool holdBoxes = false;
  bool estimate = false;
  bool help = false;
  std::size_t language = texts::ChineseLanguage();  // --lang
};

// The arguments after the program name; the error text names what is wrong.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

// True for the actions that press an upgrade button.
bool IsUpgradeClick(ActionKind kind);

}  // namespace orvik_sim
