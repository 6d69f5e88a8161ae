// The program's text table as C++: the ids of the template's entries as an enum, and each
// language's texts in the template's order, written as wide literals.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/resources/po_file.h"

namespace resource_tools {

struct Translation {
  std::string language;  // the file's name without ".po": zh_CN, de, pt_BR
  PoFile file;
};

struct TextTableSources {
  std::string header;  // texts/text_ids.h
  std::string source;  // the table
  std::vector<std::string> warnings;
};

// The template's context of each entry is the text's id and its msgid the English text.
// A translation whose msgid differs from the template's, or which is fuzzy, stays out:
// the program shows the English instead.
std::optional<TextTableSources> TextTableSource(const PoFile& templateFile,
                                                const std::vector<Translation>& translations,
                                                std::string& error);

}  // namespace resource_tools
