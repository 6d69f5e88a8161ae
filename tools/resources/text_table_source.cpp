/*
 * Generates the text table's two C++ sources from the template and the translations. The
 * template's contexts are checked and given positions 0, 1, 2… in file order. Each translation
 * then becomes a column of texts aligned to those positions, with English as column 0. The header
 * declares one TextId per entry in the same order. The source holds the names, one wide-literal
 * array per column and a table of languages. A single text that cannot be written as a literal
 * fails the whole output.
 */
#include "tools/resources/text_table_source.h"

#include <cstdio>
#include <map>

namespace resource_tools {
namespace {

bool IsIdentifier(const std::string& name) {
  // The name must start with an ASCII letter and go on with letters, digits or '_': "Status_1"
  // passes, "_x" and "1x" do not.
  if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
    return false;
  }
  for (const char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool IsLanguageTag(const std::string& tag) {
  // "de", "pt_BR" and "sr@latin" pass. Digits and single letters do not.
  if (tag.size() < 2) return false;
  for (const char c : tag) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@')) return false;
  }
  return true;
}

// UTF-8 to code points; nullopt for a malformed sequence.
std::optional<std::vector<char32_t>> CodePoints(const std::string& text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int more = 0;
    char32_t point = 0;
    // The lead byte gives the number of continuation bytes and the payload bits it carries.
    if (lead < 0x80) {
      point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      more = 1, point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2, point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3, point = lead & 0x07;
    } else {
      return std::nullopt;
    }
    // The index of the last continuation byte must lie inside the text: for i=0, more=1 and size
    // 2, 1 < 2 passes.
    if (i + static_cast<std::size_t>(more) >= text.size()) return std::nullopt;
    for (int k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      point = (point << 6) | (next & 0x3F);
    }
    // Code points above U+10FFFF and UTF-16 surrogate values are refused.
    if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    points.push_back(point);
    i += static_cast<std::size_t>(more) + 1;
  }
  return points;
}

// A wide literal that means the same on every compiler: ASCII as it is, the rest as
// universal character names, which a 16-bit wchar_t gets as surrogate pairs.
std::optional<std::string> WideLiteral(const std::string& text) {
  const auto points = CodePoints(text);
  if (!points) return std::nullopt;
  std::string literal = "L\"";
  for (const char32_t point : *points) {
    char escaped[16];
    if (point == '"' || point == '\\') {
      literal += '\\';
      literal += static_cast<char>(point);
    } else if (point == '\n') {
      literal += "\\n";
    } else if (point == '\t') {
      literal += "\\t";
    } else if (point >= 0x20 && point < 0x7F) {
      literal += static_cast<char>(point);
    } else if (point < 0x20 || point == 0x7F) {
      return std::nullopt;
    } else if (point <= 0xFFFF) {
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(point));
      literal += escaped;
    } else {
      std::snprintf(escaped, sizeof escaped, "\\U%08X", static_cast<unsigned>(point));
      literal += escaped;
    }
  }
  return literal + "\"";
}

}  // namespace

std::optional<TextTableSources> TextTableSource(const PoFile& templateFile,
                                                const std::vector<Translation>& translations,
                                                std::string& error) {
  TextTableSources out;
  std::map<std::string, std::size_t> index;
  for (const PoEntry& entry : templateFile.entries) {
    if (!IsIdentifier(entry.context)) {
      error = "template line " + std::to_string(entry.line) +
              ": every entry needs a msgctxt that is a C++ name, the text's id";
      return std::nullopt;
    }
    // The arguments are evaluated before insertion, so the positions are 0, 1, 2… in template
    // order. A repeated context makes `.second` false.
    if (!index.emplace(entry.context, index.size()).second) {
      error = "template line " + std::to_string(entry.line) + ": \"" + entry.context +
              "\" is there twice";
      return std::nullopt;
    }
  }

  // Column 0 is English, the template's own texts.
  std::vector<std::pair<std::string, std::vector<std::string>>> columns;
  std::vector<std::string> english;
  for (const PoEntry& entry : templateFile.entries) english.push_back(entry.id);
  columns.emplace_back("en", english);
  for (const Translation& translation : translations) {
    // "en" is refused because it is already column 0.
    if (!IsLanguageTag(translation.language) || translation.language == "en") {
      error = "\"" + translation.language + ".po\" does not name a language of its own";
      return std::nullopt;
    }
    // Texts a translation lacks stay empty strings in its column.
    std::vector<std::string> column(english.size());
    std::vector<bool> seen(english.size());
    for (const PoEntry& entry : translation.file.entries) {
      const auto found = index.find(entry.context);
      const std::string where = translation.language + ".po line " + std::to_string(entry.line);
      if (found == index.end()) {
        out.warnings.push_back(where + ": \"" + entry.context + "\" is no longer a text");
        continue;
      }
      // `seen` is set before the fuzzy check, so a duplicate is an error even when its first copy
      // was fuzzy or empty.
      if (seen[found->second]) {
        error = where + ": \"" + entry.context + "\" is there twice";
        return std::nullopt;
      }
      seen[found->second] = true;
      if (entry.fuzzy || entry.translation.empty()) continue;
      // A translation counts only while its msgid matches the template's current English text.
      if (entry.id != english[found->second]) {
        out.warnings.push_back(where + ": \"" + entry.context +
                               "\" translates an older English text; left out");
        continue;
      }
      column[found->second] = entry.translation;
    }
    columns.emplace_back(translation.language, column);
  }

  out.header =
      "// Generated by orvik-resources from the translation template; edit po/ instead.\n"
      "#pragma once\n\n#include <cstddef>\n\nnamespace texts {\n\nenum class TextId : int {\n";
  // Enumerators follow template order, so each TextId's value is its row in every kTexts array and
  // in kNames.
  for (const PoEntry& entry : templateFile.entries) out.header += "  " + entry.context + ",\n";
  out.header +=
      "};\n\ninline constexpr std::size_t kTextCount = " + std::to_string(english.size()) +
      ";\n\n}  // namespace texts\n";

  out.source =
      "// Generated by orvik-resources from the translation files; edit po/ instead.\n"
      "#include \"texts/text_table.h\"\n\nnamespace texts {\nnamespace {\n\n"
      "constexpr std::string_view kNames[kTextCount] = {\n";
  for (const PoEntry& entry : templateFile.entries)
    out.source += "    \"" + entry.context + "\",\n";
  out.source += "};\n";
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // Arrays are named by column number, kTexts0 being English, and the comment above each names
    // its language.
    out.source += "\n// " + columns[c].first + "\nconstexpr std::wstring_view kTexts" +
                  std::to_string(c) + "[kTextCount] = {\n";
    for (std::size_t t = 0; t < english.size(); ++t) {
      const auto literal = WideLiteral(columns[c].second[t]);
      if (!literal) {
        // The error names the column's language and the text's id.
        error = columns[c].first + ": \"" + templateFile.entries[t].context +
                "\" is not UTF-8 text without control characters";
        return std::nullopt;
      }
      out.source += "    " + *literal + ",\n";
    }
    out.source += "};\n";
  }
  out.source += "\nconstexpr LanguageTexts kLanguages[] = {\n";
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // The language table lists English first, then the translations in the order they were passed.
    out.source += "    {\"" + columns[c].first + "\", kTexts" + std::to_string(c) + "},\n";
  }
  out.source +=
      "};\n\n}  // namespace\n\n"
      "std::span<const LanguageTexts> LanguageTable() {\n  return kLanguages;\n}\n\n"
      "std::string_view TextIdName(TextId id) {\n"
      "  return kNames[static_cast<std::size_t>(id)];\n}\n\n}  // namespace texts\n";
  return out;
}

}  // namespace resource_tools
