/*
 * Looks texts up in the language table for the process's chosen language, falling back to English
 * text by text, and fills "{name}" placeholders in wide or UTF-8 form. The chosen index is one
 * atomic shared by every caller: SetLanguage stores it and Language, Text, Format and the UTF-8
 * forms read it.
 */
#include "texts/texts.h"

#include <atomic>
#include <string>

#include "texts/language_choice.h"
#include "texts/text_table.h"
#include "texts/utf8.h"

namespace texts {
namespace {

// Written once by the program's start, read by the user-interface thread and the worker.
std::atomic<std::size_t>& Chosen() {
  // Initialised on the first call, to the index ChooseLanguage gives for zh_CN.
  static std::atomic<std::size_t> chosen{ChineseLanguage()};
  return chosen;
}

// One pass, so that a value holding braces of its own is left as it is.
template <typename Char>
std::basic_string<Char> Replaced(
    std::basic_string_view<Char> text,
    std::initializer_list<std::pair<std::basic_string_view<Char>, std::basic_string_view<Char>>>
        values) {
  std::basic_string<Char> out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == Char('{')) {
      for (const auto& [name, value] : values) {
        // close is the index the closing brace must have; for "{model}" at i = 0 it is 6, and the
        // bound test keeps text[close] inside the text.
        const std::size_t close = i + 1 + name.size();
        if (close < text.size() && text.substr(i + 1, name.size()) == name &&
            text[close] == Char('}')) {
          out += value;
          i = close + 1;
          replaced = true;
          break;
        }
      }
    }
    // A lone brace or a "{name}" with no value given is copied unchanged.
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace

std::wstring_view TextIn(std::size_t language, TextId id) {
  const auto table = LanguageTable();
  const auto index = static_cast<std::size_t>(id);
  // An index past the table, or an empty entry meaning untranslated, falls back to the English
  // text of the same id.
  if (language < table.size() && !table[language].texts[index].empty()) {
    return table[language].texts[index];
  }
  return table[kEnglish].texts[index];
}

std::wstring_view Text(TextId id) {
  return TextIn(Language(), id);
}

std::wstring Format(TextId id, Placeholders values) {
  return Replaced<wchar_t>(Text(id), values);
}

std::string Utf8Text(TextId id) {
  return Utf8(Text(id));
}

std::string Utf8Format(TextId id, Utf8Placeholders values) {
  return Replaced<char>(Utf8Text(id), values);
}

void SetLanguage(std::size_t language) {
  // An out-of-range index is stored as English, so Language() stays below LanguageCount().
  Chosen() = language < LanguageCount() ? language : kEnglish;
}

std::size_t Language() {
  return Chosen();
}

std::string_view LanguageTag(std::size_t language) {
  return LanguageTable()[language < LanguageCount() ? language : kEnglish].tag;
}

std::size_t LanguageCount() {
  return LanguageTable().size();
}

std::size_t ChineseLanguage() {
  return ChooseLanguage({"zh_CN"});
}

}  // namespace texts
