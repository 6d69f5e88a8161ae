/*
 * Names each exit status as the JSON output spells it; interrupted, and any value outside the
 * enumeration, gives "interrupted".
 */
#include "cli/orvik_ota/exit_status.h"

namespace orvik_ota {

std::string_view ExitStatusName(ExitStatus status) {
  switch (status) {
    case ExitStatus::success:
      return "success";
    case ExitStatus::nothingWritten:
      return "nothing_written";
    case ExitStatus::badArguments:
      return "bad_arguments";
    case ExitStatus::writtenIncomplete:
      return "written_incomplete";
    case ExitStatus::interrupted:
      break;
  }
  return "interrupted";
}

}  // namespace orvik_ota
