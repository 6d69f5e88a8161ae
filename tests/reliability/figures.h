// The figures a reliability run prints at its end: for each kind of case, how many ran
// and how many passed. They also go to a file in the build tree for the record.
#pragma once

#include <string>

namespace reliability {

void CountCase(const std::string& kind, bool passed);

}  // namespace reliability
