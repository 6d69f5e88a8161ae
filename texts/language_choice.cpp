/*
 * Picks an index in the language table from a list of wanted locale or tag names, and builds that
 * list from the environment the way gettext would. Each name is lowercased, stripped of codeset
 * and modifier and given underscores, then matched against the table's tags first whole and then
 * by the part before the first underscore. A C or POSIX name ends the search with English.
 */
#include "texts/language_choice.h"

#include <cctype>

#include "texts/text_table.h"
#include "texts/texts.h"

namespace texts {
namespace {

std::string Lower(std::string_view text) {
  std::string out;
  for (const char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "zh-Hant-TW.UTF-8@x" -> "zh_hant_tw": the codeset and modifier say nothing of language.
std::string Normalised(std::string_view name) {
  // When neither '.' nor '@' occurs, find_first_of gives npos and substr keeps the whole name;
  // "de@euro" becomes "de".
  name = name.substr(0, name.find_first_of(".@"));
  std::string out = Lower(name);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

std::string_view LanguagePart(std::string_view tag) {
  return tag.substr(0, tag.find('_'));
}

bool IsUntranslatedLocale(std::string_view locale) {
  return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

}  // namespace

std::size_t ChooseLanguage(const std::vector<std::string>& wanted) {
  const auto table = LanguageTable();
  for (const std::string& name : wanted) {
    // Any C or POSIX entry stops the loop at English, even when a later name is in the table.
    if (IsUntranslatedLocale(name)) return kEnglish;
    const std::string want = Normalised(name);
    if (want.empty()) continue;
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (Normalised(table[i].tag) == want) return i;
    }
    // This runs only after no tag matched whole: "zh_tw" has the language part "zh", so it takes
    // the first table tag whose part is "zh", such as zh_CN.
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (LanguagePart(Normalised(table[i].tag)) == LanguagePart(want)) return i;
    }
  }
  return kEnglish;
}

std::size_t ChooseLanguage(std::initializer_list<std::string_view> wanted) {
  return ChooseLanguage(std::vector<std::string>(wanted.begin(), wanted.end()));
}

std::vector<std::string> GettextLanguages(const Environment& environment) {
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = environment(name);
    if (locale && !locale->empty()) break;
    locale.reset();
  }
  // LANGUAGE is read only under a translated locale; the empty list this returns leads
  // ChooseLanguage to English.
  if (!locale || IsUntranslatedLocale(*locale)) return {};
  std::vector<std::string> languages;
  if (const auto list = environment("LANGUAGE"); list && !list->empty()) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      // An empty entry, from a leading colon or "de::fr", is skipped; a trailing colon leaves rest
      // empty and ends the loop.
      if (colon != 0) languages.emplace_back(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return languages;
  }
  languages.push_back(*locale);
  return languages;
}

}  // namespace texts
