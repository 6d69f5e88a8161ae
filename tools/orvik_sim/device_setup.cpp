/*
 * Parses a simulated device's description, KIND:key=value,..., into a DeviceSetup, and places a
 * list of setups on USB hubs and ports. ParseDeviceSetup reads the kind before the first colon. It
 * hands each comma-separated item to Apply, which checks the value with Number, YesNo, Packet or
 * CommandAt, writes it into the setup, and refuses keys meant for another kind. The first failing
 * item ends parsing with its error. PlaceDevices assigns hubs and ports and rejects two devices on
 * one port.
 */
#include "tools/orvik_sim/device_setup.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "update/ota_reports.h"

namespace orvik_sim {
namespace {

struct KindEntry {
  std::string_view name;
  DeviceKind kind;
};

// Both ParseDeviceSetup and KindName search this table, and names must match exactly.
constexpr KindEntry kKinds[] = {
    {"mouse", DeviceKind::mouse},
    {"receiver-1k", DeviceKind::receiver1K},
    {"receiver-8k-a", DeviceKind::receiver8KA},
    {"receiver-8k-b", DeviceKind::receiver8KB},
};

struct CommandEntry {
  std::string_view name;
  std::uint8_t code;
};

// The command names accepted in CMD values, each mapped to its report command code.
constexpr CommandEntry kCommands[] = {
    {"init", CMD_FW_OTA_INIT_NEW},    {"check", CMD_FW_INIT_NEW_CHECK},
    {"create", CMD_FW_OBJECT_CREATE}, {"verify", CMD_FW_OBJECT_VERIFY},
    {"upgrade", CMD_FW_UPGRADE},      {"reset", CMD_FW_MCU_RESET},
};

// Only the exact words yes and no count; "Yes" or "1" is an error.
std::optional<bool> YesNo(std::string_view text) {
  if (text == "yes") return true;
  if (text == "no") return false;
  return std::nullopt;
}

// Split at the first x, and both parts must be whole numbers from 0 to 65535. "25x40" gives 25 and
// 40, while "25x" fails because Number refuses empty text.
std::optional<std::pair<std::uint16_t, std::uint16_t>> Packet(std::string_view text) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto size = Number(text.substr(0, x), 0, 0xFFFF);
  const auto batch = Number(text.substr(x + 1), 0, 0xFFFF);
  if (!size || !batch) return std::nullopt;
  return std::pair{static_cast<std::uint16_t>(*size), static_cast<std::uint16_t>(*batch)};
}

// "CMD" or "CMD@N": the command and its occurrence (0 = every time).
std::optional<std::pair<std::uint8_t, int>> CommandAt(std::string_view text) {
  const auto at = text.find('@');
  // Without an @, find gives npos and the whole text is taken as the name.
  const auto name = text.substr(0, at);
  int occurrence = 0;
  if (at != std::string_view::npos) {
    // An explicit occurrence counts from 1, so "@0" is refused; only a missing @N yields 0.
    const auto n = Number(text.substr(at + 1), 1, 1000000);
    if (!n) return std::nullopt;
    occurrence = static_cast<int>(*n);
  }
  for (const auto& command : kCommands) {
    if (command.name == name) return std::pair{command.code, occurrence};
  }
  return std::nullopt;
}

// Splits "A:B" at its last colon.
std::optional<std::pair<std::string_view, std::string_view>> SplitLast(std::string_view text) {
  // The part before the last colon, CMD[@N], has no colon of its own, so "verify@2:3" gives
  // "verify@2" and "3".
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, colon), text.substr(colon + 1)};
}

// Applies one key; the error text, or empty.
std::string Apply(DeviceSetup& setup, std::string_view key, std::string_view value) {
  const auto bad = [&] {
    return "bad value \"" + std::string(value) + "\" for " + std::string(key);
  };
  // Empty when the setup's kind matches; the kind is set from the text before the first colon
  // before any key is applied.
  const auto only = [&](DeviceKind kind) {
    return setup.kind == kind
               ? std::string()
               : std::string(key) + " applies to " + std::string(KindName(kind)) + " only";
  };
  // Each key passes its own inclusive range.
  const auto number = [&](long long low, long long high) { return Number(value, low, high); };

  if (key == "plugged") {
    const auto yes = YesNo(value);
    if (!yes) return bad();
    setup.plugged = *yes;
  } else if (key == "model" || key == "sensor") {
    if (auto error = only(DeviceKind::mouse); !error.empty()) return error;
    // The key picks both the range, 0-255 for model and 0-3 for sensor, and the field written.
    const auto n = key == "model" ? number(0, 255) : number(0, 3);
    if (!n) return bad();
    (key == "model" ? setup.model : setup.sensor) = static_cast<std::uint8_t>(*n);
  } else if (key == "packet") {
    const auto packet = Packet(value);
    if (!packet) return bad();
    // Both values may be 0 here.
    setup.ota.packetSize = packet->first;
    setup.ota.packetsPerBatch = packet->second;
  } else if (key == "announce") {
    const auto yes = YesNo(value);
    if (!yes) return bad();
    setup.ota.announce = *yes;
  } else if (key == "never" || key == "stale") {
    const auto command = CommandAt(value);
    if (!command) return bad();
    // never and stale put a fixed 1 in the last field, where late stores its read number.
    setup.ota.answerFaults.push_back(
        {command->first, command->second,
         key == "never" ? sim::AnswerFault::Kind::never : sim::AnswerFault::Kind::stale, 1});
  } else if (key == "late") {
    const auto parts = SplitLast(value);
    const auto command = parts ? CommandAt(parts->first) : std::nullopt;
    // The read number R runs from 1 to 1000.
    const auto reads = parts ? Number(parts->second, 1, 1000) : std::nullopt;
    if (!command || !reads) return bad();
    setup.ota.answerFaults.push_back(
        {command->first, command->second, sim::AnswerFault::Kind::late, static_cast<int>(*reads)});
  } else if (key == "reannounce") {
    const auto parts = SplitLast(value);
    const auto command = parts ? CommandAt(parts->first) : std::nullopt;
    const auto packet = parts ? Packet(parts->second) : std::nullopt;
    if (!command || !packet) return bad();
    // A missing @N gives occurrence 0, which is turned into 1 here, so a reannouncement targets
    // one sending rather than every one.
    setup.ota.reannouncements.push_back({command->first, command->second == 0 ? 1 : command->second,
                                         packet->first, packet->second});
  } else if (key == "fail-open" || key == "fail-writes" || key == "fail-reads") {
    const auto yes = YesNo(value);
    if (!yes) return bad();
    (key == "fail-open"     ? setup.otaInterface.failOpen
     : key == "fail-writes" ? setup.otaInterface.failWrites
                            : setup.otaInterface.failReads) = *yes;
  } else if (key == "identity") {
    // refuse and unreadable set separate flags, so giving the key twice can set both.
    if (value == "refuse") {
      setup.identityRefuses = true;
    } else if (value == "unreadable") {
      setup.identityUnreadable = true;
    } else {
      return bad();
    }
  } else if (key == "output-refuse") {
    if (auto error = only(DeviceKind::receiver8KA); !error.empty()) return error;
    // Report numbers count from 1.
    const auto n = number(1, 1000000);
    if (!n) return bad();
    setup.output.refuseReport = static_cast<int>(*n);
  } else if (key == "boot-refuse" || key == "boot-unreadable" || key == "boot-vanish") {
    if (auto error = only(DeviceKind::receiver8KB); !error.empty()) return error;
    const auto n = number(1, 1000000);
    if (!n) return bad();
    (key == "boot-refuse"       ? setup.boot.refuseReport
     : key == "boot-unreadable" ? setup.boot.failAnswerRead
                                : setup.boot.vanishAtReport) = static_cast<int>(*n);
  } else if (key == "comes-back") {
    if (auto error = only(DeviceKind::receiver8KB); !error.empty()) return error;
    const auto yes = YesNo(value);
    if (!yes) return bad();
    setup.comesBack = *yes;
  } else if (key == "arrivals") {
    if (auto error = only(DeviceKind::receiver8KB); !error.empty()) return error;
    const auto n = number(0, 10);
    if (!n) return bad();
    setup.arrivals = static_cast<int>(*n);
  } else if (key == "composite") {
    // Accepted for every receiver kind, unlike the 8K-only keys around it.
    if (setup.kind == DeviceKind::mouse) return "composite applies to receivers only";
    const auto yes = YesNo(value);
    if (!yes) return bad();
    setup.composite = *yes;
  } else if (key == "leave-after" || key == "return-after") {
    if (auto error = only(DeviceKind::receiver8KB); !error.empty()) return error;
    // From 0 to one hour in milliseconds.
    const auto n = number(0, 3600000);
    if (!n) return bad();
    (key == "leave-after" ? setup.leaveAfterMs : setup.returnAfterMs) =
        static_cast<std::uint32_t>(*n);
  } else if (key == "hub" || key == "port") {
    // hub and port start unset; PlaceDevices fills in whichever is still missing.
    const auto n = number(1, 255);
    if (!n) return bad();
    (key == "hub" ? setup.hub : setup.port) = static_cast<int>(*n);
  } else if (key == "serial") {
    // A serial number is what USB string descriptors hold: printable, no separators of
    // an instance id.
    if (value.empty() || value.size() > 126 || !std::all_of(value.begin(), value.end(), [](char c) {
          // Space, control characters, backslash, comma and ampersand are refused. Bytes at or
          // above 0x7F fail one of the bounds whether char is signed or not.
          return c > ' ' && c < 0x7F && c != '\\' && c != ',' && c != '&';
        })) {
      return bad();
    }
    setup.serial.assign(value.begin(), value.end());
  } else if (key == "boot-serial") {
    if (auto error = only(DeviceKind::receiver8KB); !error.empty()) return error;
    // Only same or none are accepted; same keeps the serial in boot mode.
    if (value != "same" && value != "none") return bad();
    setup.bootKeepsSerial = value == "same";
  } else if (key == "hid-delay") {
    if (auto error = only(DeviceKind::receiver8KB); !error.empty()) return error;
    // From 0 to one hour in milliseconds.
    const auto n = number(0, 3600000);
    if (!n) return bad();
    setup.hidDelayMs = static_cast<std::uint32_t>(*n);
  } else if (key == "unplug-at" || key == "plug-at") {
    // Counts data reports from 1 over all devices of the run.
    const auto n = number(1, 100000000);
    if (!n) return bad();
    (key == "unplug-at" ? setup.unplugAtReport : setup.plugAtReport) = static_cast<int>(*n);
  } else {
    // Keys are matched whole and case-sensitively.
    return "unknown key " + std::string(key);
  }
  return {};
}

}  // namespace

// Takes plain decimal text only: an optional leading minus, no plus or spaces, and no trailing
// text. Empty text is refused outright. Overflow and out-of-range values both give nullopt, so
// "300" fails against 0-255.
std::optional<long long> Number(std::string_view text, long long low, long long high) {
  long long value = 0;
  const auto* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

std::string_view KindName(DeviceKind kind) {
  for (const auto& entry : kKinds) {
    if (entry.kind == kind) return entry.name;
  }
  // Reached only for a kind absent from kKinds.
  return "?";
}

std::variant<DeviceSetup, std::string> ParseDeviceSetup(std::string_view text) {
  const auto colon = text.find(':');
  // With no colon, the whole text is taken as the kind name.
  const auto kindName = text.substr(0, colon);
  DeviceSetup setup;
  bool known = false;
  for (const auto& entry : kKinds) {
    if (entry.name == kindName) {
      setup.kind = entry.kind;
      known = true;
    }
  }
  if (!known) return "unknown device kind \"" + std::string(kindName) + "\"";
  // A bare kind such as "mouse" keeps every default.
  if (colon == std::string_view::npos) return setup;
  std::string_view rest = text.substr(colon + 1);
  for (;;) {
    const auto comma = rest.find(',');
    // Each item runs to the next comma. An empty item, from a trailing comma or ",,", has no = and
    // is an error.
    const auto item = rest.substr(0, comma);
    // Only the first = splits, so any later = stays in the value.
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) {
      return "device key \"" + std::string(item) + "\" has no =value";
    }
    // Items apply in order, so a repeated key overwrites its field. The fault and reannounce keys
    // append instead.
    if (auto error = Apply(setup, item.substr(0, equals), item.substr(equals + 1));
        !error.empty()) {
      return std::string(kindName) + ": " + error;
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return setup;
}

std::variant<std::vector<sim::UsbPlace>, std::string> PlaceDevices(
    const std::vector<DeviceSetup>& setups) {
  // Hubs of their own are numbered past every hub the command line can name.
  constexpr int kFirstOwnHub = 256;
  std::vector<sim::UsbPlace> places;
  std::map<int, int> devicesOnHub;
  for (std::size_t i = 0; i < setups.size(); ++i) {
    const DeviceSetup& setup = setups[i];
    // Without hub=N each device gets hub 256 plus its index, so device 3 goes to hub 258 and no
    // two unnamed hubs coincide.
    sim::UsbPlace place{.hub = setup.hub.value_or(kFirstOwnHub + static_cast<int>(i))};
    // Counts every device placed on this hub so far, explicit ports included. An unset port takes
    // that count, so the first two devices of hub 5 get ports 1 and 2.
    const int order = ++devicesOnHub[place.hub];
    place.port = setup.port.value_or(order);
    place.serial = setup.serial;
    // Each new place is checked against every earlier one. A clash between an explicit port and a
    // counted one is reported with both device numbers from 1.
    for (std::size_t j = 0; j < places.size(); ++j) {
      if (places[j].hub == place.hub && places[j].port == place.port) {
        return "device " + std::to_string(i + 1) + " and device " + std::to_string(j + 1) +
               " are on the same port " + std::to_string(place.port) + " of hub " +
               std::to_string(place.hub);
      }
    }
    places.push_back(std::move(place));
  }
  return places;
}

// Describes each key Apply accepts, with ranges and defaults as text.
std::string_view DeviceKeysHelp() {
  return "Device kinds: mouse, receiver-1k, receiver-8k-a (8K receiver model 2: second image\n"
         "over output report 8), receiver-8k-b (8K receiver model 3: restarts into its boot\n"
         "mode for the second image over feature report 4). Keys (KIND:key=value,...):\n"
         "  plugged=no           not plugged in at start (plug it with --do plug:N)\n"
         "  model=N, sensor=S    mouse only: model code 0-255 (default 2), sensor 0-3\n"
         "                       (default 0); model 2 sensor 0 is the T81-3395 (image 283)\n"
         "  packet=SIZExBATCH    announced in the answer to CMD_FW_OTA_INIT_NEW (default 25x40)\n"
         "  announce=no          that answer announces nothing; the tool keeps its defaults\n"
         "  never=CMD[@N]        CMD is never answered (at its Nth sending; without @N always)\n"
         "  late=CMD[@N]:R       the answer comes only with read number R\n"
         "  stale=CMD[@N]        the first read brings the answer to the previous command\n"
         "                       CMD: init, check, create, verify, upgrade, reset\n"
         "  reannounce=CMD[@N]:SIZExBATCH  that answer announces new packet parameters\n"
         "  fail-open=yes, fail-writes=yes, fail-reads=yes   on the OTA interface\n"
         "  identity=refuse|unreadable   the identity query is refused / cannot be read\n"
         "  output-refuse=N      receiver-8k-a: output report N (from 1) is refused\n"
         "  boot-refuse=N        receiver-8k-b: the answer to boot-mode report N (from 1, the\n"
         "                       start report is 1) refuses it\n"
         "  boot-unreadable=N    receiver-8k-b: the answer to boot-mode report N cannot be read\n"
         "  boot-vanish=N        receiver-8k-b: from boot-mode report N on, every call fails\n"
         "  comes-back=no        receiver-8k-b: never comes back from its restart\n"
         "  arrivals=N           receiver-8k-b: its boot mode is announced N times (default 1;\n"
         "                       0: a broadcast that is lost)\n"
         "  composite=yes        a receiver of two USB interfaces, pointer and keyboard beside\n"
         "                       the vendor one (default no); its boot mode has one\n"
         "  leave-after=MS, return-after=MS  receiver-8k-b: restart timing from the boot\n"
         "                       switch (default 100 and 1500)\n"
         "  hub=N                on hub N (1-255), shared with every device that names it; the\n"
         "                       devices of a hub get ports 1, 2, ... in the order given\n"
         "                       (default: a hub of its own)\n"
         "  port=P               on port P (1-255) of its hub\n"
         "  serial=TEXT          reports the serial number TEXT, which then names it; without\n"
         "                       one it is named by its hub and port\n"
         "  boot-serial=same|none  receiver-8k-b: whether its boot mode reports the serial\n"
         "                       number too (default same)\n"
         "  hid-delay=MS         receiver-8k-b: its boot mode's HID interfaces come MS after\n"
         "                       its arrival is announced (default 0)\n"
         "  unplug-at=R, plug-at=R   unplugs / plugs this device right after the run's Rth\n"
         "                       data report (counted from 1 over all devices), at the worker's\n"
         "                       next pause: a fixed point of the upgrade, on either clock\n";
}

}  // namespace orvik_sim
