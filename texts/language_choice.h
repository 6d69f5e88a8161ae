// Which of the table's languages a user reads: the first of their languages the table
// has, by the whole tag or by the language alone (zh_TW reads zh_CN), else English.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace texts {

// Each wanted name as a locale or a tag spells it: zh_TW.UTF-8, zh-Hant-TW, de@euro, pt_BR.
std::size_t ChooseLanguage(const std::vector<std::string>& wanted);
std::size_t ChooseLanguage(std::initializer_list<std::string_view> wanted);

// The languages gettext would try for the messages of a program on Linux: the LANGUAGE
// list, unless the messages locale (LC_ALL, LC_MESSAGES, LANG: the first set) is C or
// POSIX, or no locale is set, which mean untranslated, that is English.
using Environment = std::function<std::optional<std::string>(const char* name)>;
std::vector<std::string> GettextLanguages(const Environment& environment);

}  // namespace texts
