/*
 * Reads the user's UI language as a locale name and sets the texts' language from it.
 */
#include "platform/win32/user_language_win32.h"

#include <windows.h>

#include <string>
#include <vector>

#include "texts/language_choice.h"
#include "texts/texts.h"

namespace win32 {

std::wstring UserUiLanguageName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
  return name;
}

void ChooseUserLanguage() {
  std::string name;
  // Locale names are ASCII.
  for (const wchar_t c : UserUiLanguageName()) name += static_cast<char>(c < 0x80 ? c : '?');
  texts::SetLanguage(texts::ChooseLanguage(std::vector<std::string>{name}));
}

}  // namespace win32
