// What orvik-ota's exit status tells a script, the same on every system. "Written" means
// that the first report of an upgrade went out to the device.
#pragma once

#include <string_view>

namespace orvik_ota {

enum class ExitStatus : int {
  success = 0,
  // Nothing was written: no device, a device refused, another program holds it, another
  // copy runs, no access, the closing report not delivered.
  nothingWritten = 1,
  badArguments = 2,
  // The update failed after it began writing: the device may need the update again, or a
  // receiver "recover".
  writtenIncomplete = 3,
  // The user or the system stopped the run (Ctrl-C twice during an update, once outside).
  interrupted = 130,
};

// As the JSON output names it.
std::string_view ExitStatusName(ExitStatus status);

}  // namespace orvik_ota
