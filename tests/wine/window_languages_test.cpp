// The real window under Wine in each language and at each scaling a user's screen has:
// the templates and texts the program chooses for the session's language (Taiwan's
// Chinese included, which the resource loader's own fallback would not give), every text
// whole in its control as the program's own fonts draw it, the fonts grown with the scale,
// the keyboard's focus, a refusal box in the language, and the demo's mouse upgrade. The
// probe's scripts are written here from the text table, so the window is held to the
// translation files themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "res/resource.h"
#include "texts/texts.h"

namespace {

namespace fs = std::filesystem;
using texts::TextId;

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
             const std::string& locale, int dpi, const fs::path& probe = {}) {
    fs::create_directories(out.parent_path());
    const fs::path scriptFile = out.string() + ".probe";
    std::ofstream(scriptFile, std::ios::binary) << script;
    const std::string command = "ORVIK_WINE_LANG=" + locale +
                                " ORVIK_WINE_DPI=" + std::to_string(dpi) +
                                " bash '" ORVIK_WINE_PROBE_RUNNER "' '" + program.string() + "' '" +
                                out.string() + "' '" + (probe.empty() ? kProbe : probe).string() +
                                "' '" + scriptFile.string() + "' >'" + out.string() + ".log' 2>&1";
    const int ran = std::system(command.c_str());
    log_ = FileText(out.string() + ".log");
    return ran == 0 && log_.find("all steps held") != std::string::npos;
  }

  const fs::path kBin = fs::path(ORVIK_SOURCE_DIR) / "build/windows/bin";
  const fs::path kProbe = kBin / "orvik-window-probe.exe";
  std::string log_;
};

// A user's session: its language, as Wine takes it from the locale, and its scaling.
struct Session {
  const char* locale;
  int dpi;
};

// The texts of the session's language: Chinese for every Chinese region, English otherwise.
std::size_t LanguageOf(const Session& session) {
  return std::string(session.locale).starts_with("zh") ? texts::ChineseLanguage() : texts::kEnglish;
}

std::string SessionName(const Session& session) {
  const std::string locale = session.locale;
  return (locale.starts_with("zh") ? locale.substr(0, 5) : std::string("en")) + "-" +
         std::to_string(session.dpi);
}

void PrintTo(const Session& session, std::ostream* out) {
  *out << SessionName(session);
}

// A test's name holds letters and digits only.
std::string TestName(const Session& session) {
  std::string name = SessionName(session);
  std::erase_if(name, [](char c) { return c == '-' || c == '_'; });
  return name;
}

// What the system makes of a pixel height at 100 %, and of the templates' 9 points.
int Scaled(int height, int dpi) {
  return (height * dpi + 48) / 96;
}
int DialogFontHeight(int dpi) {
  return -((9 * dpi + 36) / 72);
}

// The fonts the report read inside the program, by control id: height and face.
std::map<int, std::pair<int, std::string>> ReportedFonts(const fs::path& report) {
  std::map<int, std::pair<int, std::string>> fonts;
  for (const auto& line : ReportLines(report)) {
    if (line.size() > 7 && line[0] == "control" && line[5] != "-") {
      fonts[std::stoi(line[1])] = {std::stoi(line[5]), line[6]};
    }
  }
  return fonts;
}

std::string Utf8Text(std::size_t language, TextId id) {
  return texts::Utf8(texts::TextIn(language, id));
}

std::string MouseStartingIn(std::size_t language, const std::string& model) {
  std::string text = Utf8Text(language, TextId::mouseUpgradeStarting);
  return text.replace(text.find("{model}"), 7, model);
}

// The steps that find the window as it starts with every text whole (its controls' texts,
// the caption, each status text in the status box), its fonts reported, the focus on
// Cancel and Tab reaching every control that acts.
std::string WholeWindowSteps(std::size_t language) {
  std::string steps = "window Talvex-Varno\nreport report.txt fonts\nexpect-controls-fit\n";
  steps += "expect-fits " + std::to_string(IDC_STATUS) + " ";
  std::vector<std::string> statuses{MouseStartingIn(language, "T81-3395"),
                                    MouseStartingIn(language, "T82-3950")};
  for (const TextId id :
       {TextId::receiver1KUpgradeStarting, TextId::receiver8KUpgradeStarting,
        TextId::upgradeSucceeded, TextId::upgradeFailed, TextId::mouseUpgradeFailed,
        TextId::receiver1KUpgradeFailed, TextId::receiver8KUpgradeFailed, TextId::verifyFailed}) {
    statuses.push_back(Utf8Text(language, id));
  }
  for (const std::string& status : statuses) steps += status + "\t";
  steps.back() = '\n';
  return steps + "expect-focus 2\nexpect-tab-order 2 1000 1002 1004 1007 1008 1009\n";
}

class WindowInASession : public WindowUnderWine, public ::testing::WithParamInterface<Session> {
 protected:
  fs::path Out(const std::string& name) const {
    return fs::path(ORVIK_WINE_OUTPUT_DIR) / SessionName(GetParam()) / name;
  }
  std::string Text(TextId id) const { return Utf8Text(LanguageOf(GetParam()), id); }
  std::string MouseStarting(const std::string& model) const {
    return MouseStartingIn(LanguageOf(GetParam()), model);
  }
  bool DriveSession(const fs::path& program, const std::string& name, const std::string& script) {
    return Drive(program, Out(name), script, GetParam().locale, GetParam().dpi);
  }
};

// The window in the session's language at its scaling: every text whole in its control
// (labels, the notice, each status text, the caption), the program's two fonts grown with
// the scale and made again when the window changes monitors, the focus on Cancel with Tab
// reaching every control that acts, and a refusal in the language.
TEST_P(WindowInASession, ShowsEveryTextWholeAtItsScaleAndTakesTheKeyboard) {
  const int dpi = GetParam().dpi;
  const int otherDpi = dpi == 96 ? 144 : 96;
  std::string script = WholeWindowSteps(LanguageOf(GetParam())) + "screenshot window\n";
  script += "scale " + std::to_string(otherDpi) + "\nreport moved.txt fonts\n";
  script += "scale " + std::to_string(dpi) + "\nreport back.txt fonts\n";
  script += "click " + std::to_string(IDC_MOUSE_UPGRADE) + "\nexpect-box 30 " +
            Text(TextId::noMouse) + "\nexpect-caption ORVIK-OTA-TOOLS\ndismiss-box\n";
  script += "expect-focus " + std::to_string(IDC_MOUSE_UPGRADE) + "\nclick 2\nwait-gone 30\n";
  ASSERT_TRUE(DriveSession(kBin / "ORVIK-OTA-TOOLS.exe", "window", script)) << log_;

  const auto lines = ReportLines(Out("window") / "report.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].back(), Text(TextId::mainCaption));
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
    EXPECT_EQ(ReportedText(lines, label.id), Text(label.text)) << label.id;
  }
  const auto fonts = ReportedFonts(Out("window") / "report.txt");
  const auto font = [&fonts](int id) {
    const auto found = fonts.find(id);
    return found != fonts.end() ? found->second : std::pair<int, std::string>{};
  };
  EXPECT_EQ(font(IDC_STATUS), std::make_pair(Scaled(60, dpi), std::string("Arial")));
  EXPECT_EQ(font(IDC_NOTICE), std::make_pair(Scaled(30, dpi), std::string("Arial")));
  EXPECT_EQ(font(IDC_MOUSE_UPGRADE).first, DialogFontHeight(dpi));
  const auto moved = ReportedFonts(Out("window") / "moved.txt");
  EXPECT_EQ(moved.at(IDC_STATUS).first, Scaled(60, otherDpi));
  EXPECT_EQ(moved.at(IDC_NOTICE).first, Scaled(30, otherDpi));
  const auto back = ReportedFonts(Out("window") / "back.txt");
  EXPECT_EQ(back.at(IDC_STATUS), font(IDC_STATUS));
  EXPECT_EQ(back.at(IDC_NOTICE), font(IDC_NOTICE));
  EXPECT_EQ(FileText(Out("window") / "exit-status"), "0\n");
  EXPECT_TRUE(fs::exists(Out("window") / "window-window.png"));
}

// Every language at each scaling a laptop or a second monitor brings.
INSTANTIATE_TEST_SUITE_P(LanguagesAndScalings, WindowInASession,
                         ::testing::Values(Session{"C.UTF-8", 96}, Session{"C.UTF-8", 120},
                                           Session{"C.UTF-8", 144}, Session{"C.UTF-8", 192},
                                           Session{"zh_CN.UTF-8", 96}, Session{"zh_CN.UTF-8", 120},
                                           Session{"zh_CN.UTF-8", 144}, Session{"zh_CN.UTF-8", 192},
                                           Session{"zh_TW.UTF-8", 96}, Session{"zh_TW.UTF-8", 120},
                                           Session{"zh_TW.UTF-8", 144},
                                           Session{"zh_TW.UTF-8", 192}),
                         [](const auto& param) { return TestName(param.param); });

// The demo's simulated mouse, updated to its success text: the keyboard's focus leaves
// the clicked button while it is disabled and comes back to it, and the success text fits.
// An upgrade under Wine takes its real time: each language and each scaling once.
class UpgradeInASession : public WindowInASession {};

TEST_P(UpgradeInASession, UpdatesTheMouseWithTheFocusKeptOnAControlThatActs) {
  if (!fs::exists(kBin / "ORVIK-OTA-TOOLS-demo.exe")) GTEST_SKIP() << "no demo build";
  const std::string status = std::to_string(IDC_STATUS);
  const std::string script =
      "window Talvex-Varno\nclick " + std::to_string(IDC_MOUSE_UPGRADE) + "\nwait-text " + status +
      " 30 " + MouseStarting("T81-3395") + "\nexpect-focus 2\nwait-text " + status + " 300 " +
      Text(TextId::upgradeSucceeded) + "\nexpect-focus " + std::to_string(IDC_MOUSE_UPGRADE) +
      "\nexpect-controls-fit\nscreenshot success\nclick 2\n"
      "wait-gone 30\n";
  ASSERT_TRUE(DriveSession(kBin / "ORVIK-OTA-TOOLS-demo.exe", "demo", script)) << log_;
  EXPECT_EQ(FileText(Out("demo") / "exit-status"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndScalings, UpgradeInASession,
                         ::testing::Values(Session{"C.UTF-8", 96}, Session{"C.UTF-8", 144},
                                           Session{"zh_CN.UTF-8", 120},
                                           Session{"zh_TW.UTF-8", 192}),
                         [](const auto& param) { return TestName(param.param); });

// The 32-bit program at 100 %, measured by the probe of its own bitness, as the hook it
// loads into the program must have the program's.
TEST_F(WindowUnderWine, The32BitProgramShowsEveryTextWholeAndTakesTheKeyboard) {
  const fs::path bin = fs::path(ORVIK_SOURCE_DIR) / "build/windows-x86/bin";
  for (const fs::path& program : {bin / "ORVIK-OTA-TOOLS.exe", bin / "orvik-window-probe.exe"}) {
    if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
  }
  const fs::path out = fs::path(ORVIK_WINE_OUTPUT_DIR) / "x86" / "window";
  const std::string script =
      WholeWindowSteps(texts::ChineseLanguage()) + "screenshot window\nclick 2\nwait-gone 120\n";
  ASSERT_TRUE(Drive(bin / "ORVIK-OTA-TOOLS.exe", out, script, "zh_CN.UTF-8", 96,
                    bin / "orvik-window-probe.exe"))
      << log_;
  const auto fonts = ReportedFonts(out / "report.txt");
  EXPECT_EQ(fonts.at(IDC_STATUS), std::make_pair(60, std::string("Arial")));
  EXPECT_EQ(fonts.at(IDC_NOTICE), std::make_pair(30, std::string("Arial")));
  EXPECT_EQ(FileText(out / "exit-status"), "0\n");
}

}  // namespace
