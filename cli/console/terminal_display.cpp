#include "cli/console/terminal_display.h"

#include <algorithm>
#include <utility>

namespace console {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

TerminalDisplay::TerminalDisplay(std::FILE* out, bool terminal, bool progressLines,
                                 std::string progressLabel)
    : out_(out),
      terminal_(terminal),
      progressLines_(progressLines),
      progressLabel_(std::move(progressLabel)) {}

void TerminalDisplay::ClearBarLocked() {
  if (!barShown_) return;
  std::fputs("\r\033[K", out_);
  barShown_ = false;
}

void TerminalDisplay::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  ClearBarLocked();
  std::fprintf(out_, "%s\n", text.c_str());
  // The bar comes back at its next change or redraw.
  high_ = -1;
  std::fflush(out_);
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
    std::fprintf(out_, "%s %d%%  %d/%d%s%s\n", progressLabel_.c_str(), quarters * 25, position,
                 high, note.empty() ? "" : "  ", note.c_str());
    std::fflush(out_);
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
  std::fprintf(out_, "\r[%s%s] %3d%%  %d/%d%s%s\033[K", std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, '.').c_str(), percent, position, high,
               note.empty() ? "" : "  ", note.c_str());
  barShown_ = true;
  std::fflush(out_);
}

void TerminalDisplay::EndBar() {
  std::lock_guard lock(mutex_);
  if (barShown_) std::fputs("\n", out_);
  barShown_ = false;
  high_ = -1;
  quartersShown_ = -1;
  std::fflush(out_);
}

}  // namespace console
