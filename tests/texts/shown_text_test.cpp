// A shown text back to its id, and UTF-8 back to wide text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/in_language.h"
#include "texts/texts.h"

namespace {

using texts::TextId;

// The whole shown text must match one of the current language's texts, with placeholders taking
// the filled values, so "about 12 s left" gives otaTimeLeft. A trailing space, an empty string, or
// English shown in a Chinese session gives nullopt.
TEST(ShownText, NamesTheTextItCameFromWithItsPlaceholdersFilled) {
  const struct {
    bool chinese;
    std::wstring shown;
    std::optional<TextId> id;
  } cases[] = {
      {false, L"Update succeeded", TextId::upgradeSucceeded},
      {true, L"升级成功", TextId::upgradeSucceeded},
      {false, L"about 12 s left", TextId::otaTimeLeft},
      {false, L"final status: Update failed", TextId::otaFinalStatus},
      // English shown in a Chinese session is not the session's text.
      {true, L"Update succeeded", std::nullopt},
      {false, L"Update succeeded ", std::nullopt},
      {false, L"", std::nullopt},
      {false, L"something else entirely", std::nullopt},
  };
  for (const auto& c : cases) {
    // Built inside the loop, so each IdOfShown call runs in that case's language.
    const support::InLanguage language(c.chinese ? texts::ChineseLanguage() : texts::kEnglish);
    EXPECT_EQ(texts::IdOfShown(c.shown), c.id) << texts::Utf8(c.shown);
  }
}

// The round trips cover ASCII, CJK, a character beyond U+FFFF and the empty string.
TEST(Utf8, ReadsBackAsTheWideTextItCameFrom) {
  for (const std::wstring& text : {std::wstring(L"abc"), std::wstring(L"升级成功"),
                                   std::wstring(L"\U0001F5B1 mouse"), std::wstring()}) {
    EXPECT_EQ(texts::Wide(texts::Utf8(text)), text) << texts::Utf8(text);
  }
  const struct {
    std::string utf8;
    std::wstring wide;
  } malformed[] = {
      {"a\xff"
       "b",
       L"a\uFFFDb"},
      {"\xe5\x8d", L"\uFFFD\uFFFD"},            // cut short
      {"\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"},  // a surrogate
  };
  // Each bad byte becomes U+FFFD: the lone 0xFF, both bytes of the cut-short sequence, and all
  // three bytes of the encoded surrogate.
  for (const auto& c : malformed) EXPECT_EQ(texts::Wide(c.utf8), c.wide) << c.utf8;
}

}  // namespace
