// The window's templates and strings, taken in the language the program's texts chose,
// not by the resource loader's own fallback: that would give a zh-TW system English
// templates beside Chinese texts.
#pragma once

#include <cstdint>
#include <span>

#include <windows.h>

namespace win32 {

// Empty when the executable has no such resource.
std::span<const std::uint8_t> FindUiResource(const wchar_t* type, int id);

}  // namespace win32
