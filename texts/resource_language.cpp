#include "texts/resource_language.h"

#include <string_view>

#include "texts/texts.h"

namespace texts {
namespace {

constexpr std::uint16_t kEnglishUs = 0x0409;

// The resource script's LANGUAGE statements, by the tag of the translation file; a
// language whose templates join the script gets its line here.
struct ScriptLanguage {
  std::string_view tag;
  std::uint16_t id;
};
constexpr ScriptLanguage kScriptLanguages[] = {
    {"en", kEnglishUs},
    {"zh_CN", 0x0804},
};

}  // namespace

std::vector<std::uint16_t> ResourceLanguagesFor(std::size_t language) {
  std::vector<std::uint16_t> ids;
  for (const ScriptLanguage& script : kScriptLanguages) {
    if (script.tag == LanguageTag(language) && script.id != kEnglishUs) ids.push_back(script.id);
  }
  ids.push_back(kEnglishUs);
  return ids;
}

}  // namespace texts
