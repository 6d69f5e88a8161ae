// Which language a user reads: gettext's rules on Linux, a locale name on Windows, and the
// resource languages the window's templates are looked for in.
#include "texts/language_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "texts/resource_language.h"
#include "texts/texts.h"

namespace {

// Each case lists the wanted languages in order and the table index expected. A tag matches by
// itself or by its language part, so region, encoding and script parts do not stop a match:
// "zh-Hant-TW" and "ZH_cn.utf8" both reach Chinese. Anything the table lacks falls to English.
TEST(LanguageChoice, TheFirstLanguageTheTableHasByTagOrByLanguage) {
  const std::size_t chinese = texts::ChineseLanguage();
  const struct {
    std::vector<std::string> wanted;
    std::size_t language;
  } cases[] = {
      {{"zh_CN.UTF-8"}, chinese},
      {{"zh_TW.UTF-8"}, chinese},
      {{"zh_HK"}, chinese},
      {{"zh"}, chinese},
      {{"zh-Hant-TW"}, chinese},  // a Windows locale name
      {{"zh-CN"}, chinese},
      {{"ZH_cn.utf8"}, chinese},
      {{"en_US.UTF-8"}, texts::kEnglish},
      {{"de_DE.UTF-8"}, texts::kEnglish},  // no German: English
      {{"de_DE", "zh_CN"}, chinese},       // the first the table has
      {{"fr", "en", "zh"}, texts::kEnglish},
      {{"sr_RS@latin"}, texts::kEnglish},
      {{}, texts::kEnglish},
      {{""}, texts::kEnglish},
      {{"C"}, texts::kEnglish},
  };
  // The streamed first entry names a failing case, and an empty list prints as "(none)" so it can
  // be told apart from the "" case.
  for (const auto& c : cases) {
    EXPECT_EQ(texts::ChooseLanguage(c.wanted), c.language)
        << (c.wanted.empty() ? std::string("(none)") : c.wanted.front());
  }
}

// Each case gives an environment and the list expected from it: LC_ALL beats LC_MESSAGES, which
// beats LANG. An empty value counts as unset, LANGUAGE is split on colons with empty pieces
// dropped, and a C or POSIX locale gives nothing.
TEST(LanguageChoice, GettextsRulesOnLinux) {
  using Environment = std::map<std::string, std::string>;
  const struct {
    Environment environment;
    std::vector<std::string> languages;
  } cases[] = {
      {{}, {}},  // no locale at all
      {{{"LANG", "zh_CN.UTF-8"}}, {"zh_CN.UTF-8"}},
      {{{"LANG", "C.UTF-8"}}, {}},
      {{{"LANG", "POSIX"}}, {}},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_TW.UTF-8"}}, {"zh_TW.UTF-8"}},
      {{{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "C"}}, {}},  // LC_ALL above all
      {{{"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, {"de_DE.UTF-8"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:zh_CN::en"}}, {"fr", "zh_CN", "en"}},
      // LANGUAGE counts only where the locale is not C.
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "zh_CN"}}, {}},
      {{{"LANGUAGE", "zh_CN"}}, {}},
      {{{"LANG", ""}, {"LC_MESSAGES", ""}, {"LC_ALL", ""}}, {}},
      {{{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", ""}}, {"zh_CN.UTF-8"}},
  };
  for (const auto& c : cases) {
    // The lambda answers each variable from the case's map and returns nullopt for a name the map
    // lacks, so no real environment is read.
    const auto languages =
        texts::GettextLanguages([&](const char* name) -> std::optional<std::string> {
          const auto found = c.environment.find(name);
          if (found == c.environment.end()) return std::nullopt;
          return found->second;
        });
    std::string described;
    for (const auto& [name, value] : c.environment) described += name + "=" + value + " ";
    EXPECT_EQ(languages, c.languages) << described;
  }
}

// Chinese templates are searched under 0x0804 and then 0x0409; English and an index outside the
// table, such as 999, get 0x0409 alone.
TEST(LanguageChoice, TemplatesInTheLanguageElseInEnglish) {
  EXPECT_EQ(texts::ResourceLanguagesFor(texts::ChineseLanguage()),
            (std::vector<std::uint16_t>{0x0804, 0x0409}));
  EXPECT_EQ(texts::ResourceLanguagesFor(texts::kEnglish), std::vector<std::uint16_t>{0x0409});
  EXPECT_EQ(texts::ResourceLanguagesFor(999), std::vector<std::uint16_t>{0x0409});
}

}  // namespace
