/*
 * Keeps a per-kind count of reliability cases run and passed, and prints the totals once the test
 * program ends. CountCase adds to a map under a mutex. A global gtest environment, registered
 * during static initialisation, writes the totals to stdout and to the figures file in its
 * TearDown.
 */
#include "figures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace reliability {
namespace {

struct Tally {
  int run = 0;
  int passed = 0;
};

std::mutex tallyMutex;
std::map<std::string, Tally> tallies;

class FiguresAtTheEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    std::ostringstream text;
    {
      std::lock_guard lock(tallyMutex);
      for (const auto& [kind, tally] : tallies) {
        text << "reliability figures: " << kind << ": " << tally.run << " cases run, "
             << tally.passed << " passed\n";
      }
    }
    std::fputs(text.str().c_str(), stdout);
    std::ofstream(ORVIK_FIGURES_FILE) << text.str();
  }
};

// The pointer is kept only so that registration runs at static initialisation; gtest owns the
// environment from then on.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new FiguresAtTheEnd);

}  // namespace

void CountCase(const std::string& kind, bool passed) {
  std::lock_guard lock(tallyMutex);
  auto& tally = tallies[kind];
  ++tally.run;
  tally.passed += passed ? 1 : 0;
}

}  // namespace reliability
