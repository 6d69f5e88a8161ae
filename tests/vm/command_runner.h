// orvik-ota run as a user runs it, in a process of its own, while this process keeps the
// device models behind uhid answering and their restarts on time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vm {

// Where the virtual machine puts the program.
inline constexpr char kOrvikOtaProgram[] = "/bin/orvik-ota";

// The program's language, as a user's locale gives it: LANG alone, no other locale
// variable and no LANGUAGE list.
inline constexpr char kEnglishLocale[] = "C.UTF-8";
inline constexpr char kChineseLocale[] = "zh_CN.UTF-8";

struct CommandResult {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  std::string out;
  std::string err;
};

class RunningCommand {
 public:
  // Starts orvik-ota with the arguments, as this user (root) or as `uid`, in `locale`.
  explicit RunningCommand(const std::vector<std::string>& args, uid_t uid = 0,
                          const std::string& locale = kEnglishLocale);
  ~RunningCommand();
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

  pid_t Pid() const { return pid_; }
  // Closes this end of the program's output, as a pager that quits does: its writes fail.
  void CloseOutput();
  // Serves the device models until `seen` holds of the output so far or the program
  // ends; false when it ended first or the guard ran out.
  bool WaitForOutput(const std::function<bool(const std::string& out)>& seen);
  // Serves the device models until the program ends (killed after the guard).
  CommandResult Finish();

 private:
  bool Serve(std::chrono::milliseconds slice);

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  CommandResult result_;
  bool ended_ = false;
};

CommandResult RunCommand(const std::vector<std::string>& args, uid_t uid = 0,
                         const std::string& locale = kEnglishLocale);

}  // namespace vm
