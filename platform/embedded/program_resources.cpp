/*
 * Finds an embedded resource by id and type name in the build's table; type names compare
 * case-insensitively, language is not compared, and the first matching entry wins.
 */
#include "platform/embedded/program_resources.h"

#include <algorithm>

namespace embedded {
namespace {

wchar_t FoldCase(wchar_t c) {
  // Only ASCII lowercase letters are folded, so L"rcdata" matches L"RCDATA", but other letters
  // must match exactly.
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

}  // namespace

bool SameResourceType(std::wstring_view a, std::wstring_view b) {
  return std::ranges::equal(a, b, [](wchar_t x, wchar_t y) { return FoldCase(x) == FoldCase(y); });
}

std::optional<std::span<const std::uint8_t>> FindProgramResource(std::uint16_t id,
                                                                 std::wstring_view type) {
  const auto entries = ProgramResources();
  const auto entry = std::ranges::find_if(entries, [&](const ResourceEntry& e) {
    return e.id == id && SameResourceType(e.type, type);
  });
  if (entry == entries.end()) return std::nullopt;
  return entry->bytes;
}

}  // namespace embedded
