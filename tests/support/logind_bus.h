// A private D-Bus daemon that stands for the system bus (DBUS_SYSTEM_BUS_ADDRESS points
// at it while the helper lives), with python-dbusmock's logind on it when asked.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

class LogindBus {
 public:
  // False when no dbus-daemon can be had here.
  bool Start() {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) return false;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    daemon_ =
        Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, pipeFds[1]);
    close(pipeFds[1]);
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
    close(pipeFds[0]);
    if (daemon_ <= 0 || address_.empty()) return false;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    return true;
  }

  ~LogindBus() {
    Stop(logind_);
    Stop(daemon_);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  // python-dbusmock's logind; true once it answers.
  bool StartLogind() {
    logind_ = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"}, -1);
    for (int i = 0; i < 200 && logind_ > 0; ++i) {
      if (Answers()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // What dbus-send prints of a call to logind's manager.
  std::string Call(const std::string& method) const {
    return Output("dbus-send --bus='" + address_ +
                  "' --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 "
                  "org.freedesktop.login1.Manager." +
                  method + " 2>&1");
  }

  // Whether an inhibitor of orvik-ota is listed, or stops being so: the mock drops a lock
  // a moment after its descriptor closes.
  bool InhibitorListedEventually(bool listed) const {
    for (int i = 0; i < 100; ++i) {
      if ((Call("ListInhibitors").find("\"orvik-ota\"") != std::string::npos) == listed) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  bool Answers() const { return Call("ListInhibitors").find("array [") != std::string::npos; }

  static pid_t Spawn(const std::vector<std::string>& args, int out) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Quiet: the daemon's notes and the mock's log of calls are not the test's output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (out >= 0) {
      posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  static void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

  static std::string Output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
      std::array<char, 512> chunk{};
      while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) out += chunk.data();
      pclose(pipe);
    }
    return out;
  }

  std::string address_;
  pid_t daemon_ = -1;
  pid_t logind_ = -1;
};

}  // namespace testing_support
