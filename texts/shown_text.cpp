// A shown text back to its id: how output for programs names a status or a box without
// asking them to read a sentence in the user's language.
#include <vector>

#include "texts/texts.h"

namespace texts {
namespace {

// The template's literal pieces, split at its placeholders.
std::vector<std::wstring_view> LiteralPieces(std::wstring_view pattern) {
  std::vector<std::wstring_view> pieces;
  std::size_t start = 0;
  for (std::size_t open = pattern.find(L'{'); open != std::wstring_view::npos;
       open = pattern.find(L'{', start)) {
    const std::size_t close = pattern.find(L'}', open);
    if (close == std::wstring_view::npos) break;
    pieces.push_back(pattern.substr(start, open - start));
    start = close + 1;
  }
  pieces.push_back(pattern.substr(start));
  return pieces;
}

// Whether the text is the pattern with something in each placeholder; the length of the
// pattern's own text when it is, -1 when not.
long MatchedLength(std::wstring_view pattern, std::wstring_view shown) {
  const auto pieces = LiteralPieces(pattern);
  if (pieces.size() == 1) return shown == pattern ? static_cast<long>(shown.size()) : -1;
  const std::wstring_view first = pieces.front();
  const std::wstring_view last = pieces.back();
  if (shown.size() < first.size() + last.size() || !shown.starts_with(first) ||
      !shown.ends_with(last)) {
    return -1;
  }
  long length = static_cast<long>(first.size() + last.size());
  std::size_t at = first.size();
  const std::size_t end = shown.size() - last.size();
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    const std::size_t found = shown.substr(0, end).find(pieces[i], at);
    if (found == std::wstring_view::npos) return -1;
    at = found + pieces[i].size();
    length += static_cast<long>(pieces[i].size());
  }
  return length;
}

}  // namespace

std::optional<TextId> IdOfShown(std::wstring_view shown) {
  std::optional<TextId> best;
  long bestLength = 0;  // a text of placeholders alone names nothing
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto id = static_cast<TextId>(i);
    const long length = MatchedLength(Text(id), shown);
    if (length > bestLength) {
      best = id;
      bestLength = length;
    }
  }
  return best;
}

}  // namespace texts
