// Wide text as UTF-8, for the console and the transcript, and back. wchar_t is UTF-16 on Windows
// and UTF-32 elsewhere; a surrogate pair is joined either way, and a lone surrogate or a value past
// U+10FFFF becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace texts {

void AppendUtf8(std::string& out, char32_t point);
std::string Utf8(std::wstring_view text);
// And back: UTF-8 as wide text, a malformed sequence as U+FFFD.
std::wstring Wide(std::string_view utf8);

}  // namespace texts
