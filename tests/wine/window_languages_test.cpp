// The real window in the user's language under Wine. In English, at 96 and 144 dots per
// inch: the templates the program chooses for an English user, every label and every
// status text whole in its control as the program's own fonts draw it, a refusal box in
// English, and (at 96) the demo's mouse upgrade to its English success text. In Taiwan's
// Chinese: the Chinese window, which the resource loader's own fallback would not give.
// The probe's scripts are written here from the text table, so the window is held to the
// translation files themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "res/resource.h"
#include "texts/texts.h"

namespace {

namespace fs = std::filesystem;
using texts::TextId;

std::string English(TextId id) {
  return texts::Utf8(texts::TextIn(texts::kEnglish, id));
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

std::string MouseStarting(const std::string& model) {
  std::string text = English(TextId::mouseUpgradeStarting);
  return text.replace(text.find("{model}"), 7, model);
}

// Every text the status box shows.
std::vector<std::string> StatusTexts() {
  std::vector<std::string> statuses{MouseStarting("T81-3395"), MouseStarting("T82-3950")};
  for (const TextId id :
       {TextId::receiver1KUpgradeStarting, TextId::receiver8KUpgradeStarting,
        TextId::upgradeSucceeded, TextId::upgradeFailed, TextId::mouseUpgradeFailed,
        TextId::receiver1KUpgradeFailed, TextId::receiver8KUpgradeFailed, TextId::verifyFailed}) {
    statuses.push_back(English(id));
  }
  return statuses;
}

std::vector<std::vector<std::string>> ReportLines(const fs::path& report) {
  std::ifstream in(report);
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(Fields(line));
  return lines;
}

// The text the report gives the control: its last field, absent when empty.
std::string ReportedText(const std::vector<std::vector<std::string>>& lines, int id) {
  for (const auto& line : lines) {
    if (line.size() > 2 && line[0] == "control" && line[1] == std::to_string(id)) {
      return line.size() == 9 ? line.back() : std::string();
    }
  }
  return "(no such control)";
}

class WindowUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const fs::path& program : {kBin / "ORVIK-OTA-TOOLS.exe", kProbe}) {
      if (!fs::exists(program)) {
        GTEST_SKIP() << program << " is not built; the windows preset builds it";
      }
    }
  }

  // Runs the program in a session of the locale at the scaling, its output in `out`; true
  // when every step held.
  bool Drive(const fs::path& program, const fs::path& out, const std::string& script,
             const std::string& locale, int dpi) {
    fs::create_directories(out.parent_path());
    const fs::path scriptFile = out.string() + ".probe";
    std::ofstream(scriptFile, std::ios::binary) << script;
    const std::string command =
        "ORVIK_WINE_LANG=" + locale + " ORVIK_WINE_DPI=" + std::to_string(dpi) +
        " bash '" ORVIK_WINE_PROBE_RUNNER "' '" + program.string() + "' '" + out.string() + "' '" +
        kProbe.string() + "' '" + scriptFile.string() + "' >'" + out.string() + ".log' 2>&1";
    const int ran = std::system(command.c_str());
    log_ = FileText(out.string() + ".log");
    return ran == 0 && log_.find("all steps held") != std::string::npos;
  }

  const fs::path kBin = fs::path(ORVIK_SOURCE_DIR) / "build/windows/bin";
  const fs::path kProbe = kBin / "orvik-window-probe.exe";
  std::string log_;
};

// Windows says zh-TW; the program has one Chinese for every region.
TEST_F(WindowUnderWine, TaiwansChineseGetsTheChineseWindow) {
  const fs::path out = fs::path(ORVIK_WINE_OUTPUT_DIR) / "zh-TW" / "window";
  const std::string refusal = texts::Utf8(texts::TextIn(texts::ChineseLanguage(), TextId::noMouse));
  const std::string script = "window Talvex-Varno\nreport report.txt\nclick " +
                             std::to_string(IDC_MOUSE_UPGRADE) + "\nexpect-box 30 " + refusal +
                             "\ndismiss-box\nclick 2\nwait-gone 30\n";
  ASSERT_TRUE(Drive(kBin / "ORVIK-OTA-TOOLS.exe", out, script, "zh_TW.UTF-8", 96)) << log_;
  const auto lines = ReportLines(out / "report.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].back(), "Talvex-Varno系列鼠标升级包(1.3.8.3.6.3)-kx5107");
  EXPECT_EQ(ReportedText(lines, IDC_MOUSE_UPGRADE), "鼠标升级");
  EXPECT_EQ(ReportedText(lines, IDC_NOTICE),
            "升级过程中请不要拔出当前升级的鼠标/接收器，直到升级成功。");
}

class EnglishWindowUnderWine : public WindowUnderWine, public ::testing::WithParamInterface<int> {
 protected:
  fs::path Out(const std::string& name) const {
    return fs::path(ORVIK_WINE_OUTPUT_DIR) / ("english-" + std::to_string(GetParam())) / name;
  }

  bool DriveInEnglish(const fs::path& program, const std::string& name, const std::string& script) {
    return Drive(program, Out(name), script, "C.UTF-8", GetParam());
  }
};

TEST_P(EnglishWindowUnderWine, ShowsEveryTextWholeAndRefusesInEnglish) {
  std::string script = "window Talvex-Varno\nreport report.txt\nexpect-controls-fit\n";
  script += "expect-fits " + std::to_string(IDC_STATUS) + " ";
  for (const std::string& status : StatusTexts()) script += status + "\t";
  script.back() = '\n';
  script += "screenshot english-window\n";
  script += "click " + std::to_string(IDC_MOUSE_UPGRADE) + "\nexpect-box 30 " +
            English(TextId::noMouse) + "\nexpect-caption ORVIK-OTA-TOOLS\ndismiss-box\n";
  script += "click 2\nwait-gone 30\n";
  ASSERT_TRUE(DriveInEnglish(kBin / "ORVIK-OTA-TOOLS.exe", "window", script)) << log_;

  const auto lines = ReportLines(Out("window") / "report.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].back(), English(TextId::mainCaption));
  const struct {
    int id;
    TextId text;
  } labels[] = {
      {IDC_MOUSE_UPGRADE, TextId::mouseUpgradeButton},
      {IDC_RECEIVER_1K_UPGRADE, TextId::receiver1KUpgradeButton},
      {IDC_RECEIVER_8K_UPGRADE, TextId::receiver8KUpgradeButton},
      {IDC_CHECK, TextId::checkButton},
      {2, TextId::cancelButton},
      {IDC_NOTICE, TextId::notice},
  };
  for (const auto& label : labels) {
    EXPECT_EQ(ReportedText(lines, label.id), English(label.text)) << label.id;
  }
  EXPECT_EQ(FileText(Out("window") / "exit-status"), "0\n");
  EXPECT_TRUE(fs::exists(Out("window") / "english-window-window.png"));
}

// The demo's simulated mouse, updated from the English window to its English success.
TEST_P(EnglishWindowUnderWine, UpdatesTheMouseToItsEnglishSuccess) {
  if (GetParam() != 96) GTEST_SKIP() << "the upgrade's texts are measured at 96 dpi";
  if (!fs::exists(kBin / "ORVIK-OTA-TOOLS-demo.exe")) GTEST_SKIP() << "no demo build";
  const std::string script =
      "window Talvex-Varno\nclick " + std::to_string(IDC_MOUSE_UPGRADE) + "\nwait-text " +
      std::to_string(IDC_STATUS) + " 30 " + MouseStarting("T81-3395") + "\nwait-text " +
      std::to_string(IDC_STATUS) + " 300 " + English(TextId::upgradeSucceeded) +
      "\nexpect-controls-fit\nscreenshot english-success\nclick 2\n"
      "wait-gone 30\n";
  ASSERT_TRUE(DriveInEnglish(kBin / "ORVIK-OTA-TOOLS-demo.exe", "demo", script)) << log_;
  EXPECT_EQ(FileText(Out("demo") / "exit-status"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Scalings, EnglishWindowUnderWine, ::testing::Values(96, 144),
                         [](const auto& param) { return "Dpi" + std::to_string(param.param); });

}  // namespace
