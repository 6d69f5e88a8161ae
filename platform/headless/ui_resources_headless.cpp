#include "platform/headless/state_headless.h"
#include "platform/headless/ui_resource_file.h"
#include "texts/resource_language.h"
#include "texts/texts.h"

namespace headless::detail {

// In the languages the program's texts choose, as the Windows program looks for them;
// a resource the script has in one language only (the icon) is found in that one.
const ResourceRecord* FindUiResource(std::uint16_t type, std::uint16_t id) {
  static const std::vector<ResourceRecord> records =
      ParseResFile(UiResourceFile()).value_or(std::vector<ResourceRecord>{});
  const ResourceRecord* any = nullptr;
  for (const std::uint16_t language : texts::ResourceLanguagesFor(texts::Language())) {
    for (const auto& record : records) {
      if (record.type.ordinal != type || record.name.ordinal != id) continue;
      if (record.language == language) return &record;
      if (any == nullptr) any = &record;
    }
  }
  return any;
}

}  // namespace headless::detail
