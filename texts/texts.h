// The texts the user reads, in the language chosen for the process. Every program chooses
// once at its start; until then, and in the simulated machine, the texts are Chinese.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "texts/text_ids.h"
#include "texts/utf8.h"

namespace texts {

inline constexpr std::size_t kEnglish = 0;

// The language's text, or the English where the language has none.
std::wstring_view Text(TextId id);
std::wstring_view TextIn(std::size_t language, TextId id);

// The text with each "{name}" replaced by its value.
using Placeholders = std::initializer_list<std::pair<std::wstring_view, std::wstring_view>>;
std::wstring Format(TextId id, Placeholders values);

// As UTF-8, for the console.
std::string Utf8Text(TextId id);
using Utf8Placeholders = std::initializer_list<std::pair<std::string_view, std::string_view>>;
std::string Utf8Format(TextId id, Utf8Placeholders values);

// The id of a text as shown in the chosen language, its placeholders filled in; nullopt
// for a text that is none of the table's. Where two match, the one with more of its own
// words wins.
std::optional<TextId> IdOfShown(std::wstring_view shown);

// The index of the language in the table, and its tag.
void SetLanguage(std::size_t language);
std::size_t Language();
std::string_view LanguageTag(std::size_t language);
std::size_t LanguageCount();

// The index of the Chinese texts.
std::size_t ChineseLanguage();

}  // namespace texts
