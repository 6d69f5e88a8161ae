/*
 * Checks RunCommandStep, which polls a simulated OTA device for the answer to the report just
 * built and judges that answer. Each case resets the counters and the packet defaults, sends
 * CMD_FW_OTA_INIT_NEW, and counts get_feature reads, polls and simulated milliseconds. The step
 * waits 10 ms before its first read and 100 ms between reads, for at most 100 reads. If no
 * acceptable answer comes, it shows the given text in a box, posts WM_OTA_RESULT with 0 and 1 to
 * the dialog, and throws WorkerExit.
 */
#include "update/ota_command_step.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"

#include <gtest/gtest.h>

#include "support/sim_machine.h"
#include "update/ota_messages.h"
#include "update/ota_reports.h"
#include "update/worker_exit.h"

namespace {

using sim::AnswerFault;
using testing_support::EventsNamed;
using testing_support::SimMachine;

class CommandStep : public SimMachine {
 protected:
  // Opens the pair on a device and sends CMD_FW_OTA_INIT_NEW through one step.
  void InitNewStep(sim::OtaDeviceOptions options) {
    device_ = PlugOtaDevice(std::move(options));
    PrepareUpgrade(std::vector<std::uint8_t>(100), kTargetMouse, 40);
    UpgradeState.sequenceNumber = 0;
    UpgradeState.commandCounter = 1;
    UpgradeState.packetSize = 25;
    UpgradeState.packetsPerBatch = 40;
    BuildInitNew();
    // Cleared after the build, so the event counts below hold only the step's own reads.
    transcript::ClearTranscript();
    RunCommandStep(L"CMD_FW_OTA_INIT_NEW Error", 10, kResultInitNew, 100);
  }
  std::shared_ptr<sim::OtaDevice> device_;
};

TEST_F(CommandStep, AnsweredAtOnceReadsOnce) {
  InitNewStep({});
  EXPECT_EQ(EventsNamed("get_feature").size(), 1u);
  EXPECT_EQ(UpgradeState.pollCount, 1);
  EXPECT_EQ(sim::NowMs(), 10u);
  EXPECT_TRUE(headless::MessageBoxesShown().empty());
}

TEST_F(CommandStep, LateAnswerIsPolledForAtTheInterval) {
  InitNewStep({.answerFaults = {{CMD_FW_OTA_INIT_NEW, 1, AnswerFault::Kind::late, 4}}});
  EXPECT_EQ(EventsNamed("get_feature").size(), 4u);
  EXPECT_EQ(UpgradeState.pollCount, 4);
  // The answer arrives on the fourth read, after three 100 ms gaps that follow the first read at
  // 10 ms, so the clock reads 310.
  EXPECT_EQ(sim::NowMs(), 10u + 3 * 100);
}

TEST_F(CommandStep, StaleAnswerIsReadAgain) {
  InitNewStep({.answerFaults = {{CMD_FW_OTA_INIT_NEW, 1, AnswerFault::Kind::stale}}});
  EXPECT_EQ(UpgradeState.pollCount, 2);
}

// The 100th read is the last one allowed, and an answer there still succeeds.
TEST_F(CommandStep, AnswerOnTheHundredthReadStillCounts) {
  InitNewStep({.answerFaults = {{CMD_FW_OTA_INIT_NEW, 1, AnswerFault::Kind::late, 100}}});
  EXPECT_EQ(UpgradeState.pollCount, 100);
}

TEST_F(CommandStep, NoAnswerIn100ReadsFailsAfterBoxThenResult) {
  EXPECT_THROW(
      InitNewStep({.answerFaults = {{CMD_FW_OTA_INIT_NEW, 1, AnswerFault::Kind::late, 101}}}),
      WorkerExit);
  EXPECT_EQ(EventsNamed("get_feature").size(), 100u);
  // 100 reads take 10 + 99 × 100 = 9910 ms. The box comes before the post, and the post is the
  // last event.
  EXPECT_EQ(sim::NowMs(), 10u + 99 * 100);
  const auto events = transcript::TranscriptEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].ev, "message_box");
  EXPECT_EQ(events[events.size() - 2].Text("text"), "CMD_FW_OTA_INIT_NEW Error");
  EXPECT_EQ(events.back().ev, "post");
  EXPECT_EQ(DrainPosted(),
            (std::vector<headless::PostedMessage>{{dialog_.Window(), WM_OTA_RESULT, 0, 1}}));
}

TEST_F(CommandStep, FailedReadsAreNeverAccepted) {
  // A failed read leaves the buffer as the step prepared it: 03 and zeros, never accepted.
  device_ = PlugOtaDevice();
  PrepareUpgrade(std::vector<std::uint8_t>(100), kTargetMouse, 40);
  // Every read on the OTA path fails, so no answer is ever accepted and the poll count runs on to
  // 101.
  sim::SetInterfaceFaults(kOtaPath, {.failReads = true});
  BuildInitNew();
  EXPECT_THROW(RunCommandStep(L"CMD_FW_OTA_INIT_NEW Error", 10, kResultInitNew, 100), WorkerExit);
  EXPECT_EQ(UpgradeState.receiveBuffer[0], 3);
  EXPECT_EQ(UpgradeState.receiveBuffer[4], 0);
  EXPECT_EQ(UpgradeState.pollCount, 101);
}

// The device announces a packet size of 0, which is unservable. The step stops after the one read
// instead of polling again, and the 25 set beforehand stays.
TEST_F(CommandStep, UnservableAnnouncementFailsAtOnce) {
  EXPECT_THROW(InitNewStep({.packetSize = 0, .answerFaults = {}}), WorkerExit);
  EXPECT_EQ(EventsNamed("get_feature").size(), 1u);
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{L"CMD_FW_OTA_INIT_NEW Error"});
  EXPECT_EQ(UpgradeState.packetSize, 25);
}

}  // namespace
