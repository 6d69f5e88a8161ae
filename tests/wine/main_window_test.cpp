// The real executable under Wine on a private X display, for each architecture whose
// Windows build exists: its main window shows every control of template 102 with its
// class, text and styles, and the notice and the status box's 60-pixel font (read where
// the probe's hook reaches the program: the 64-bit build); with no device attached an
// upgrade is refused with its box and "check" shows nothing (the steps of
// main_window.probe); a screenshot goes into the build tree; Cancel ends the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "../app/window_tables.h"
#include "transcript/transcript.h"

namespace {

constexpr std::uint32_t kWsExClientEdge = 0x00000200;

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

std::uint32_t Hex(const std::string& text) {
  return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

std::string Folded(const std::wstring& text) {
  return texts::Utf8(app_testing::FoldedClass(text));
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The preset whose build the test runs, and whether the probe reads fonts in it.
struct Architecture {
  const char* preset;
  bool fontsReadable;
};

// Names the parameter in the test's output by its preset.
void PrintTo(const Architecture& architecture, std::ostream* out) {
  *out << architecture.preset;
}

class MainWindowUnderWine : public ::testing::TestWithParam<Architecture> {};

TEST_P(MainWindowUnderWine, ShowsTheTemplateRefusesWithoutADeviceAndEndsOnCancel) {
  const std::filesystem::path bin =
      std::filesystem::path(ORVIK_SOURCE_DIR) / "build" / GetParam().preset / "bin";
  // The 64-bit probe drives the programs of both architectures.
  const std::filesystem::path probe = std::filesystem::path(ORVIK_SOURCE_DIR) / "build/windows/bin";
  for (const auto& program : {bin / "ORVIK-OTA-TOOLS.exe", probe / "orvik-window-probe.exe"}) {
    if (!std::filesystem::exists(program)) {
      GTEST_SKIP() << program << " is not built yet; the windows presets build it";
    }
  }
  const std::filesystem::path out = std::filesystem::path(ORVIK_WINE_OUTPUT_DIR) /
                                    (std::string("main-window-") + GetParam().preset);
  std::filesystem::create_directories(out);
  const std::string command = "bash '" ORVIK_WINE_RUNNER "' '" + bin.string() + "' '" +
                              out.string() + "' '" + probe.string() + "' >'" +
                              (out / "run.log").string() + "' 2>&1";
  const int ran = std::system(command.c_str());
  const std::string log = FileText(out / "run.log");
  ASSERT_EQ(ran, 0) << log;
  EXPECT_NE(log.find("all steps held"), std::string::npos) << log;

  std::ifstream report(out / "report.txt");
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(report, line);) lines.push_back(Fields(line));
  const auto& table = app_testing::MainWindowTable();
  ASSERT_EQ(lines.size(), 1 + table.controls.size());

  ASSERT_EQ(lines[0].size(), 5u);
  EXPECT_EQ(lines[0][1], "#32770");
  EXPECT_EQ(Hex(lines[0][2]) & table.style, table.style);
  EXPECT_EQ(Hex(lines[0][3]) & table.exStyle, table.exStyle);
  EXPECT_EQ(lines[0][4], texts::Utf8(table.caption));

  for (std::size_t i = 0; i < table.controls.size(); ++i) {
    const auto& want = table.controls[i];
    const auto& got = lines[i + 1];
    SCOPED_TRACE(want.id);
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[1], std::to_string(want.id));
    EXPECT_EQ(texts::Utf8(app_testing::FoldedClass(std::wstring(got[2].begin(), got[2].end()))),
              Folded(want.className));
    // The dialog manager draws a bordered control with a sunken edge in place of its border.
    const std::uint32_t style = Hex(got[3]);
    const std::uint32_t exStyle = Hex(got[4]);
    EXPECT_EQ(style & (want.style & ~app_testing::kWsBorder), want.style & ~app_testing::kWsBorder);
    EXPECT_EQ(exStyle & want.exStyle, want.exStyle);
    if (want.className == L"Edit") {
      EXPECT_NE(exStyle & kWsExClientEdge, 0u);
    }
    const std::wstring text = want.id == 1008 ? app_testing::kNoticeText : want.text;
    EXPECT_EQ(got[8], texts::Utf8(text));
  }
  const auto& status = lines[8];
  EXPECT_EQ(status[1], "1007");
  const auto& notice = lines[9];
  EXPECT_EQ(notice[1], "1008");
  if (GetParam().fontsReadable) {
    EXPECT_EQ(status[5], "60");
    EXPECT_EQ(status[6], "Arial");
    EXPECT_EQ(status[7], "300");
    EXPECT_EQ(notice[5], "30");
    EXPECT_EQ(notice[6], "Arial");
  }

  std::ifstream shot(out / "main-window.png", std::ios::binary);
  std::string signature(8, '\0');
  shot.read(signature.data(), 8);
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");

  std::ifstream status_file(out / "exit-status");
  std::string exit;
  std::getline(status_file, exit);
  EXPECT_EQ(exit, "0") << "the program did not end on Cancel";
}

INSTANTIATE_TEST_SUITE_P(EachArchitecture, MainWindowUnderWine,
                         ::testing::Values(Architecture{"windows", true},
                                           Architecture{"windows-x86", false}),
                         [](const ::testing::TestParamInfo<Architecture>& param) {
                           return std::string(param.param.fontsReadable ? "x86_64" : "x86");
                         });

}  // namespace
