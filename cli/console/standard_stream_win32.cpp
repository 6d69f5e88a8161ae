/*
 * Picks how UTF-8 text reaches each standard handle: on a console it is converted to UTF-16 and
 * written with WriteConsoleW, and anywhere else the bytes pass unchanged through the C stream in
 * binary mode. TakesControlSequences separately switches a console to virtual terminal processing.
 */
#include "cli/console/standard_stream_win32.h"

#include <fcntl.h>
#include <io.h>

#include <string>

namespace console {

// GetConsoleMode succeeds only on a console handle, so a pipe, a file or a missing handle gives
// false.
bool IsConsole(DWORD standardHandle) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(standardHandle), &mode) != FALSE;
}

Writer StandardWriter(DWORD standardHandle, std::FILE* file) {
  if (!IsConsole(standardHandle)) {
    // The same bytes as on Linux, line ends included: a script reads one format.
    _setmode(_fileno(file), _O_BINARY);
    return FileWriter(file);
  }
  const HANDLE console = GetStdHandle(standardHandle);
  return [console](std::string_view utf8) {
    if (utf8.empty()) return;
    const int size = static_cast<int>(utf8.size());
    // The first call only measures the UTF-16 length, and the second fills a buffer of that size;
    // when the measure fails, nothing is written.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0) return;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  };
}

bool TakesControlSequences(DWORD standardHandle) {
  const HANDLE console = GetStdHandle(standardHandle);
  DWORD mode = 0;
  if (GetConsoleMode(console, &mode) == FALSE) return false;
  // The flag is added to the current mode so the console's other settings stay; consoles that
  // reject it make this false.
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != FALSE;
}

}  // namespace console
