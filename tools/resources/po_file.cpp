/*
 * Parses PO text one line at a time into entries. A keyword line chooses which field of the
 * current entry later quoted strings are added to. Seeing msgctxt or msgid after an msgid closes
 * the previous entry. `finish` stores the entry, dropping any with an empty msgid. A "#," comment
 * holding "fuzzy" marks the entry that begins next.
 */
#include "tools/resources/po_file.h"

#include <cstddef>

namespace resource_tools {
namespace {

// Trailing '\r' is removed as well, so files with CRLF line ends parse the same.
std::string_view Trim(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// One quoted string, its escapes undone.
bool Unquote(std::string_view quoted, std::string& out) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
  quoted = quoted.substr(1, quoted.size() - 2);
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    // An unescaped quote inside the string is rejected, so `"a" "b"` on one line fails.
    if (c == '"') return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == quoted.size()) return false;
    switch (quoted[i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

std::optional<PoFile> ParsePoFile(std::string_view text, std::string& error) {
  PoFile file;
  PoEntry entry;
  bool seenId = false;
  bool seenTranslation = false;
  bool nextFuzzy = false;
  std::string* field = nullptr;
  int lineNumber = 0;
  auto finish = [&] {
    // The header entry, whose msgid is empty, is dropped here.
    if (seenId && !entry.id.empty()) file.entries.push_back(entry);
    entry = PoEntry{};
    seenId = seenTranslation = false;
    field = nullptr;
  };
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    // std::nullopt converts to the caller's optional<PoFile> when it is returned.
    return std::nullopt;
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    if (line.empty()) continue;
    if (line.front() == '#') {
      if (line.starts_with("#,") && line.find("fuzzy") != std::string_view::npos) {
        nextFuzzy = true;
      }
      continue;
    }
    if (line.front() == '"') {
      // A line holding only a string continues the field of the last keyword. With no keyword
      // before it, the parse fails.
      if (field == nullptr || !Unquote(line, *field)) return fail("a string out of place");
      continue;
    }
    const std::size_t space = line.find(' ');
    const std::string_view keyword = line.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view{} : Trim(line.substr(space));
    // A new msgctxt or msgid after an msgid starts the next entry, and the previous entry must
    // already have its msgstr.
    if ((keyword == "msgctxt" || keyword == "msgid") && seenId) {
      if (!seenTranslation) return fail("an entry without msgstr");
      finish();
    }
    if (entry.line == 0) {
      entry.line = lineNumber;
      entry.fuzzy = nextFuzzy;
      nextFuzzy = false;
    }
    if (keyword == "msgctxt") {
      field = &entry.context;
    } else if (keyword == "msgid") {
      field = &entry.id;
      seenId = true;
    } else if (keyword == "msgstr" && seenId && !seenTranslation) {
      field = &entry.translation;
      seenTranslation = true;
    } else {
      std::string why(1, '"');
      why.append(keyword).append("\" is out of place or not a keyword of these files");
      return fail(why);
    }
    if (!Unquote(rest, *field)) return fail("a bad string after " + std::string(keyword));
  }
  // At end of input the last entry still needs its msgstr.
  if (seenId && !seenTranslation) return fail("an entry without msgstr");
  finish();
  return file;
}

}  // namespace resource_tools
