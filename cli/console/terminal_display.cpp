#include "cli/console/terminal_display.h"

#include <algorithm>
#include <utility>

namespace console {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

TerminalDisplay::TerminalDisplay(Writer out, bool terminal, bool progressLines,
                                 std::string progressLabel)
    : out_(std::move(out)),
      terminal_(terminal),
      progressLines_(progressLines),
      progressLabel_(std::move(progressLabel)) {}

void TerminalDisplay::ClearBarLocked() {
  if (!barShown_) return;
  out_("\r\033[K");
  barShown_ = false;
}

void TerminalDisplay::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  ClearBarLocked();
  out_(text + "\n");
  // The bar comes back at its next change or redraw.
  high_ = -1;
}

void TerminalDisplay::Bar(int high, int position, const std::string& note) {
  if (!terminal_) {
    if (!progressLines_ || high <= 0) return;
    std::lock_guard lock(mutex_);
    // A bar that starts again, as a receiver's second stage does, gets its quarters anew.
    if (high != lineHigh_ || position < linePosition_) quartersShown_ = -1;
    lineHigh_ = high;
    linePosition_ = position;
    const int quarters = std::clamp(position, 0, high) * 4 / high;
    if (quarters <= quartersShown_) return;
    quartersShown_ = quarters;
    out_(progressLabel_ + " " + std::to_string(quarters * 25) + "%  " + std::to_string(position) +
         "/" + std::to_string(high) + (note.empty() ? "" : "  ") + note + "\n");
    return;
  }
  std::lock_guard lock(mutex_);
  if (high == high_ && position == position_) return;
  high_ = high;
  position_ = position;
  const int shown = std::clamp(position, 0, std::max(high, 0));
  const int filled = high > 0 ? shown * kBarWidth / high : 0;
  const int percent = high > 0 ? shown * 100 / high : 0;
  // The note may be shorter than the last one: the rest of the line is cleared.
  // Right-aligned in three columns, so that the rest of the line stays in place.
  std::string percentText = std::to_string(percent) + "%";
  percentText.insert(0, percentText.size() < 4 ? 4 - percentText.size() : 0, ' ');
  out_("\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
       percentText + "  " + std::to_string(position) + "/" + std::to_string(high) +
       (note.empty() ? "" : "  ") + note + "\033[K");
  barShown_ = true;
}

void TerminalDisplay::EndBar() {
  std::lock_guard lock(mutex_);
  if (barShown_) out_("\n");
  barShown_ = false;
  high_ = -1;
  quartersShown_ = -1;
}

}  // namespace console
