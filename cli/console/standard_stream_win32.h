// The standard output and error on Windows: a console takes wide text, whatever its code
// page, and control sequences only once asked for them (Windows 10 and later); a pipe or
// a file takes the UTF-8 bytes as they are, each line ending in a line feed alone.
#pragma once

#include <windows.h>

#include <cstdio>

#include "cli/console/writer.h"

namespace console {

bool IsConsole(DWORD standardHandle);

// Writes to the console with WriteConsoleW where the handle is one, else to the file.
Writer StandardWriter(DWORD standardHandle, std::FILE* file);

// Asks the console to take the bar's control sequences; false where it cannot, and the
// output is then written as it would be to a file.
bool TakesControlSequences(DWORD standardHandle);

}  // namespace console
