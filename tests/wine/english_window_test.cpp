// The real window in English under Wine, at 96 and 144 dots per inch: the templates the
// program chooses for an English user, every label and every status text whole in its
// control as the program's own fonts draw it, a refusal box in English, and (at 96) the
// demo's mouse upgrade to its English success text. The probe's scripts are written here
// from the text table, so the window is held to the translation files themselves.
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

// Gives the English table text for id as UTF-8, the encoding in which the probe script and its
// report carry text.
std::string English(TextId id) {
  return texts::Utf8(texts::TextIn(texts::kEnglish, id));
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, so a missing
// log or exit-status shows up as a failed comparison rather than an exception.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits one report line at its tabs, keeping the fields in order.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// Puts the model in place of the first "{model}"; 7 is the length of that placeholder. A text
// without it makes find return npos, and replace then throws std::out_of_range.
std::string MouseStarting(const std::string& model) {
  std::string text = English(TextId::mouseUpgradeStarting);
  return text.replace(text.find("{model}"), 7, model);
}

// Every text the status box shows.
std::vector<std::string> StatusTexts() {
  // Every text the status box can show: the starting text for each of the two mouse models, then
  // the fixed texts. The expect-fits step measures each one in the status control's font.
  std::vector<std::string> statuses{MouseStarting("T81-3395"), MouseStarting("T82-3950")};
  for (const TextId id :
       {TextId::receiver1KUpgradeStarting, TextId::receiver8KUpgradeStarting,
        TextId::upgradeSucceeded, TextId::upgradeFailed, TextId::mouseUpgradeFailed,
        TextId::receiver1KUpgradeFailed, TextId::receiver8KUpgradeFailed, TextId::verifyFailed}) {
    statuses.push_back(English(id));
  }
  return statuses;
}

class EnglishWindowUnderWine : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // Both the program and the probe must be built, or the test is skipped rather than failed.
    for (const fs::path& program : {kBin / "ORVIK-OTA-TOOLS.exe", kProbe}) {
      if (!fs::exists(program))
        GTEST_SKIP() << program << " is not built; the windows preset builds it";
    }
    // Each scaling writes into its own directory, such as english-96 or english-144, so the two
    // runs do not overwrite each other's output.
    out_ = fs::path(ORVIK_WINE_OUTPUT_DIR) / ("english-" + std::to_string(GetParam()));
    fs::create_directories(out_);
  }

  // Runs the program in an English session at this test's scaling; true when every step held.
  bool Drive(const fs::path& program, const std::string& name, const std::string& script) {
    const fs::path scriptFile = out_ / (name + ".probe");
    std::ofstream(scriptFile, std::ios::binary) << script;
    const fs::path runOut = out_ / name;
    // The runner gets the program, this run's output directory, the probe and the script, in an
    // English C.UTF-8 session at the parameter's DPI. Everything it prints goes into name.log.
    const std::string command =
        "ORVIK_WINE_LANG=C.UTF-8 ORVIK_WINE_DPI=" + std::to_string(GetParam()) +
        " bash '" ORVIK_WINE_PROBE_RUNNER "' '" + program.string() + "' '" + runOut.string() +
        "' '" + kProbe.string() + "' '" + scriptFile.string() + "' >'" +
        (runOut.string() + ".log") + "' 2>&1";
    const int ran = std::system(command.c_str());
    log_ = FileText(runOut.string() + ".log");
    // The run holds only if the runner exits with 0 and the probe logged its closing "all steps
    // held".
    return ran == 0 && log_.find("all steps held") != std::string::npos;
  }

  const fs::path kBin = fs::path(ORVIK_SOURCE_DIR) / "build/windows/bin";
  const fs::path kProbe = kBin / "orvik-window-probe.exe";
  fs::path out_;
  std::string log_;
};

TEST_P(EnglishWindowUnderWine, ShowsEveryTextWholeAndRefusesInEnglish) {
  // The steps are: find the window by its caption prefix, write report.txt, then check that every
  // control's current text and the caption fit.
  std::string script = "window Talvex-Varno\nreport report.txt\nexpect-controls-fit\n";
  script += "expect-fits " + std::to_string(IDC_STATUS) + " ";
  for (const std::string& status : StatusTexts()) script += status + "\t";
  // Turns the tab after the last status into the newline that ends the expect-fits step.
  script.back() = '\n';
  script += "screenshot english-window\n";
  // With no mouse attached, the upgrade must be refused within 30 seconds by a box showing the
  // noMouse text and captioned ORVIK-OTA-TOOLS. The box is then dismissed.
  script += "click " + std::to_string(IDC_MOUSE_UPGRADE) + "\nexpect-box 30 " +
            English(TextId::noMouse) + "\nexpect-caption ORVIK-OTA-TOOLS\ndismiss-box\n";
  // Control 2 takes the cancel label in the table below; clicking it must close the window within
  // 30 seconds.
  script += "click 2\nwait-gone 30\n";
  ASSERT_TRUE(Drive(kBin / "ORVIK-OTA-TOOLS.exe", "window", script)) << log_;

  // The probe writes its report into the run's own directory. The first line describes the window,
  // with its caption last. Each control line has the id in field 1 and the control's text last.
  std::ifstream report(out_ / "window" / "report.txt");
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(report, line);) lines.push_back(Fields(line));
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
    bool found = false;
    for (const auto& line : lines) {
      // The size check skips short lines. Every line carrying the id is compared, not only the
      // first one.
      if (line.size() > 2 && line[1] == std::to_string(label.id)) {
        EXPECT_EQ(line.back(), English(label.text)) << label.id;
        found = true;
      }
    }
    EXPECT_TRUE(found) << label.id;
  }
  // Holds the exit status that the runner recorded after Cancel ended the program.
  EXPECT_EQ(FileText(out_ / "window" / "exit-status"), "0\n");
  // The screenshot step named english-window also yields a picture of the main window alone under
  // this name.
  EXPECT_TRUE(fs::exists(out_ / "window" / "english-window-window.png"));
}

// The demo's simulated mouse, updated from the English window to its English success.
TEST_P(EnglishWindowUnderWine, UpdatesTheMouseToItsEnglishSuccess) {
  if (GetParam() != 96) GTEST_SKIP() << "the upgrade's texts are measured at 96 dpi";
  if (!fs::exists(kBin / "ORVIK-OTA-TOOLS-demo.exe")) GTEST_SKIP() << "no demo build";
  const std::string starting = MouseStarting("T81-3395");
  // The status must show the starting text within 30 seconds, then the success text within 300
  // seconds. After that the controls are checked to fit again, and Cancel must close the window.
  const std::string script = "window Talvex-Varno\nclick " + std::to_string(IDC_MOUSE_UPGRADE) +
                             "\nwait-text " + std::to_string(IDC_STATUS) + " 30 " + starting +
                             "\nwait-text " + std::to_string(IDC_STATUS) + " 300 " +
                             English(TextId::upgradeSucceeded) +
                             "\nexpect-controls-fit\nscreenshot english-success\nclick 2\n"
                             "wait-gone 30\n";
  ASSERT_TRUE(Drive(kBin / "ORVIK-OTA-TOOLS-demo.exe", "demo", script)) << log_;
  EXPECT_EQ(FileText(out_ / "demo" / "exit-status"), "0\n");
}

// Names each instance after its scaling, for example Dpi96 or Dpi144.
INSTANTIATE_TEST_SUITE_P(Scalings, EnglishWindowUnderWine, ::testing::Values(96, 144),
                         [](const auto& param) { return "Dpi" + std::to_string(param.param); });

}  // namespace
