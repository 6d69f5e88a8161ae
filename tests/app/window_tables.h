// The two dialog templates as the program's window is meant to show them: every control
// with its id, class, text, place, size and styles, in template (and tab) order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app_testing {

// The style fields in both tables are bitwise ORs of these constants, so a row's expected styles
// read as names rather than raw numbers.
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsChild = 0x40000000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsCaption = 0x00C00000;
inline constexpr std::uint32_t kWsBorder = 0x00800000;
inline constexpr std::uint32_t kWsSysMenu = 0x00080000;
inline constexpr std::uint32_t kWsThickFrame = 0x00040000;
inline constexpr std::uint32_t kWsGroup = 0x00020000;
inline constexpr std::uint32_t kWsTabStop = 0x00010000;
// The dialog-only bits sit in the low byte and share no bit with the kWs values above, so they can
// be ORed into the same style field without ambiguity.
inline constexpr std::uint32_t kDsModalFrame = 0x80;
inline constexpr std::uint32_t kDsSetFont = 0x40;
inline constexpr std::uint32_t kDsFixedSys = 0x08;
// Extended styles belong only in an exStyle field: kWsExAppWindow has the same value as
// kWsThickFrame, so putting it in a style field would read as a thick frame.
inline constexpr std::uint32_t kWsExAppWindow = 0x00040000;
inline constexpr std::uint32_t kWsExRight = 0x00001000;
// The edit, button and static bits overlap in the low bits (kEsCenter and kBsDefPushButton are
// both 0x0001, and kSsIcon is 0x0003), so a row's style means something only together with its
// className.
inline constexpr std::uint32_t kEsCenter = 0x0001;
inline constexpr std::uint32_t kEsMultiline = 0x0004;
inline constexpr std::uint32_t kEsAutoHScroll = 0x0080;
inline constexpr std::uint32_t kEsReadOnly = 0x0800;
inline constexpr std::uint32_t kBsDefPushButton = 0x0001;
inline constexpr std::uint32_t kSsIcon = 0x0003;
inline constexpr std::uint32_t kSsNoPrefix = 0x0080;

struct ControlRow {
  int id;
  std::wstring className;
  std::wstring text;  // for an icon static: empty, the icon id in iconId
  int x, y, cx, cy;
  std::uint32_t style;  // WS_CHILD and WS_VISIBLE included
  std::uint32_t exStyle;
  // Defaults to 0, so only a row that lists a ninth initializer sets it; in these tables, that is
  // the about box's icon static.
  int iconId = 0;
};

// cx and cy are the dialog's own size, and the controls are listed in template order, which is
// also their tab order.
struct DialogRow {
  std::wstring caption;
  int cx, cy;
  std::uint32_t style;
  std::uint32_t exStyle;
  std::vector<ControlRow> controls;
};

// The table is built once, on the first call, as a function-local static; every later call returns
// a reference to that same object.
inline const DialogRow& MainWindowTable() {
  // kBase carries each control's WS_CHILD and WS_VISIBLE, as ControlRow::style requires; kPush
  // adds a tab stop for the buttons, and kBar adds a border for the progress bars.
  constexpr std::uint32_t kBase = kWsChild | kWsVisible;
  constexpr std::uint32_t kPush = kBase | kWsTabStop;
  constexpr std::uint32_t kBar = kBase | kWsBorder;
  // Both kBox and kNotice are read-only, centred, bordered edits with tab stops; kBox scrolls
  // sideways on one line, while kNotice is multiline and wraps instead.
  constexpr std::uint32_t kBox =
      kBase | kWsBorder | kWsTabStop | kEsReadOnly | kEsAutoHScroll | kEsCenter;
  // The notice wraps, so that the whole sentence shows.
  constexpr std::uint32_t kNotice =
      kBase | kWsBorder | kWsTabStop | kEsReadOnly | kEsMultiline | kEsCenter;
  // Bar 1005 is 266 wide where the others are 294: 79 + 266 = 345 ends before the 50-wide "check"
  // button at x 352. Only edit 1007 carries an extended style, kWsExRight.
  static const DialogRow table{
      L"Talvex-Varno系列鼠标升级包(1.3.8.3.6.3)-kx5107",
      409,
      230,
      kWsPopup | kWsVisible | kWsCaption | kWsSysMenu | kWsThickFrame | kDsSetFont | kDsFixedSys,
      kWsExAppWindow,
      {
          {2, L"Button", L"取消", 132, 210, 96, 18, kPush, 0},
          {1000, L"Button", L"鼠标升级", 6, 6, 60, 24, kPush, 0},
          {1001, L"msctls_progress32", L"", 79, 12, 294, 14, kBar, 0},
          {1002, L"Button", L"1K接收器升级", 6, 48, 60, 24, kPush, 0},
          {1003, L"msctls_progress32", L"", 79, 54, 294, 14, kBar, 0},
          {1004, L"Button", L"8K接收器升级", 6, 90, 60, 24, kPush, 0},
          {1005, L"msctls_progress32", L"", 79, 96, 266, 14, kBar, 0},
          {1007, L"Edit", L"", 24, 114, 366, 42, kBox, kWsExRight},
          {1008, L"Edit", L"", 6, 162, 396, 42, kNotice, 0},
          {1009, L"Button", L"check", 352, 96, 50, 14, kPush, 0},
      }};
  return table;
}

inline const DialogRow& AboutBoxTable() {
  constexpr std::uint32_t kBase = kWsChild | kWsVisible;
  // Unlike the main window, this dialog's style has no kWsVisible or kWsThickFrame but does have
  // kDsModalFrame. Its three statics share id -1, so they are told apart by their order and not by
  // id.
  static const DialogRow table{
      L"关于 ORVIK-OTA-TOOLS",
      170,
      62,
      kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kDsSetFont | kDsFixedSys,
      0,
      {
          {-1, L"Static", L"", 14, 14, 21, 20, kBase | kSsIcon, 0, 128},
          {-1, L"Static", L"ORVIK-OTA-TOOLS，1.0 版", 42, 14, 114, 8,
           kBase | kSsNoPrefix | kWsGroup, 0},
          {-1, L"Static", L"Copyright (C) 2026", 42, 26, 114, 8, kBase | kWsGroup, 0},
          {1, L"Button", L"确定", 113, 41, 50, 14, kBase | kBsDefPushButton | kWsGroup | kWsTabStop,
           0},
      }};
  return table;
}

// This string stands apart from both tables, where every edit row carries empty text.
inline const std::wstring kNoticeText =
    L"升级过程中请不要拔出当前升级的鼠标/接收器，直到升级成功。";

// Class names compare without regard to letter case, as the system compares them.
inline std::wstring FoldedClass(const std::wstring& name) {
  // Only ASCII A–Z are lowered; every other character passes through unchanged, so
  // L"Msctls_Progress32" becomes L"msctls_progress32".
  std::wstring out;
  for (wchar_t c : name)
    out.push_back(c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c);
  return out;
}

}  // namespace app_testing
