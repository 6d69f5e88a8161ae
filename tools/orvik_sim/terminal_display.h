// What the user sees of a run: one line per status text, message box or note as it
// appears, and on a terminal the moving progress bar of the running upgrade, redrawn in
// place. Lines may come from any thread; the bar is drawn by the user-interface thread.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace orvik_sim {

class TerminalDisplay {
 public:
  // `terminal`: whether `out` is one; without it no bar is drawn.
  TerminalDisplay(std::FILE* out, bool terminal);

  void Line(const std::string& text);
  // Redraws the bar when it changed since the last draw.
  void Bar(int high, int position);
  // Ends the bar's line, so the next bar starts afresh.
  void EndBar();

 private:
  void ClearBarLocked();

  std::FILE* out_;
  const bool terminal_;
  std::mutex mutex_;
  bool barShown_ = false;
  int high_ = -1;
  int position_ = -1;
};

}  // namespace orvik_sim
