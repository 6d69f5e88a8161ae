// The build's reading of the translation files and the table it writes from them.
#include "tools/resources/text_table_source.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/resources/po_file.h"

namespace {

using resource_tools::ParsePoFile;
using resource_tools::PoFile;
using resource_tools::TextTableSource;

// Parses PO text and reports the parser's error on failure. An empty PoFile is returned then, so
// the test fails on its own checks instead of crashing on an empty optional.
PoFile Parsed(const std::string& text) {
  std::string error;
  const auto file = ParsePoFile(text, error);
  EXPECT_TRUE(file.has_value()) << error;
  return file.value_or(PoFile{});
}

// A template holding a header entry with an empty msgid, a commented entry with a context, and an
// entry whose id runs over continued strings with escapes; every msgstr is empty.
constexpr char kTemplate[] = R"(# comment
msgid ""
msgstr ""
"Language: en\n"

#. a translator's note
msgctxt "greeting"
msgid "Hello, {name}"
msgstr ""

msgctxt "farewell"
msgid ""
"Good\n"
"bye \"now\""
msgstr ""
)";

// The header entry is dropped, leaving two entries. Continued strings are joined and escapes
// undone, and line is where the entry starts: 11, the msgctxt of "farewell", counting the comment
// line as 1.
TEST(PoFile, EntriesWithContinuedStringsAndEscapesTheHeaderLeftOut) {
  const PoFile file = Parsed(kTemplate);
  ASSERT_EQ(file.entries.size(), 2u);
  EXPECT_EQ(file.entries[0].context, "greeting");
  EXPECT_EQ(file.entries[0].id, "Hello, {name}");
  EXPECT_EQ(file.entries[1].id, "Good\nbye \"now\"");
  EXPECT_EQ(file.entries[1].line, 11);
}

// Each error must begin with "line N" for the offending line. The cases are a raw line break
// inside a string, an unknown escape, a plural form, a second msgid, an entry with no msgstr, and
// a string that continues nothing.
TEST(PoFile, WhatTheFilesMayNotHoldIsRefusedWithItsLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"msgid \"a\"\nmsgstr \"b\nc\"\n", "line 2"},
      {"msgid \"a\\q\"\nmsgstr \"\"\n", "line 1"},
      {"msgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"\"\n", "line 2"},
      {"msgid \"a\"\nmsgid \"b\"\nmsgstr \"\"\n", "line 2"},
      {"msgctxt \"x\"\nmsgid \"a\"\n", "line 2"},
      {"\"orphan\"\n", "line 1"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParsePoFile(c.text, error).has_value()) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
  }
}

// The German file holds one current translation, one marked fuzzy and one for a context the
// template lacks. Only the current one reaches the table, and only the unknown context produces a
// warning.
TEST(TextTable, TranslationsFuzzyOrOfAnOlderTextStayOutWithAWarning) {
  const PoFile translation = Parsed(R"(
msgctxt "greeting"
msgid "Hello, {name}"
msgstr "Hallo, {name}"

#, fuzzy
msgctxt "farewell"
msgid "Good\nbye \"now\""
msgstr "Tschüss"

msgctxt "gone"
msgid "Old"
msgstr "Alt"
)");
  std::string error;
  const auto sources = TextTableSource(Parsed(kTemplate), {{"de", translation}}, error);
  ASSERT_TRUE(sources.has_value()) << error;
  // The generated enum lists contexts in template order, and kTextCount counts the template's
  // entries.
  EXPECT_NE(sources->header.find("  greeting,\n  farewell,\n"), std::string::npos);
  EXPECT_NE(sources->header.find("kTextCount = 2;"), std::string::npos);
  // English from the template, escaped; German only where it is current.
  EXPECT_NE(sources->source.find("L\"Good\\nbye \\\"now\\\"\""), std::string::npos);
  EXPECT_NE(sources->source.find("L\"Hallo, {name}\""), std::string::npos);
  EXPECT_EQ(sources->source.find("Tsch"), std::string::npos);
  // The language list pairs the tag "de" with its generated array.
  EXPECT_NE(sources->source.find("{\"de\", kTexts1}"), std::string::npos);
  ASSERT_EQ(sources->warnings.size(), 1u);
  EXPECT_NE(sources->warnings[0].find("\"gone\" is no longer a text"), std::string::npos);

  // A msgid that differs from the template's id marks a translation of an older text. It is left
  // out with one warning even though its context exists.
  const PoFile stale = Parsed("msgctxt \"greeting\"\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n");
  const auto older = TextTableSource(Parsed(kTemplate), {{"de", stale}}, error);
  ASSERT_TRUE(older.has_value());
  EXPECT_EQ(older->source.find("Hallo"), std::string::npos);
  ASSERT_EQ(older->warnings.size(), 1u);
}

TEST(TextTable, NonAsciiBecomesUniversalCharacterNames) {
  const PoFile chinese =
      Parsed("msgctxt \"greeting\"\nmsgid \"Hello, {name}\"\nmsgstr \"你好，{name} 😀\"\n");
  std::string error;
  const auto sources = TextTableSource(Parsed(kTemplate), {{"zh_CN", chinese}}, error);
  ASSERT_TRUE(sources.has_value()) << error;
  EXPECT_NE(sources->source.find("L\"\\u4F60\\u597D\\uFF0C{name} \\U0001F600\""),
            std::string::npos);
}

// Refused here are a missing msgctxt, a context used twice, translations tagged "en" or "x", and a
// msgstr that is not valid UTF-8. The same error string is reused, so each find checks the message
// of the call just made.
TEST(TextTable, ABrokenSetOfFilesFailsTheBuild) {
  std::string error;
  const auto noContext = Parsed("msgid \"a\"\nmsgstr \"\"\n");
  EXPECT_FALSE(TextTableSource(noContext, {}, error).has_value());
  EXPECT_NE(error.find("msgctxt"), std::string::npos);

  const auto twice =
      Parsed("msgctxt \"a\"\nmsgid \"x\"\nmsgstr \"\"\nmsgctxt \"a\"\nmsgid \"y\"\nmsgstr \"\"\n");
  EXPECT_FALSE(TextTableSource(twice, {}, error).has_value());
  EXPECT_NE(error.find("twice"), std::string::npos);

  EXPECT_FALSE(TextTableSource(Parsed(kTemplate), {{"en", PoFile{}}}, error).has_value());
  EXPECT_FALSE(TextTableSource(Parsed(kTemplate), {{"x", PoFile{}}}, error).has_value());

  const auto badUtf8 = Parsed("msgctxt \"greeting\"\nmsgid \"Hello, {name}\"\nmsgstr \"\xC3\"\n");
  EXPECT_FALSE(TextTableSource(Parsed(kTemplate), {{"de", badUtf8}}, error).has_value());
  EXPECT_NE(error.find("UTF-8"), std::string::npos);
}

}  // namespace
