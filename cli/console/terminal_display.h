// What the user sees of a run: one line per status text, message box or note as it
// appears, and on a terminal the moving progress bar of the running upgrade, redrawn in
// place; elsewhere, if asked for, a line at each quarter of the bar. Lines may come from
// any thread; the bar is drawn by the user-interface thread.
#pragma once

#include <mutex>
#include <string>

#include "cli/console/writer.h"

namespace console {

class TerminalDisplay {
 public:
  // `terminal`: whether `out` is one that takes the bar's control sequences. Without
  // one, `progressLines` asks for the quarter lines in place of the bar, each beginning
  // with `progressLabel`.
  TerminalDisplay(Writer out, bool terminal, bool progressLines = false,
                  std::string progressLabel = "progress:");

  void Line(const std::string& text);
  // Redraws the bar when it changed since the last draw; `note` follows it.
  void Bar(int high, int position, const std::string& note = {});
  // Ends the bar's line, so the next bar starts afresh.
  void EndBar();

 private:
  void ClearBarLocked();

  Writer out_;
  const bool terminal_;
  const bool progressLines_;
  const std::string progressLabel_;
  // The bar as the quarter lines last saw it.
  int quartersShown_ = -1;
  int lineHigh_ = -1;
  int linePosition_ = -1;
  std::mutex mutex_;
  bool barShown_ = false;
  int high_ = -1;
  int position_ = -1;
};

}  // namespace console
