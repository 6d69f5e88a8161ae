// The wait for a node's access: decided by the node's change time on the wall clock,
// bounded on the monotonic clock, whatever the wall clock does meanwhile.
#include "platform/linux/access_wait.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using std::chrono::system_clock;

const system_clock::time_point kWall = system_clock::time_point(1'800'000'000s);

struct ChangeCase {
  const char* name;
  system_clock::duration changedBeforeNow;  // negative: in the future
  bool mayStillCome;
};

class ChangeTimes : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeTimes, TellWhetherAccessMayStillCome) {
  EXPECT_EQ(hidraw::AccessMayStillCome(kWall - GetParam().changedBeforeNow, kWall),
            GetParam().mayStillCome);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeTimes,
    ::testing::Values(ChangeCase{"JustNow", 0s, true}, ChangeCase{"NineSecondsAgo", 9s, true},
                      ChangeCase{"AtTheLimit", 10s, false}, ChangeCase{"LongAgo", 3600s, false},
                      // The wall clock was stepped back 8 hours since the node appeared.
                      ChangeCase{"InTheFuture", -8h, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AccessWait, RetriesOnlyWithinTheLimitFromTheFirstRefusal) {
  const steady_clock::time_point first = steady_clock::time_point(5000s);
  const hidraw::AccessWait wait(true, first);
  EXPECT_TRUE(wait.RetryAt(first));
  EXPECT_TRUE(wait.RetryAt(first + 9900ms));
  EXPECT_FALSE(wait.RetryAt(first + 10s));
  EXPECT_FALSE(wait.RetryAt(first + 8h));
  const hidraw::AccessWait never(false, first);
  EXPECT_FALSE(never.RetryAt(first));
}

}  // namespace
