// orvik-window-probe: drives a running program's main window from outside its process, as
// the Wine tests see it, one script of steps per run (a Wine process start is slow).
//   orvik-window-probe SCRIPT OUTDIR
// SCRIPT is UTF-8, one step per line; blank lines and lines starting with '#' are skipped.
// A TEXT argument is the rest of the line, blanks included. Waits are bounded by SECONDS.
//   window PREFIX             waits for a visible top-level dialog whose caption starts
//                             with PREFIX (ASCII), up to 10 minutes; the later steps
//                             act on it
//   report FILE [fonts]       writes one line for the window and one per control,
//                             tab-separated, into OUTDIR/FILE; with "fonts", each control's
//                             font as read inside the program by orvik-probe-hook.dll
//                             when the program has the probe's bitness ("-" otherwise)
//   click ID                  clicks the control (BM_CLICK, posted like a real click)
//   command ID                the button's click as its window hears it (WM_COMMAND,
//                             BN_CLICKED), without the mouse that would activate the window
//   deactivate                a window of the probe takes the foreground from the main
//                             window, as when the user switches to another program
//   expect-window-enabled 0|1 whether the main window takes input
//   expect-box-owner main|none  the owner of the box that expect-box found
//   expect-text ID TEXT       the control's text is TEXT
//   expect-fits ID TEXT       TEXT, shown in the control, is not cut: measured in its font
//                             inside the program by the hook (the probe's bitness only);
//                             texts separated by tabs are measured each
//   expect-controls-fit       the same for the text each control shows now, and the
//                             caption in the title bar's font between the window's icon
//                             and its close box
//   expect-focus ID           the control with the keyboard focus (0: none of the window)
//   expect-tab-order ID...    Tab, pressed from the control with the focus, visits these
//                             controls in this order and comes back to the first
//   scale DPI                 the window hears that it moved to a monitor of that scale
//                             (WM_DPICHANGED, sent inside the program by the hook)
//   wait-text ID SECONDS TEXT waits until the control's text is TEXT
//   expect-enabled ID 0|1     whether the control takes input
//   wait-enabled ID SECONDS 0|1
//                             waits until it does or does not
//   expect-progress ID full|empty
//                             a bar with a range whose position is at its top, or at 0
//   remember ID / expect-unchanged ID
//                             text, enabled state, position and range as remembered
//   expect-box SECONDS TEXT   waits for a message box of the program and checks its text
//   lone-box SECONDS TEXT     waits for a message box without an owner that says TEXT, of
//                             a program that has no main window (a second copy refused),
//                             and dismisses it; needs no main window
//   session-end SECONDS 0|1   waits until orvik-ota's hidden session window answers the
//                             session's end query (WM_QUERYENDSESSION) so: 0 refuses the
//                             logoff, 1 lets it go; needs no main window
//   expect-caption TEXT       the caption of the box that expect-box found is TEXT
//   dismiss-box               clicks the box's OK button and waits until it is gone
//   expect-no-box SECONDS     no message box of the program shows during that time
//   screenshot NAME           asks the runner for OUTDIR/NAME.png (the display, and
//                             OUTDIR/NAME-window.png of the main window) and waits for it
//   pause SECONDS             waits
//   close                     closes the main window as its close box does
//   start-again SECONDS       starts the main window's program once more and waits until
//                             that copy ends by itself, with status 0
//   mark-windows              remembers the visible top-level windows
//   wait-gone SECONDS         waits until the main window is gone
//   expect-no-new-windows SECONDS
//                             no visible top-level window appears that was not marked
//                             (a crash dialog, a message box) during that time
// Each step is logged to standard output; the first failing step ends the run with
// status 1, a script error with status 2.
#include <windows.h>
// Needs the types of windows.h.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "probe_text.h"

namespace {

using probe::Utf8;
using probe::Wide;

constexpr DWORD kPollMs = 50;
constexpr DWORD kWindowWaitMs = 60000;
// A 32-bit program starts slowly where it runs emulated.
constexpr DWORD kProgramStartWaitMs = 600000;
constexpr DWORD kScreenshotWaitMs = 30000;
// The static control that carries a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// Asked of the window itself: for a window of another process GetWindowTextW gives only
// the caption the system keeps, which an edit control's text is not.
std::wstring TextOf(HWND window) {
  const auto length = static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(length + 1, L'\0');
  const auto copied =
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

BOOL CALLBACK CollectVisible(HWND window, LPARAM out) {
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
  return TRUE;
}

std::vector<HWND> VisibleTopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

BOOL CALLBACK CollectControl(HWND child, LPARAM out) {
  // Only the dialog's own controls, not the children they may have.
  if (GetParent(child) == GetAncestor(child, GA_ROOT)) {
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
  }
  return TRUE;
}

// Polls until found() is true or the time is up; returns whether it came true.
template <typename Found>
bool WaitFor(DWORD limitMs, Found found) {
  for (DWORD waited = 0;; waited += kPollMs) {
    if (found()) return true;
    if (waited >= limitMs) return false;
    Sleep(kPollMs);
  }
}

DWORD Milliseconds(const std::wstring& seconds) {
  return static_cast<DWORD>(std::wcstod(seconds.c_str(), nullptr) * 1000);
}

std::wstring Hex(LONG_PTR value) {
  wchar_t text[16];
  swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(value & 0xFFFFFFFF));
  return text;
}

std::wstring ProbeDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory = path;
  return directory.substr(0, directory.find_last_of(L"\\/") + 1);
}

std::wstring TemporaryPath(const wchar_t* name) {
  wchar_t directory[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, directory);
  return std::wstring(directory) + name;
}

// Asks the hook, in the dialog's own process, by posting it the registered message, and
// returns the lines of the file it answers in; none when that failed. The hook has the
// probe's bitness, so it reaches only programs of the same architecture.
std::vector<std::string> AskHook(HWND dialog, const wchar_t* message, const wchar_t* answer) {
  std::vector<std::string> lines;
  HMODULE hook = LoadLibraryW((ProbeDirectory() + L"orvik-probe-hook.dll").c_str());
  // A 32-bit DLL exports the callback under its decorated name.
  FARPROC found = hook ? GetProcAddress(hook, "OrvikProbeHook") : nullptr;
  if (hook != nullptr && found == nullptr) found = GetProcAddress(hook, "OrvikProbeHook@12");
  const auto procedure = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(found));
  if (procedure == nullptr) return lines;
  const std::wstring path = TemporaryPath(answer);
  DeleteFileW(path.c_str());
  const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
  HHOOK installed = SetWindowsHookExW(WH_GETMESSAGE, procedure, hook, thread);
  if (installed == nullptr) return lines;
  PostMessageW(dialog, RegisterWindowMessageW(message), 0, 0);
  FILE* file = nullptr;
  WaitFor(kWindowWaitMs, [&] { return (file = _wfopen(path.c_str(), L"rb")) != nullptr; });
  UnhookWindowsHookEx(installed);
  if (file == nullptr) return lines;
  char line[4096];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(text);
  }
  std::fclose(file);
  return lines;
}

// "id<TAB>height<TAB>face<TAB>weight" per control with a font.
std::map<int, std::string> ControlFonts(HWND dialog) {
  std::map<int, std::string> fonts;
  for (const std::string& text : AskHook(dialog, L"OrvikProbeFonts", L"orvik-probe-fonts.txt")) {
    const auto tab = text.find('\t');
    if (tab != std::string::npos)
      fonts[std::atoi(text.substr(0, tab).c_str())] = text.substr(tab + 1);
  }
  return fonts;
}

// What a step reads of one control.
struct ControlState {
  std::wstring text;
  bool enabled = false;
  LRESULT position = 0;
  LRESULT low = 0;
  LRESULT high = 0;
  friend bool operator==(const ControlState&, const ControlState&) = default;
};

class Session {
 public:
  explicit Session(std::wstring outDir) : outDir_(std::move(outDir)) {}

  // Runs one step; false with the reason in failure_ when it did not hold.
  bool Step(const std::wstring& command, std::wistringstream& args) {
    std::wstring first;
    args >> first;
    const std::wstring rest = Rest(args);
    if (command == L"window") return FindWindowByPrefix(first);
    if (command == L"mark-windows") return MarkWindows();
    if (command == L"screenshot") return Screenshot(first);
    if (command == L"expect-no-new-windows") return NoNewWindows(Milliseconds(first));
    if (command == L"pause") {
      Sleep(Milliseconds(first));
      return true;
    }
    if (command == L"lone-box") return LoneBox(Milliseconds(first), rest);
    if (command == L"session-end") return SessionEnd(Milliseconds(first), rest == L"1");
    if (main_ == nullptr) return Fail(L"no window found yet");
    if (command == L"report") return Report(first, rest == L"fonts");
    if (command == L"expect-controls-fit") return ExpectControlsFit();
    if (command == L"expect-focus") return ExpectFocus(std::stoi(first));
    if (command == L"expect-tab-order") return ExpectTabOrder(first + L" " + rest);
    if (command == L"scale") return Scale(first);
    if (command == L"close") return Close();
    if (command == L"start-again") return StartAgain(Milliseconds(first));
    if (command == L"wait-gone") return WaitGone(Milliseconds(first));
    if (command == L"expect-box") return ExpectBox(Milliseconds(first), rest);
    if (command == L"expect-caption") {
      return ExpectCaption(rest.empty() ? first : first + L" " + rest);
    }
    if (command == L"dismiss-box") return DismissBox();
    if (command == L"answer-box") return AnswerBox(first);
    if (command == L"deactivate") return Deactivate();
    if (command == L"expect-window-enabled") return ExpectWindowEnabled(first == L"1");
    if (command == L"expect-box-owner") return ExpectBoxOwner(first);
    if (command == L"expect-no-box") return NoBox(Milliseconds(first));
    HWND control = GetDlgItem(main_, std::wcstol(first.c_str(), nullptr, 10));
    if (control == nullptr) return Fail(L"no control " + first);
    if (command == L"click") return PostMessageW(control, BM_CLICK, 0, 0) || Fail(L"post failed");
    if (command == L"command") {
      const auto id = static_cast<WORD>(GetDlgCtrlID(control));
      return PostMessageW(main_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(control)) ||
             Fail(L"post failed");
    }
    if (command == L"expect-text") return ExpectText(control, 0, rest);
    if (command == L"expect-fits") {
      std::vector<std::pair<int, std::wstring>> texts;
      std::wistringstream each(rest);
      for (std::wstring text; std::getline(each, text, L'\t');) {
        texts.emplace_back(GetDlgCtrlID(control), text);
      }
      return ExpectFits(texts);
    }
    if (command == L"wait-text") return WaitText(control, rest);
    if (command == L"expect-enabled") return ExpectEnabled(control, rest == L"1");
    if (command == L"wait-enabled") return WaitEnabled(control, rest);
    if (command == L"expect-progress") return ExpectProgress(control, rest);
    if (command == L"remember") {
      remembered_[first] = StateOf(control);
      return true;
    }
    if (command == L"expect-unchanged") return ExpectUnchanged(first, control);
    return Fail(L"unknown step");
  }

  const std::wstring& Failure() const { return failure_; }
  const std::wstring& Note() const { return note_; }
  void ClearNote() { note_.clear(); }

 private:
  static std::wstring Rest(std::wistringstream& args) {
    std::wstring rest;
    std::getline(args, rest);
    if (!rest.empty() && rest.front() == L' ') rest.erase(0, 1);
    return rest;
  }

  bool Fail(const std::wstring& why) {
    failure_ = why;
    return false;
  }

  bool FindWindowByPrefix(const std::wstring& prefix) {
    const bool found = WaitFor(kProgramStartWaitMs, [&] {
      for (HWND window : VisibleTopLevelWindows()) {
        if (ClassOf(window) == L"#32770" && TextOf(window).rfind(prefix, 0) == 0) {
          main_ = window;
          GetWindowThreadProcessId(window, &process_);
          return true;
        }
      }
      return false;
    });
    return found || Fail(L"the window did not appear");
  }

  bool StartAgain(DWORD limitMs) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD size = MAX_PATH;
    const HANDLE running = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_);
    const BOOL named =
        running != nullptr && QueryFullProcessImageNameW(running, 0, path.data(), &size);
    if (running != nullptr) CloseHandle(running);
    if (!named) return Fail(L"the program's file could not be found");
    path.resize(size);
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION second{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &second)) {
      return Fail(L"the second copy did not start");
    }
    CloseHandle(second.hThread);
    const DWORD waited = WaitForSingleObject(second.hProcess, limitMs);
    DWORD status = 0;
    GetExitCodeProcess(second.hProcess, &status);
    if (waited != WAIT_OBJECT_0) TerminateProcess(second.hProcess, 1);
    CloseHandle(second.hProcess);
    if (waited != WAIT_OBJECT_0) return Fail(L"the second copy still ran after the wait");
    note_ = L"the second copy ended with status " + std::to_wstring(status);
    return status == 0 || Fail(note_);
  }

  bool MarkWindows() {
    const auto windows = VisibleTopLevelWindows();
    marked_ = std::set<HWND>(windows.begin(), windows.end());
    return true;
  }

  bool NoNewWindows(DWORD limitMs) {
    std::wstring seen;
    WaitFor(limitMs, [&] {
      for (HWND window : VisibleTopLevelWindows()) {
        if (marked_.count(window) == 0) {
          seen = ClassOf(window) + L" \"" + TextOf(window) + L"\"";
          return true;
        }
      }
      return false;
    });
    return seen.empty() || Fail(L"a new window showed: " + seen);
  }

  // The request names the picture and the main window's place on the screen, if any,
  // for a picture of the window alone; it is moved into place whole.
  bool Screenshot(const std::wstring& name) {
    const std::wstring request = outDir_ + L"\\screenshot.request";
    const std::wstring partial = request + L".part";
    RECT rect{};
    if (main_ == nullptr || !GetWindowRect(main_, &rect)) rect = {};
    {
      std::ofstream out(partial.c_str(), std::ios::binary);
      out << Utf8(name) << ' ' << rect.left << ' ' << rect.top << ' ' << rect.right - rect.left
          << ' ' << rect.bottom - rect.top << '\n';
    }
    if (!MoveFileExW(partial.c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return Fail(L"cannot write the screenshot request");
    }
    const bool taken = WaitFor(kScreenshotWaitMs, [&] {
      return GetFileAttributesW(request.c_str()) == INVALID_FILE_ATTRIBUTES;
    });
    return taken || Fail(L"the runner took no screenshot");
  }

  bool Report(const std::wstring& file, bool withFonts) {
    std::vector<HWND> children;
    EnumChildWindows(main_, CollectControl, reinterpret_cast<LPARAM>(&children));
    const auto fonts =
        withFonts && SameArchitecture() ? ControlFonts(main_) : std::map<int, std::string>{};
    std::string report =
        Utf8(L"window\t" + ClassOf(main_) + L"\t" + Hex(GetWindowLongPtrW(main_, GWL_STYLE)) +
             L"\t" + Hex(GetWindowLongPtrW(main_, GWL_EXSTYLE)) + L"\t" + TextOf(main_)) +
        "\n";
    for (HWND child : children) {
      const int id = GetDlgCtrlID(child);
      const auto font = fonts.find(id);
      report += Utf8(L"control\t" + std::to_wstring(id) + L"\t" + ClassOf(child) + L"\t" +
                     Hex(GetWindowLongPtrW(child, GWL_STYLE)) + L"\t" +
                     Hex(GetWindowLongPtrW(child, GWL_EXSTYLE)) + L"\t");
      report += (font != fonts.end() ? font->second : std::string("-\t-\t-")) + "\t" +
                Utf8(TextOf(child)) + "\n";
    }
    std::ofstream out((outDir_ + L"\\" + file).c_str(), std::ios::binary);
    out << report;
    out.close();
    return !out.fail() || Fail(L"cannot write the report");
  }

  // Each text measured by the hook in its control's font against the room the control
  // gives it: a button's face, an edit control's formatting rectangle (its lines, for a
  // multiline one).
  bool ExpectFits(const std::vector<std::pair<int, std::wstring>>& texts) {
    if (!SameArchitecture()) return Fail(L"the hook cannot measure a program of another bitness");
    const std::wstring request = TemporaryPath(L"orvik-probe-measure-in.txt");
    {
      std::ofstream out(request.c_str(), std::ios::binary);
      for (const auto& [id, text] : texts) out << id << '\t' << Utf8(text) << '\n';
      if (!out) return Fail(L"cannot write the measure request");
    }
    const auto lines = AskHook(main_, L"OrvikProbeMeasure", L"orvik-probe-measure.txt");
    if (lines.size() != texts.size()) return Fail(L"the hook measured nothing");
    std::wstring cut;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      note_ += Wide(lines[i]) + L"\n";
      // id, fits, needed width and height, available width and height
      const auto tab = lines[i].find('\t');
      if (tab == std::string::npos || lines[i].compare(tab, 3, "\t1\t") != 0) {
        cut += L" \"" + texts[i].second + L"\" (" + Wide(lines[i]) + L")";
      }
    }
    return cut.empty() || Fail(L"cut:" + cut);
  }

  // The window with the keyboard focus of the program's thread (null when none has it);
  // nullopt when the thread cannot be asked.
  std::optional<HWND> FocusWindow() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(main_, nullptr), &info)) return std::nullopt;
    return info.hwndFocus;
  }

  // The control of the main window that has that focus: 0 when none of them has it, -1
  // when the thread cannot be asked.
  int FocusedId() const {
    const std::optional<HWND> focus = FocusWindow();
    if (!focus) return -1;
    return *focus != nullptr && IsChild(main_, *focus) ? GetDlgCtrlID(*focus) : 0;
  }

  bool ExpectFocus(int id) {
    int focused = -1;
    // The program takes a posted click in its own time.
    WaitFor(2000, [&] { return (focused = FocusedId()) == id; });
    note_ = std::to_wstring(focused);
    return focused == id || Fail(L"the focus is on " + note_);
  }

  // Tab as the keyboard sends it, to the control with the focus, through the program's
  // message loop and so its dialog manager.
  bool ExpectTabOrder(const std::wstring& ids) {
    std::wistringstream in(ids);
    std::vector<int> expected;
    for (int id; in >> id;) expected.push_back(id);
    if (expected.empty()) return Fail(L"expect-tab-order needs the ids");
    std::wstring visited = std::to_wstring(FocusedId());
    for (std::size_t i = 1; i <= expected.size(); ++i) {
      const int before = FocusedId();
      const HWND focus = FocusWindow().value_or(nullptr);
      PostMessageW(focus, WM_KEYDOWN, VK_TAB, 0x000F0001);
      PostMessageW(focus, WM_KEYUP, VK_TAB, static_cast<LPARAM>(0xC00F0001));
      WaitFor(2000, [&] { return FocusedId() != before; });
      visited += L" " + std::to_wstring(FocusedId());
    }
    note_ = visited;
    std::wstring want;
    for (const int id : expected) want += (want.empty() ? L"" : L" ") + std::to_wstring(id);
    want += L" " + std::to_wstring(expected.front());
    return visited == want || Fail(L"Tab visits " + visited + L", expected " + want);
  }

  bool Scale(const std::wstring& dpi) {
    const std::wstring request = TemporaryPath(L"orvik-probe-scale-in.txt");
    std::ofstream(request.c_str(), std::ios::binary) << Utf8(dpi) << '\n';
    const auto lines = AskHook(main_, L"OrvikProbeScale", L"orvik-probe-scale.txt");
    note_ = lines.empty() ? L"" : Wide(lines.front());
    return !lines.empty() || Fail(L"the hook sent nothing");
  }

  bool ExpectControlsFit() {
    std::vector<HWND> children;
    EnumChildWindows(main_, CollectControl, reinterpret_cast<LPARAM>(&children));
    std::vector<std::pair<int, std::wstring>> texts;
    // Id 0: the window's caption.
    texts.emplace_back(0, TextOf(main_));
    for (HWND child : children) {
      const std::wstring text = TextOf(child);
      if (!text.empty()) texts.emplace_back(GetDlgCtrlID(child), text);
    }
    return ExpectFits(texts);
  }

  // Whether the hook library, of the probe's own bitness, can be loaded into the program.
  bool SameArchitecture() const {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_);
    if (process == nullptr) return false;
    BOOL emulated = FALSE;
    const BOOL known = IsWow64Process(process, &emulated);
    CloseHandle(process);
    BOOL probeEmulated = FALSE;
    IsWow64Process(GetCurrentProcess(), &probeEmulated);
    return known && emulated == probeEmulated;
  }

  bool Close() { return PostMessageW(main_, WM_SYSCOMMAND, SC_CLOSE, 0) || Fail(L"post failed"); }

  bool WaitGone(DWORD limitMs) {
    return WaitFor(limitMs, [&] { return !IsWindow(main_); }) || Fail(L"the window stayed");
  }

  // A message box of the program: a dialog other than the main window, owned by it or
  // shown by a thread of the program on its own.
  HWND FindBox() const {
    for (HWND window : VisibleTopLevelWindows()) {
      if (window == main_ || ClassOf(window) != L"#32770") continue;
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      if (GetWindow(window, GW_OWNER) == main_ || process == process_) return window;
    }
    return nullptr;
  }

  // Asks as Windows asks before a logoff, without ending anything: the query alone.
  bool SessionEnd(DWORD limitMs, bool letGo) {
    LRESULT answer = -1;
    const bool answered = WaitFor(limitMs, [&] {
      const HWND session = FindWindowW(L"ORVIK-OTA-TOOLS.session", nullptr);
      DWORD_PTR result = 0;
      if (session == nullptr ||
          SendMessageTimeoutW(session, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                              2000, &result) == 0) {
        return false;
      }
      answer = static_cast<LRESULT>(result);
      return (answer != 0) == letGo;
    });
    if (answered) return true;
    return Fail(answer < 0 ? L"no session window answered"
                           : L"the session window answered " + std::to_wstring(answer));
  }

  bool LoneBox(DWORD limitMs, const std::wstring& text) {
    std::wstring seen;
    const bool found = WaitFor(limitMs, [&] {
      for (HWND window : VisibleTopLevelWindows()) {
        if (ClassOf(window) != L"#32770" || GetWindow(window, GW_OWNER) != nullptr) continue;
        HWND label = GetDlgItem(window, kMessageBoxTextId);
        seen = label != nullptr ? TextOf(label) : L"";
        if (seen != text) continue;
        box_ = window;
        return true;
      }
      return false;
    });
    if (!found) {
      return Fail(seen.empty() ? L"no box without an owner showed"
                               : L"the box says \"" + seen + L"\", expected \"" + text + L"\"");
    }
    note_ = L"\"" + text + L"\" captioned \"" + TextOf(box_) + L"\"";
    return DismissBox();
  }

  bool ExpectBox(DWORD limitMs, const std::wstring& text) {
    if (!WaitFor(limitMs, [&] { return (box_ = FindBox()) != nullptr; })) {
      return Fail(L"no message box showed");
    }
    HWND label = GetDlgItem(box_, kMessageBoxTextId);
    const std::wstring shown = label != nullptr ? TextOf(label) : L"";
    note_ = L"\"" + shown + L"\" captioned \"" + TextOf(box_) + L"\"";
    return shown == text || Fail(L"the box says \"" + shown + L"\", expected \"" + text + L"\"");
  }

  bool ExpectCaption(const std::wstring& text) {
    if (box_ == nullptr) return Fail(L"no box to read");
    const std::wstring caption = TextOf(box_);
    return caption == text ||
           Fail(L"the box is captioned \"" + caption + L"\", expected \"" + text + L"\"");
  }

  bool Deactivate() {
    if (foreground_ == nullptr) {
      foreground_ = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"orvik-window-probe",
                                    WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 200, 100, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    if (foreground_ == nullptr) return Fail(L"cannot make a window of the probe");
    SetForegroundWindow(foreground_);
    const bool taken = WaitFor(kWindowWaitMs, [&] {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      return GetForegroundWindow() == foreground_;
    });
    return taken || Fail(L"the probe's window did not take the foreground");
  }

  bool ExpectWindowEnabled(bool enabled) {
    const bool is = IsWindowEnabled(main_) != FALSE;
    return is == enabled ||
           Fail(is ? L"the main window takes input" : L"the main window is disabled");
  }

  bool ExpectBoxOwner(const std::wstring& owner) {
    if (box_ == nullptr) return Fail(L"no box to read");
    const HWND actual = GetWindow(box_, GW_OWNER);
    const HWND expected = owner == L"main" ? main_ : nullptr;
    if (actual == expected) return true;
    return Fail(actual == nullptr ? L"the box has no owner"
                : actual == main_ ? L"the box belongs to the main window"
                                  : L"the box belongs to another window");
  }

  bool DismissBox() {
    if (box_ == nullptr) return Fail(L"no box to dismiss");
    HWND ok = GetDlgItem(box_, IDOK);
    if (ok != nullptr) {
      PostMessageW(ok, BM_CLICK, 0, 0);
    } else {
      PostMessageW(box_, WM_CLOSE, 0, 0);
    }
    HWND box = box_;
    box_ = nullptr;
    return WaitFor(kWindowWaitMs, [&] { return !IsWindow(box) || !IsWindowVisible(box); }) ||
           Fail(L"the box stayed");
  }

  // Clicks the Yes or No button of a question.
  bool AnswerBox(const std::wstring& answer) {
    if (box_ == nullptr) return Fail(L"no box to answer");
    if (answer != L"yes" && answer != L"no") return Fail(L"answer-box needs yes or no");
    HWND button = GetDlgItem(box_, answer == L"yes" ? IDYES : IDNO);
    if (button == nullptr) return Fail(L"the box has no " + answer + L" button");
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND box = box_;
    box_ = nullptr;
    return WaitFor(kWindowWaitMs, [&] { return !IsWindow(box) || !IsWindowVisible(box); }) ||
           Fail(L"the box stayed");
  }

  bool NoBox(DWORD limitMs) {
    HWND box = nullptr;
    WaitFor(limitMs, [&] { return (box = FindBox()) != nullptr; });
    if (box == nullptr) return true;
    HWND label = GetDlgItem(box, kMessageBoxTextId);
    return Fail(L"a message box showed: \"" + (label ? TextOf(label) : L"") + L"\"");
  }

  static ControlState StateOf(HWND control) {
    ControlState state;
    state.text = TextOf(control);
    state.enabled = IsWindowEnabled(control) != FALSE;
    if (ClassOf(control) == PROGRESS_CLASSW) {
      state.position = SendMessageW(control, PBM_GETPOS, 0, 0);
      state.low = SendMessageW(control, PBM_GETRANGE, TRUE, 0);
      state.high = SendMessageW(control, PBM_GETRANGE, FALSE, 0);
    }
    return state;
  }

  static std::wstring Described(const ControlState& state) {
    return L"text \"" + state.text + L"\" " + (state.enabled ? L"enabled" : L"disabled") +
           L" position " + std::to_wstring(state.position) + L" of " + std::to_wstring(state.low) +
           L".." + std::to_wstring(state.high);
  }

  bool ExpectText(HWND control, DWORD limitMs, const std::wstring& text) {
    std::wstring shown;
    if (WaitFor(limitMs, [&] { return (shown = TextOf(control)) == text; })) return true;
    return Fail(L"the text is \"" + shown + L"\", expected \"" + text + L"\"");
  }

  bool WaitText(HWND control, const std::wstring& args) {
    const auto blank = args.find(L' ');
    if (blank == std::wstring::npos) return Fail(L"wait-text needs SECONDS and TEXT");
    return ExpectText(control, Milliseconds(args.substr(0, blank)), args.substr(blank + 1));
  }

  bool ExpectEnabled(HWND control, bool enabled, DWORD limitMs = 0) {
    bool is = false;
    WaitFor(limitMs, [&] { return (is = IsWindowEnabled(control) != FALSE) == enabled; });
    note_ = is ? L"enabled" : L"disabled";
    return is == enabled || Fail(L"the control is " + note_);
  }

  bool WaitEnabled(HWND control, const std::wstring& args) {
    const auto blank = args.find(L' ');
    if (blank == std::wstring::npos) return Fail(L"wait-enabled needs SECONDS and 0|1");
    return ExpectEnabled(control, args.substr(blank + 1) == L"1",
                         Milliseconds(args.substr(0, blank)));
  }

  bool ExpectProgress(HWND control, const std::wstring& what) {
    const ControlState state = StateOf(control);
    note_ = Described(state);
    const bool holds =
        what == L"full" ? state.high > 0 && state.position == state.high : state.position == 0;
    return holds || Fail(L"the bar is not " + what + L": " + note_);
  }

  bool ExpectUnchanged(const std::wstring& id, HWND control) {
    const auto before = remembered_.find(id);
    if (before == remembered_.end()) return Fail(L"nothing remembered of " + id);
    const ControlState now = StateOf(control);
    note_ = Described(now);
    return now == before->second ||
           Fail(L"it changed from " + Described(before->second) + L" to " + note_);
  }

  const std::wstring outDir_;
  HWND main_ = nullptr;
  DWORD process_ = 0;
  HWND box_ = nullptr;
  HWND foreground_ = nullptr;  // the probe's own window, once a step deactivated the main one
  std::set<HWND> marked_;
  std::map<std::wstring, ControlState> remembered_;
  std::wstring failure_;
  std::wstring note_;
};

void Log(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: orvik-window-probe SCRIPT OUTDIR\n", stderr);
    return 2;
  }
  std::ifstream script(argv[1], std::ios::binary);
  if (!script) {
    std::fputs("orvik-window-probe: cannot read the script\n", stderr);
    return 2;
  }
  Session session(argv[2]);
  int number = 0;
  for (std::string raw; std::getline(script, raw);) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.empty() || raw.front() == '#') continue;
    const std::wstring line = Wide(raw);
    std::wistringstream args(line);
    std::wstring command;
    args >> command;
    const DWORD started = GetTickCount();
    session.ClearNote();
    const bool held = session.Step(command, args);
    const std::string where = "line " + std::to_string(number) + " (" +
                              std::to_string(GetTickCount() - started) + " ms): " + raw;
    if (!held) {
      Log("FAIL " + where + "\n  " + Utf8(session.Failure()));
      return 1;
    }
    Log("ok   " + where + (session.Note().empty() ? "" : "  -> " + Utf8(session.Note())));
  }
  Log("all steps held");
  return 0;
}
