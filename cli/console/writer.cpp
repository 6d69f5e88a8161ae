/*
 * Makes a Writer that writes each text to a C stream and flushes it.
 */
#include "cli/console/writer.h"

namespace console {

Writer FileWriter(std::FILE* file) {
  return [file](std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fflush(file);
  };
}

}  // namespace console
