// What a run of orvik-ota tells: for a person, the window's status texts and message
// boxes as lines on the output, the run's problems on the error output and the progress
// bar on a terminal; with --json, one JSON object per line on the output for a program,
// each text beside its id, the same in every language. Any thread may report.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/console/terminal_display.h"
#include "cli/console/writer.h"
#include "cli/orvik_ota/device_listing.h"
#include "cli/orvik_ota/exit_status.h"
#include "texts/texts.h"

namespace orvik_ota {

struct RunEnd {
  ExitStatus status = ExitStatus::success;
  // Whether the first report of an upgrade, or recover's closing report, went out.
  bool written = false;
  // The upgrade's result as the worker posted it: 0 for success, else the failed step's
  // code; none when no upgrade ran to a result.
  std::optional<long long> resultCode;
};

class RunReport {
 public:
  RunReport(console::Writer out, console::Writer err, bool terminal, bool json);

  bool Json() const { return json_; }

  // The command and, for update, its class, as the command line names them.
  void Started(std::string_view command, std::string_view target);
  // A status text or a message box, as the window shows it.
  void Status(const std::string& text);
  void MessageBox(const std::string& text);
  // The running upgrade's bar ("mouse", "receiver1K", "receiver8K"), told when it moved.
  void Progress(std::string_view bar, int high, int position, std::optional<long long> secondsLeft,
                const std::string& note);
  void EndProgress();
  // A line of the run's own for the user, and a problem that ends or hinders the run.
  void Note(texts::TextId id, const std::string& text);
  void Problem(texts::TextId id, const std::string& text);
  void Device(const ListedDevice& device);
  void Finished(const RunEnd& end);

 private:
  void Event(const std::string& line);

  console::Writer out_;
  console::Writer err_;
  const bool json_;
  console::TerminalDisplay display_;
  std::mutex mutex_;
  // The bar as the last progress event told it.
  int high_ = -1;
  int position_ = -1;
};

// The id of a text the window shows, for output to programs: the text table's, or a
// step error's; none for any other text.
std::optional<std::string> ShownTextId(const std::string& text);

}  // namespace orvik_ota
