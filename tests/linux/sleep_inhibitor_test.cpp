// orvik-ota's hold on sleep, against a real dbus-daemon with python-dbusmock's logind:
// taken with its arguments, given back by its holder or by the kernel when the holder
// ends; without a bus or without logind there is none, and no wait.
#include "platform/linux/sleep_inhibitor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/logind_bus.h"

namespace {

using namespace std::chrono_literals;

class LogindBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.Start()) GTEST_SKIP() << "no dbus-daemon here";
  }
  testing_support::LogindBus bus_;
};

TEST_F(LogindBus, AnInhibitorIsTakenWithItsArgumentsAndGivenBack) {
  ASSERT_TRUE(bus_.StartLogind());
  linux_power::SleepInhibitor inhibitor;
  std::string why;
  ASSERT_TRUE(inhibitor.Take(why)) << why;
  EXPECT_TRUE(inhibitor.Held());
  const std::string listed = bus_.Call("ListInhibitors");
  EXPECT_TRUE(inhibitor.HoldsTheLid());
  for (const char* expected : {"\"shutdown:sleep:idle\"", "\"handle-lid-switch\"", "\"orvik-ota\"",
                               "\"Updating device firmware\"", "\"block\""}) {
    EXPECT_NE(listed.find(expected), std::string::npos) << expected << " in " << listed;
  }
  inhibitor.Release();
  EXPECT_FALSE(inhibitor.Held());
  EXPECT_FALSE(inhibitor.HoldsTheLid());
  EXPECT_TRUE(bus_.InhibitorListedEventually(false));
}

// A second interrupt ends the process with the lock held: the kernel closes it.
TEST_F(LogindBus, AProcessThatEndsGivesItsInhibitorBack) {
  ASSERT_TRUE(bus_.StartLogind());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    linux_power::SleepInhibitor inhibitor;
    std::string why;
    if (!inhibitor.Take(why)) _exit(1);
    raise(SIGKILL);
    _exit(2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not take the inhibitor";
  EXPECT_TRUE(bus_.InhibitorListedEventually(false));
}

TEST_F(LogindBus, WithoutLogindThereIsNoInhibitorAndNoWait) {
  linux_power::SleepInhibitor inhibitor;
  std::string why;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(inhibitor.Take(why));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_NE(why.find("logind gave no inhibitor: org.freedesktop.DBus.Error.ServiceUnknown"),
            std::string::npos)
      << why;
}

TEST(SleepInhibitor, WithoutASystemBusThereIsNoInhibitor) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvik-ota-test-bus", 1);
  linux_power::SleepInhibitor inhibitor;
  std::string why;
  EXPECT_FALSE(inhibitor.Take(why));
  EXPECT_EQ(why.rfind("no system bus: ", 0), 0u) << why;
  EXPECT_FALSE(inhibitor.Held());
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
