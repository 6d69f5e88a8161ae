// Texts as the probe and its hook library pass them on: UTF-8, whatever the locale.
#pragma once

#include <windows.h>

#include <string>

namespace probe {

// Converts between wide strings and UTF-8 in two Win32 passes: a sizing call without a buffer
// returns the length, then a second call fills a string of exactly that size. Empty input returns
// at once, because a zero length is not a valid conversion request.
inline std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

inline std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  // Should conversion fail, size is 0, so the result is an empty string.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

}  // namespace probe
