// The parts of a gettext PO file the text table is built from: each entry's context (the
// text's id), its source text and its translation, and whether a translator marked it fuzzy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resource_tools {

struct PoEntry {
  std::string context;
  std::string id;
  std::string translation;
  bool fuzzy = false;
  int line = 0;  // where the entry begins, for the build's messages
};

struct PoFile {
  std::vector<PoEntry> entries;  // the header entry (empty id) left out
};

// Nullopt and a message naming the line for what a PO file may not hold: an unknown
// keyword, an unterminated string, an unknown escape, plural forms.
std::optional<PoFile> ParsePoFile(std::string_view text, std::string& error);

}  // namespace resource_tools
