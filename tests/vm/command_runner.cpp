/*
 * Runs orvik-ota in a forked child whose stdout and stderr go to non-blocking pipes, while this
 * process keeps running the device models' due actions. The constructor builds the argument list
 * with the pause speed and an environment whose only locale variable is LANG, then forks and
 * execs. Serve is the one step: it polls both pipes for a slice, reads what came, runs due actions
 * and reaps the child. WaitForOutput and Finish repeat Serve in 5 ms slices under a three-minute
 * guard, and the destructor kills and reaps a child that has not ended.
 */
#include "tests/vm/command_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/clock/virtual_clock.h"
#include "tests/vm/clock_speed.h"

namespace vm {
namespace {

// A guard against a hang, not a pacing: every run here ends in seconds.
constexpr auto kGuard = std::chrono::minutes(3);

// Reads at most one 4096-byte chunk. End of file closes the descriptor and sets it to -1, which
// ends the drain loops in Serve; an empty non-blocking read leaves it open.
void ReadSome(int& fd, std::string& into) {
  if (fd < 0) return;
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

RunningCommand::RunningCommand(const std::vector<std::string>& args, uid_t uid,
                               const std::string& locale) {
  int out[2];
  int err[2];
  // When a pipe cannot be made, no child is started and pid_, out_ and err_ stay -1.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  // The program's pauses run as fast as the device models' clock.
  std::vector<std::string> words{kOrvikOtaProgram, "--pause-speed=" + std::to_string(kClockSpeed)};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables{"LANG=" + locale};
  // Drops every variable starting with LANG, LANGUAGE included, and every LC_ one, so the single
  // LANG above sets the language.
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    if (!text.starts_with("LANG") && !text.starts_with("LC_")) variables.emplace_back(text);
  }
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // Groups are dropped before setgid and setuid, since a process that has left root can no
    // longer change them. Exit 120 marks a failed drop and 121 a failed execve.
    if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
      _exit(120);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(121);
  }
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
  // Non-blocking, so a read after poll times out returns at once instead of stalling the slice.
  fcntl(out_, F_SETFL, O_NONBLOCK);
  fcntl(err_, F_SETFL, O_NONBLOCK);
}

RunningCommand::~RunningCommand() {
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

void RunningCommand::CloseOutput() {
  if (out_ >= 0) close(out_);
  out_ = -1;
}

// One slice: the output that came, the device models' due restarts, and whether the
// program is still running.
bool RunningCommand::Serve(std::chrono::milliseconds slice) {
  if (ended_) return false;
  pollfd fds[] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  poll(fds, 2, static_cast<int>(slice.count()));
  ReadSome(out_, result_.out);
  ReadSome(err_, result_.err);
  // Runs every slice, even one with no output, so the device models' restarts stay on time.
  sim::RunDueActions();
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    ended_ = true;
    // Once the child is reaped, the loops below read both pipes to end of file, so output written
    // just before exit is kept.
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (out_ >= 0) ReadSome(out_, result_.out);
    while (err_ >= 0) ReadSome(err_, result_.err);
    return false;
  }
  return true;
}

bool RunningCommand::WaitForOutput(const std::function<bool(const std::string&)>& seen) {
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (!seen(result_.out)) {
    // Returns seen's last verdict, so output that came in the final slice still counts.
    if (!Serve(std::chrono::milliseconds(5)) || std::chrono::steady_clock::now() > deadline) {
      return seen(result_.out);
    }
  }
  return true;
}

CommandResult RunningCommand::Finish() {
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (Serve(std::chrono::milliseconds(5))) {
    if (std::chrono::steady_clock::now() > deadline) {
      // After the guard the child is killed, and result_.status keeps -1.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      ended_ = true;
      break;
    }
  }
  return result_;
}

CommandResult RunCommand(const std::vector<std::string>& args, uid_t uid,
                         const std::string& locale) {
  RunningCommand command(args, uid, locale);
  return command.Finish();
}

}  // namespace vm
