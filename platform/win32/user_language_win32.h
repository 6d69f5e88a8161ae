// The user's display language, which chooses the texts of the window and the command.
#pragma once

#include <string>

namespace win32 {

// The user's user-interface language as a locale name ("zh-TW"); empty when unknown.
std::wstring UserUiLanguageName();

// Chooses the texts' language for the user. Before any window opens.
void ChooseUserLanguage();

}  // namespace win32
