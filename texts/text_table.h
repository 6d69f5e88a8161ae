// The table built from the translation files: for each language its tag and a text for
// each id, English first. An empty text is one the language has no translation of.
#pragma once

#include <span>
#include <string_view>

#include "texts/text_ids.h"

namespace texts {

struct LanguageTexts {
  std::string_view tag;  // as the translation file is named: en, zh_CN
  std::span<const std::wstring_view, kTextCount> texts;
};

std::span<const LanguageTexts> LanguageTable();

// The id as the translation files spell it (their msgctxt).
std::string_view TextIdName(TextId id);

}  // namespace texts
