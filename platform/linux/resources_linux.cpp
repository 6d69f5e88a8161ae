// os.h's resources on Linux: the table of embedded resources compiled into the program.
#include "platform/embedded/program_resources.h"
#include "platform/os.h"

namespace os {

// The table has no separate load and lock steps: an entry found is ready.
EmbeddedResource FindEmbeddedResource(std::uint16_t id, std::wstring_view type) {
  const auto bytes = embedded::FindProgramResource(id, type);
  if (!bytes) return {ResourceLookup::notFound, {}};
  return {ResourceLookup::found, *bytes};
}

}  // namespace os
