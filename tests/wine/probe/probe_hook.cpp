// orvik-probe-hook.dll: loaded by the system into the probed program's process through a
// message hook, where the fonts of its controls can be read (font handles are valid only
// in the process that made them). On the probe's request messages it writes, UTF-8, to a
// file in the temporary directory, which it moves into place whole:
//   OrvikProbeFonts    for each control, "id<TAB>height<TAB>face<TAB>weight"
//   OrvikProbeMeasure  for each "id<TAB>text" line of orvik-probe-measure-in.txt,
//                      "id<TAB>fits<TAB>needed width<TAB>height<TAB>room width<TAB>height"
//                      in pixels, the text measured in the control's font; id 0 is the
//                      window's caption, in the title bar's font
//   OrvikProbeScale    sends the window WM_DPICHANGED for the scale that
//                      orvik-probe-scale-in.txt holds, with its place grown to that scale,
//                      and answers "sent"
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "probe_text.h"

namespace {

using probe::Utf8;

BOOL CALLBACK WriteControlFont(HWND child, LPARAM file) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
  LOGFONTW logical{};
  if (font != nullptr && GetObjectW(font, sizeof logical, &logical) == sizeof logical) {
    std::fprintf(reinterpret_cast<FILE*>(file), "%d\t%ld\t%s\t%ld\n", GetDlgCtrlID(child),
                 logical.lfHeight, Utf8(logical.lfFaceName).c_str(), logical.lfWeight);
  }
  return TRUE;
}

std::wstring TemporaryPath(const wchar_t* name) {
  wchar_t directory[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, directory);
  return std::wstring(directory) + name;
}

// Writes through `write` to the named file of the temporary directory, whole or not at all.
template <typename Write>
void Answer(const wchar_t* name, Write write) {
  const std::wstring path = TemporaryPath(name);
  const std::wstring partial = path + L".part";
  FILE* file = _wfopen(partial.c_str(), L"wb");
  if (file == nullptr) return;
  write(file);
  if (std::fclose(file) == 0) MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// A button's label without its access-key marks, as it is drawn.
std::wstring Drawn(const std::wstring& label) {
  std::wstring drawn;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == L'&' && i + 1 < label.size()) ++i;
    drawn += label[i];
  }
  return drawn;
}

// The text in the control's font against the control's room for it. A push button draws
// its label inside its edges and focus frame; an edit control inside its formatting
// rectangle, word-wrapped when it has more than one line.
void Measure(HWND control, const std::wstring& text, FILE* out) {
  wchar_t name[64] = {};
  GetClassNameW(control, name, 64);
  const bool button = lstrcmpiW(name, L"Button") == 0;
  const bool edit = lstrcmpiW(name, L"Edit") == 0;
  const bool multiline = edit && (GetWindowLongPtrW(control, GWL_STYLE) & ES_MULTILINE) != 0;
  RECT room{};
  GetClientRect(control, &room);
  if (edit) {
    SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
  } else if (button) {
    const int edge = GetSystemMetrics(SM_CXEDGE) + 2;
    InflateRect(&room, -edge, -edge);
  }
  HDC dc = GetDC(control);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  const HGDIOBJ before = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
  const std::wstring shown = button ? Drawn(text) : text;
  RECT needed{0, 0, room.right - room.left, 0};
  if (multiline) {
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  } else {
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    needed = {0, 0, size.cx, size.cy};
  }
  SelectObject(dc, before);
  ReleaseDC(control, dc);
  const long width = room.right - room.left;
  const long height = room.bottom - room.top;
  const long neededWidth = needed.right - needed.left;
  const long neededHeight = needed.bottom - needed.top;
  // One line's height may exceed an edit control's rectangle a little: it is drawn whole.
  const bool fits = neededWidth <= width && (!multiline || neededHeight <= height);
  std::fprintf(out, "%d\t%d\t%ld\t%ld\t%ld\t%ld\n", GetDlgCtrlID(control), fits ? 1 : 0,
               neededWidth, neededHeight, width, height);
}

// The caption between the window's icon and its close box, in the title bar's font at
// the window's scale.
void MeasureCaption(HWND window, const std::wstring& text, FILE* out) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  RECT frame{};
  GetWindowRect(window, &frame);
  const long border = GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  const long width = frame.right - frame.left - 2 * border - GetSystemMetrics(SM_CXSMICON) -
                     GetSystemMetrics(SM_CXSIZE) - 8;
  HDC dc = GetWindowDC(window);
  HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  const HGDIOBJ before = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, before);
  DeleteObject(font);
  ReleaseDC(window, dc);
  std::fprintf(out, "0\t%d\t%ld\t%ld\t%ld\t%d\n", size.cx <= width ? 1 : 0, size.cx, size.cy, width,
               GetSystemMetrics(SM_CYCAPTION));
}

void WriteMeasures(HWND window) {
  FILE* in = _wfopen(TemporaryPath(L"orvik-probe-measure-in.txt").c_str(), L"rb");
  if (in == nullptr) return;
  std::vector<std::pair<int, std::wstring>> requests;
  char line[4096];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const auto tab = text.find('\t');
    if (tab == std::string::npos) continue;
    requests.emplace_back(std::atoi(text.substr(0, tab).c_str()),
                          probe::Wide(text.substr(tab + 1)));
  }
  std::fclose(in);
  Answer(L"orvik-probe-measure.txt", [&](FILE* out) {
    for (const auto& [id, text] : requests) {
      if (id == 0) {
        MeasureCaption(window, text, out);
      } else if (HWND control = GetDlgItem(window, id)) {
        Measure(control, text, out);
      }
    }
  });
}

void SendScale(HWND window) {
  FILE* in = _wfopen(TemporaryPath(L"orvik-probe-scale-in.txt").c_str(), L"rb");
  if (in == nullptr) return;
  int dpi = 0;
  const bool read = std::fscanf(in, "%d", &dpi) == 1 && dpi > 0;
  std::fclose(in);
  if (!read) return;
  RECT place{};
  GetWindowRect(window, &place);
  const UINT now = GetDpiForWindow(window);
  const int from = now != 0 ? static_cast<int>(now) : USER_DEFAULT_SCREEN_DPI;
  RECT suggested{place.left, place.top, place.left + MulDiv(place.right - place.left, dpi, from),
                 place.top + MulDiv(place.bottom - place.top, dpi, from)};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  Answer(L"orvik-probe-scale.txt", [](FILE* out) { std::fputs("sent\n", out); });
}

void WriteFonts(HWND window) {
  Answer(L"orvik-probe-fonts.txt", [window](FILE* file) {
    EnumChildWindows(window, WriteControlFont, reinterpret_cast<LPARAM>(file));
  });
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    OrvikProbeHook(int code, WPARAM wParam, LPARAM lParam) {
  static const UINT fonts = RegisterWindowMessageW(L"OrvikProbeFonts");
  static const UINT measure = RegisterWindowMessageW(L"OrvikProbeMeasure");
  static const UINT scale = RegisterWindowMessageW(L"OrvikProbeScale");
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && message->message == fonts) {
    WriteFonts(message->hwnd);
  }
  if (code == HC_ACTION && wParam == PM_REMOVE && message->message == measure) {
    WriteMeasures(message->hwnd);
  }
  if (code == HC_ACTION && wParam == PM_REMOVE && message->message == scale) {
    SendScale(message->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
