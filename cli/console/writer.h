// Where a command-line tool's text goes: UTF-8, written whole and at once, from any
// thread. A file writer writes and flushes; the Windows console takes wide text instead.
#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

namespace console {

using Writer = std::function<void(std::string_view utf8)>;

// A failed write is dropped: the output closing never ends what the program is doing.
Writer FileWriter(std::FILE* file);

}  // namespace console
