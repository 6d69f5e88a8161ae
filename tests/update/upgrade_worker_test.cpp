/*
 * These tests drive UpgradeWorker directly against a simulated OTA device. PrepareUpgrade fills
 * UpgradeState with the image, the target and the packet pause; the worker runs on a simulated
 * thread or the test thread; and JoinWorkers waits for it on the virtual clock. Results are read
 * from three places: the transcript of feature reports and sleeps, the messages posted to the
 * dialog, and the device's own record of what it received. Expected rebuilds the progress posts
 * from the image size and the announced packet parameters. The failure tests hold the message box
 * to show that the result is posted only after the box and that nothing reaches the device
 * afterwards.
 */
#include "update/upgrade_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>

#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"
#include "platform/os.h"
#include "support/sim_machine.h"
#include "update/ota_messages.h"
#include "update/ota_reports.h"

namespace {

using headless::PostedMessage;
using sim::AnswerFault;
using testing_support::EventsNamed;
using testing_support::MakeImage;
using testing_support::SimMachine;

// These are the three events that put a report on the wire. StepFailures uses this to prove
// silence after the box.
bool IsWire(const transcript::TranscriptEvent& e) {
  return e.ev == "set_feature" || e.ev == "get_feature" || e.ev == "set_output";
}

// Byte 6 of a sent OTA report, from the transcript's hex.
int SentCommand(const transcript::TranscriptEvent& e) {
  return std::stoi(e.Text("data").substr(12, 2), nullptr, 16);
}

// Reads byte 8 (hex characters 16–17). In Image64016Counts that byte is 25 for full data reports
// and 1 for the final one-byte report.
int SentLength(const transcript::TranscriptEvent& e) {
  return std::stoi(e.Text("data").substr(16, 2), nullptr, 16);
}

class Worker : public SimMachine {
 protected:
  // Plugs a fresh OTA device with `options`, prepares a mouse upgrade and runs the worker to its
  // end. `image` is passed as the thread argument, so it must outlive JoinWorkers, which it does
  // because the caller owns it.
  std::shared_ptr<sim::OtaDevice> Upgrade(const std::vector<std::uint8_t>& image,
                                          sim::OtaDeviceOptions options = {},
                                          std::uint8_t packetDelayMs = 40) {
    auto device = PlugOtaDevice(std::move(options));
    PrepareUpgrade(image, kTargetMouse, packetDelayMs);
    EXPECT_TRUE(os::StartThread(UpgradeWorker, const_cast<std::uint8_t*>(image.data())));
    sim::JoinWorkers();
    return device;
  }

  // The worker's own sequence of data reports per batch, computed from scratch.
  struct Plan {
    std::vector<PostedMessage> posts;
    int dataReports = 0;
    int verifies = 0;
  };
  // Worked trace for 100 bytes at 25/40: there is one object, so the range post is 0/6. The
  // counter goes from 3 to 4 at the create, four data reports each post position 4, and the verify
  // makes it 5. Then come the full post of 6 and the result.
  Plan Expected(std::uint32_t size, std::uint32_t packetSize, std::uint32_t perBatch) {
    Plan plan;
    const auto objects = static_cast<std::intptr_t>((size + 4095) / 4096);
    // The range post has wParam 0 and lParam objects × 6, reserving six positions per object.
    plan.posts.push_back({dialog_.Window(), WM_OTA_PROGRESS, 0, objects * 6});
    std::intptr_t counter = 3;  // after start and confirmation
    for (std::uint32_t offset = 0; offset < size; offset += 4096) {
      ++counter;  // create
      std::uint32_t left = std::min<std::uint32_t>(4096, size - offset);
      while (left > 0) {
        for (std::uint32_t k = 0; k < perBatch && left > 0; ++k) {
          plan.posts.push_back({dialog_.Window(), WM_OTA_PROGRESS, 1, counter});
          // The last report of an object may be short; for example, a 4096-byte object at 25 bytes
          // ends with a report of 21.
          left -= std::min(left, packetSize);
          ++plan.dataReports;
        }
        // Every batch ends in a verify, including a short final batch; for example, 164 reports at
        // 40 per batch give 5 verifies.
        ++counter;  // verify
        ++plan.verifies;
      }
    }
    plan.posts.push_back({dialog_.Window(), WM_OTA_PROGRESS, 1, objects * 6});
    plan.posts.push_back({dialog_.Window(), WM_OTA_RESULT, 1, 0});
    return plan;
  }

  // Beyond completion, the posted messages must equal the plan exactly. The counts of data reports
  // and verifies must match the plan too, and no box may have been shown.
  void ExpectSuccess(const std::shared_ptr<sim::OtaDevice>& device,
                     const std::vector<std::uint8_t>& image, std::uint32_t packetSize,
                     std::uint32_t perBatch) {
    EXPECT_TRUE(device->Faults().empty()) << testing_support::Joined(device->Faults());
    EXPECT_TRUE(device->UpgradeComplete());
    EXPECT_EQ(device->Image(), image);
    const auto plan = Expected(static_cast<std::uint32_t>(image.size()), packetSize, perBatch);
    EXPECT_EQ(DrainPosted(), plan.posts);
    EXPECT_EQ(device->DataReportsReceived(), plan.dataReports);
    EXPECT_EQ(device->CommandsReceived(CMD_FW_OBJECT_VERIFY), plan.verifies);
    EXPECT_TRUE(headless::MessageBoxesShown().empty());
  }
};

class MainImageSizes : public Worker, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(MainImageSizes, CompleteWithTheExactImageAndItsProgress) {
  const auto image = MakeImage(GetParam(), GetParam());
  const auto device = Upgrade(image);
  ExpectSuccess(device, image, 25, 40);
  // The worker leaves the pair open and busy set: the dialog owns both.
  EXPECT_NE(UpgradeState.readHandle, hid::kInvalidHandle);
  // Busy stays 1 after a successful run; the start tests clear it by hand for this reason.
  EXPECT_EQ(UpgradeState.busy.Load(), 1u);
}

// These are the six main image sizes the start tests select for the mice and receivers.
INSTANTIATE_TEST_SUITE_P(Sizes, MainImageSizes,
                         ::testing::Values(101704u, 103484u, 101708u, 71836u, 63576u, 64016u));

// 64016 bytes make 16 objects, so the range is 96. The last object holds 64016 − 15 × 4096 = 2576
// bytes.
TEST_F(Worker, Image64016Counts) {
  const auto image = MakeImage(64016);
  Upgrade(image);
  EXPECT_EQ(UpgradeState.objectCount, 16);
  const auto posted = DrainPosted();
  EXPECT_EQ(posted.front(), (PostedMessage{dialog_.Window(), WM_OTA_PROGRESS, 0, 96}));
  // The last object: 2576 bytes in batches of 40, 40 and 24 reports, the last of 1 byte.
  const auto writes = EventsNamed("set_feature");
  std::vector<int> lastObject;
  // Walks back from the last write until the last object's create, collecting data report lengths.
  // The list is then reversed to restore the sending order.
  for (auto e = writes.rbegin(); e != writes.rend() && SentCommand(*e) != CMD_FW_OBJECT_CREATE;
       ++e) {
    if (SentCommand(*e) == CMD_FW_OBJECT_WRITE) lastObject.push_back(SentLength(*e));
  }
  std::reverse(lastObject.begin(), lastObject.end());
  ASSERT_EQ(lastObject.size(), 104u);
  EXPECT_EQ(std::count(lastObject.begin(), lastObject.end() - 1, 25), 103);
  EXPECT_EQ(lastObject.back(), 1);
  int verifiesInLastObject = 0;
  for (auto e = writes.rbegin(); SentCommand(*e) != CMD_FW_OBJECT_CREATE; ++e) {
    verifiesInLastObject += SentCommand(*e) == CMD_FW_OBJECT_VERIFY;
  }
  EXPECT_EQ(verifiesInLastObject, 3);
}

struct ParameterCase {
  const char* name;
  std::uint32_t size;
  std::uint16_t packetSize;
  std::uint16_t perBatch;
  int verifies;
  int dataReports;
};

class AnnouncedParameters : public Worker, public ::testing::WithParamInterface<ParameterCase> {};

// The device announces the packet size and batch size in its answers, and the transfer must follow
// them rather than the 25/40 defaults.
TEST_P(AnnouncedParameters, ShapeTheTransfer) {
  const auto& c = GetParam();
  const auto image = MakeImage(c.size, 7);
  const auto device = Upgrade(image, {.packetSize = c.packetSize, .packetsPerBatch = c.perBatch});
  ExpectSuccess(device, image, c.packetSize, c.perBatch);
  EXPECT_EQ(device->CommandsReceived(CMD_FW_OBJECT_VERIFY), c.verifies);
  EXPECT_EQ(device->DataReportsReceived(), c.dataReports);
}

// DefaultsWholeObjects: each 4096-byte object takes 164 reports in batches of 40, 40, 40, 40 and
// 4, giving 5 verifies and 328 reports for two objects. OneBytePackets: 300 reports in batches of
// 255 and 45. SecondObjectOfOneByte: 164 + 1 reports and 5 + 1 verifies. ProductPast16Bits: 4096 /
// 32 = 128 reports in a single batch.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnnouncedParameters,
    ::testing::Values(
        // 4096 bytes in 75 reports of 55 (the last 26) and 8 batches
        ParameterCase{"Size55Batch10", 4096, 55, 10, 8, 75},
        ParameterCase{"DefaultsWholeObjects", 8192, 25, 40, 10, 328},
        // 512-byte batches divide the object: its last batch ends full, no empty batch follows
        ParameterCase{"BatchesDivideObject", 8192, 32, 16, 16, 256},
        ParameterCase{"OneReportPerBatch", 100, 55, 1, 2, 2},
        ParameterCase{"OneBytePackets", 300, 1, 255, 2, 300},
        ParameterCase{"SecondObjectOfOneByte", 4097, 25, 40, 6, 165},
        // a 16-bit product of 65536 would be 0
        ParameterCase{"ProductPast16Bits", 4096, 32, 2048, 1, 128}),
    [](const auto& p) { return std::string(p.param.name); });

// A 4097-byte image needs two creates. Their second eight hex digits (the announced length) are
// identical, so the one-byte object is announced with the full length.
TEST_F(Worker, ObjectOfOneByteIsAnnouncedAs4096) {
  const auto image = MakeImage(4097);
  Upgrade(image);
  const auto writes = EventsNamed("set_feature");
  std::vector<std::string> creates;
  for (const auto& e : writes) {
    if (SentCommand(e) == CMD_FW_OBJECT_CREATE) creates.push_back(e.Text("data").substr(20, 16));
  }
  EXPECT_EQ(creates, (std::vector<std::string>{"0000000000100000", "0010000000100000"}));
}

// `occurrence` is the count of `command` that goes unanswered, and `code` is the lParam the result
// carries.
struct FailureCase {
  const char* name;
  std::uint8_t command;
  int occurrence;
  const wchar_t* text;
  std::intptr_t code;
};

class StepFailures : public Worker, public ::testing::WithParamInterface<FailureCase> {};

// The box is held open so the test can check that no result has been posted while it is shown.
// After dismissal the result (0, `code`) follows, and no report reaches the wire after the box.
TEST_P(StepFailures, BoxThenResultThenSilence) {
  const auto& c = GetParam();
  // Held boxes block the worker until DismissMessageBox.
  headless::HoldMessageBoxes(true);
  const auto image = MakeImage(9000);
  auto device =
      PlugOtaDevice({.answerFaults = {{c.command, c.occurrence, AnswerFault::Kind::never}}});
  PrepareUpgrade(image, kTargetMouse, 40);
  ASSERT_TRUE(os::StartThread(UpgradeWorker, const_cast<std::uint8_t*>(image.data())));

  ASSERT_TRUE(headless::WaitForHeldMessageBox(std::chrono::seconds(30)));
  for (const auto& m : DrainPosted()) EXPECT_NE(m.message, WM_OTA_RESULT);
  headless::DismissMessageBox();
  sim::JoinWorkers();

  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{c.text});
  const auto after = DrainPosted();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), (PostedMessage{dialog_.Window(), WM_OTA_RESULT, 0, c.code}));

  const auto events = transcript::TranscriptEvents();
  const auto box = std::find_if(events.begin(), events.end(),
                                [](const auto& e) { return e.ev == "message_box"; });
  ASSERT_NE(box, events.end());
  EXPECT_TRUE(std::none_of(box, events.end(), IsWire));
  // After the box there is exactly one more event, the result post.
  EXPECT_EQ(box[1].ev, "post");
  EXPECT_EQ(box + 2, events.end());
  // The failing step made its 100 reads; the device saw nothing it objected to.
  int readsOfLastStep = 0;
  // Counts reads backwards from the box to the failing step's last write.
  for (auto e = box; e != events.begin() && (e - 1)->ev != "set_feature"; --e) {
    readsOfLastStep += (e - 1)->ev == "get_feature";
  }
  EXPECT_EQ(readsOfLastStep, 100);
  EXPECT_TRUE(device->Faults().empty());
  // Nothing is closed or reset on this path.
  EXPECT_NE(UpgradeState.writeHandle, hid::kInvalidHandle);
  EXPECT_EQ(UpgradeState.busy.Load(), 1u);
}

// LastVerify is occurrence 11 because 9000 bytes make objects of 4096, 4096 and 808. That gives 5
// + 5 + 1 batches (808 bytes fit into 33 reports, one batch). LastCreate is the third object's
// create.
INSTANTIATE_TEST_SUITE_P(
    Codes, StepFailures,
    ::testing::Values(
        FailureCase{"InitNew", CMD_FW_OTA_INIT_NEW, 1, L"CMD_FW_OTA_INIT_NEW Error", 1},
        FailureCase{"InitNewCheck", CMD_FW_INIT_NEW_CHECK, 1, L"CMD_FW_INIT_NEW_CHECK Error", 2},
        FailureCase{"FirstCreate", CMD_FW_OBJECT_CREATE, 1, L"CMD_FW_OBJECT_CREATE Error", 3},
        FailureCase{"LastCreate", CMD_FW_OBJECT_CREATE, 3, L"CMD_FW_OBJECT_CREATE Error", 3},
        FailureCase{"FirstVerify", CMD_FW_OBJECT_VERIFY, 1, L"检验失败", 4},
        FailureCase{"LastVerify", CMD_FW_OBJECT_VERIFY, 11, L"检验失败", 4},
        FailureCase{"Upgrade", CMD_FW_UPGRADE, 1, L"CMD_FW_UPGRADE Error", 5},
        FailureCase{"McuReset", CMD_FW_MCU_RESET, 1, L"CMD_FW_MCU_RESET Error", 6}),
    [](const auto& p) { return std::string(p.param.name); });

// The clock reads 10 + 99 × 100 = 9910: a 10 ms settle before the first read, then a 100 ms poll
// between each of the 100 reads, after which the worker gives up with code 1.
TEST_F(Worker, NeverAnsweringDeviceFailsTheFirstStepAfterItsReads) {
  Upgrade(MakeImage(1000), {.answerFaults = {{CMD_FW_OTA_INIT_NEW, 0, AnswerFault::Kind::never}}});
  EXPECT_EQ(sim::NowMs(), 10u + 99 * 100);
  EXPECT_EQ(EventsNamed("set_feature").size(), 1u);
  EXPECT_EQ(EventsNamed("get_feature").size(), 100u);
  EXPECT_EQ(DrainPosted(), (std::vector<PostedMessage>{{dialog_.Window(), WM_OTA_RESULT, 0, 1}}));
}

// The worker is run on the test thread. Every write fails, so the device never sees the init
// command, and the worker's reads end as they would with a silent device: result code 1.
TEST_F(Worker, FailedWritesLookLikeASilentDevice) {
  auto device = PlugOtaDevice();
  sim::SetInterfaceFaults(kOtaPath, {.failWrites = true});
  const auto image = MakeImage(1000);
  PrepareUpgrade(image, kTargetMouse, 40);
  UpgradeWorker(const_cast<std::uint8_t*>(image.data()));
  EXPECT_EQ(device->CommandsReceived(CMD_FW_OTA_INIT_NEW), 0);
  EXPECT_EQ(DrainPosted(), (std::vector<PostedMessage>{{dialog_.Window(), WM_OTA_RESULT, 0, 1}}));
}

TEST_F(Worker, PacingFollowsTheFixedPauses) {
  // A late verify answer shows the poll interval; the check step polls at 120 ms.
  const auto image = MakeImage(1200);
  Upgrade(image,
          {.answerFaults = {{CMD_FW_INIT_NEW_CHECK, 1, AnswerFault::Kind::late, 3},
                            {CMD_FW_OBJECT_VERIFY, 1, AnswerFault::Kind::late, 2}}},
          50);
  struct Timing {
    std::uint32_t before;  // pause right before the report (0: none required)
    // This is the sleep right after the report, before its first read.
    std::uint32_t settle;
    // This is the sleep between two reads of the same step.
    std::uint32_t poll;
  };
  const std::map<int, Timing> timing = {
      {CMD_FW_OTA_INIT_NEW, {0, 10, 100}},   {CMD_FW_INIT_NEW_CHECK, {0, 10, 120}},
      {CMD_FW_OBJECT_CREATE, {0, 100, 100}}, {CMD_FW_OBJECT_WRITE, {50, 0, 0}},
      {CMD_FW_OBJECT_VERIFY, {80, 10, 100}}, {CMD_FW_UPGRADE, {0, 500, 100}},
      {CMD_FW_MCU_RESET, {0, 10, 100}}};

  std::vector<transcript::TranscriptEvent> events;
  for (auto& e : transcript::TranscriptEvents()) {
    // Keeping only the worker's events, minus posts, makes each report directly adjacent to its
    // sleeps.
    if (e.thread == "worker" && e.ev != "post") events.push_back(e);
  }
  int lastCommand = -1;
  int reads = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    if (e.ev == "set_feature") {
      lastCommand = SentCommand(e);
      reads = 0;
      const auto& t = timing.at(lastCommand);
      // A data report's "before" pause is the 50 ms packet pause passed to Upgrade, and a verify's
      // is the fixed 80 ms.
      if (t.before != 0) {
        ASSERT_GT(i, 0u);
        EXPECT_EQ(events[i - 1].ev, "sleep");
        EXPECT_EQ(events[i - 1].Number("ms"), t.before) << "before command " << lastCommand;
      }
      if (t.settle != 0) {
        ASSERT_LT(i + 2, events.size());
        EXPECT_EQ(events[i + 1].Number("ms"), t.settle) << "settle of " << lastCommand;
        EXPECT_EQ(events[i + 2].ev, "get_feature");
      }
    } else if (e.ev == "get_feature") {
      ++reads;
      EXPECT_LE(reads, 100);
      // A sleep between two reads is a poll. The last read of a step is followed by a new report,
      // not a poll.
      if (i + 2 < events.size() && events[i + 2].ev == "get_feature") {
        EXPECT_EQ(events[i + 1].Number("ms"), timing.at(lastCommand).poll) << lastCommand;
      }
    }
  }
  // 1200 bytes: 48 reports of 25 in two batches.
  const std::uint64_t total =
      (10) + (10 + 2 * 120) + (100) + 48 * 50 + 2 * 80 + (10 + 100) + 10 + 500 + 10;
  // 10 for init, 10 + 2 × 120 for the check answered after two polls, 100 for the create, and 48 ×
  // 50 before the data reports. Then 2 × 80 before the verifies, 10 + 100 for the late first
  // verify, 10 for the second, 500 for upgrade and 10 for reset.
  EXPECT_EQ(sim::NowMs(), total);
}

struct BadAnnouncementCase {
  const char* name;
  std::uint16_t packetSize;
  std::uint16_t perBatch;
};

class UnservableParameters : public Worker,
                             public ::testing::WithParamInterface<BadAnnouncementCase> {};

// An announcement the worker cannot serve, arriving in the very first answer, fails init after one
// send and one read, with its box and code 1.
TEST_P(UnservableParameters, InTheFirstAnswerEndTheUpgradeBeforeData) {
  const auto& c = GetParam();
  Upgrade(MakeImage(5000), {.packetSize = c.packetSize, .packetsPerBatch = c.perBatch});
  EXPECT_EQ(EventsNamed("set_feature").size(), 1u);
  EXPECT_EQ(EventsNamed("get_feature").size(), 1u);
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{L"CMD_FW_OTA_INIT_NEW Error"});
  EXPECT_EQ(DrainPosted(), (std::vector<PostedMessage>{{dialog_.Window(), WM_OTA_RESULT, 0, 1}}));
}

// Each iteration calls SetUp and TearDown itself, so the create case and the verify case each get
// a fresh machine. The bad announcement arrives in the second answer to that command.
TEST_P(UnservableParameters, InALaterAnswerEndThatStep) {
  const auto& c = GetParam();
  for (const auto& [command, code] :
       {std::pair{CMD_FW_OBJECT_CREATE, 3}, std::pair{CMD_FW_OBJECT_VERIFY, 4}}) {
    SetUp();
    const auto device =
        Upgrade(MakeImage(9000), {.reannouncements = {{command, 2, c.packetSize, c.perBatch}}});
    const auto posted = DrainPosted();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back(), (PostedMessage{dialog_.Window(), WM_OTA_RESULT, 0, code}));
    EXPECT_EQ(device->CommandsReceived(command), 2);
    const auto writes = EventsNamed("set_feature");
    EXPECT_EQ(SentCommand(writes.back()), command) << "nothing is sent after the failing step";
    const auto events = transcript::TranscriptEvents();
    const auto lastWrite = std::find_if(events.rbegin(), events.rend(),
                                        [](const auto& e) { return e.ev == "set_feature"; });
    EXPECT_EQ(std::count_if(events.rbegin(), lastWrite,
                            [](const auto& e) { return e.ev == "get_feature"; }),
              1)
        << "the announcing answer fails the step at once";
    TearDown();
  }
}

// Packet sizes of 0, 56 and 0xFFFF and a batch size of 0 are all refused, while 55 works in the
// tests above.
INSTANTIATE_TEST_SUITE_P(Cases, UnservableParameters,
                         ::testing::Values(BadAnnouncementCase{"PacketSizeZero", 0, 10},
                                           BadAnnouncementCase{"PacketSize56", 56, 10},
                                           BadAnnouncementCase{"PacketSizeHuge", 0xFFFF, 1},
                                           BadAnnouncementCase{"BatchZero", 25, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Worker, ChangeAnnouncedMidObjectWaitsForTheNextObject) {
  // Announced in the second verify of object 0, used from object 1 on.
  const auto image = MakeImage(9000, 3);
  // Object 0 at 25/40 takes 164 reports and 5 verifies. Object 1 at 55/10 takes 75 reports in 8
  // batches, and the 808-byte object 2 takes 15 reports in 2 batches.
  const auto device = Upgrade(image, {.reannouncements = {{CMD_FW_OBJECT_VERIFY, 2, 55, 10}}});
  EXPECT_TRUE(device->Faults().empty()) << testing_support::Joined(device->Faults());
  EXPECT_TRUE(device->UpgradeComplete());
  EXPECT_EQ(device->Image(), image);
  EXPECT_EQ(DrainPosted().back(), (PostedMessage{dialog_.Window(), WM_OTA_RESULT, 1, 0}));
  // object 0: 164 reports in 5 batches; objects 1 and 2 at 55/10: 75 + 15 reports
  EXPECT_EQ(device->DataReportsReceived(), 164 + 75 + 15);
  EXPECT_EQ(device->CommandsReceived(CMD_FW_OBJECT_VERIFY), 5 + 8 + 2);
}

TEST_F(Worker, ChangeAnnouncedByACreateHoldsForItsObject) {
  const auto image = MakeImage(9000, 4);
  // Unlike a verify, a change announced by a create applies to that create's own object. At 50/3,
  // 82 reports take 28 batches and 17 reports take 6.
  const auto device = Upgrade(image, {.reannouncements = {{CMD_FW_OBJECT_CREATE, 2, 50, 3}}});
  EXPECT_TRUE(device->Faults().empty()) << testing_support::Joined(device->Faults());
  EXPECT_EQ(device->Image(), image);
  // object 0 at 25/40: 164 reports; objects 1 and 2 at 50/3: 82 + 17 reports
  EXPECT_EQ(device->DataReportsReceived(), 164 + 82 + 17);
  EXPECT_EQ(device->CommandsReceived(CMD_FW_OBJECT_VERIFY), 5 + 28 + 6);
}

// Sizes of 0 and one past kMaxImageSize are refused before any report is sent: the init box,
// result code 1 and nothing on the wire. Each size gets a fresh machine.
TEST_F(Worker, ImageSizesOutsideTheProtocolNeverReachTheWire) {
  for (const std::uint32_t size : {0u, kMaxImageSize + 1}) {
    SetUp();
    PlugOtaDevice();
    std::vector<std::uint8_t> image(size);
    PrepareUpgrade(image, kTargetMouse, 40);
    UpgradeWorker(image.data());
    EXPECT_TRUE(EventsNamed("set_feature").empty());
    EXPECT_EQ(headless::MessageBoxesShown(),
              std::vector<std::wstring>{L"CMD_FW_OTA_INIT_NEW Error"});
    EXPECT_EQ(DrainPosted(), (std::vector<PostedMessage>{{dialog_.Window(), WM_OTA_RESULT, 0, 1}}));
    TearDown();
  }
}

TEST_F(Worker, LargestImageFillsAll255Objects) {
  transcript::EnableTranscript(false);
  const auto image = MakeImage(kMaxImageSize, 9);
  // kMaxImageSize fills exactly 255 objects, so the range post is 255 × 6 = 1530.
  const auto device = Upgrade(image, {.packetSize = 55, .packetsPerBatch = 200});
  EXPECT_EQ(UpgradeState.objectCount, 255);
  EXPECT_TRUE(device->UpgradeComplete());
  EXPECT_EQ(device->Image(), image);
  EXPECT_EQ(DrainPosted().front(), (PostedMessage{dialog_.Window(), WM_OTA_PROGRESS, 0, 1530}));
}

// With a null dialog the worker still posts seven times and finishes the upgrade, but nothing
// arrives in the drained queue.
TEST_F(Worker, WithoutADialogThePostsReachNobodyAndTheWorkerStillEnds) {
  UpgradeState.dialog = nullptr;
  const auto image = MakeImage(100);
  const auto device = PlugOtaDevice();
  PrepareUpgrade(image, kTargetMouse, 40);
  UpgradeWorker(const_cast<std::uint8_t*>(image.data()));
  EXPECT_TRUE(device->UpgradeComplete());
  EXPECT_TRUE(DrainPosted().empty());
  // 100 bytes at 25 bytes per report give four data reports, hence four position posts.
  EXPECT_EQ(EventsNamed("post").size(), 7u);  // range, 4 positions, full, result
}

TEST_F(Worker, TranscriptOfAnUpgradeReadsBackWhole) {
  const auto image = MakeImage(4097);
  Upgrade(image);
  const auto back = testing_support::TranscriptReadBack();
  // The data reports in the file carry the image: the first one holds its first 25 bytes.
  const auto first = std::find_if(back.begin(), back.end(), [](const auto& e) {
    // A data report is recognised by hex characters 12–13 equalling "40".
    return e.ev == "set_feature" && e.Text("data").substr(12, 2) == "40";
  });
  ASSERT_NE(first, back.end());
  // The payload starts at hex character 18, so 50 hex characters are the first 25 image bytes.
  EXPECT_EQ(first->Text("data").substr(18, 50), transcript::HexBytes(std::span(image).first(25)));
  EXPECT_EQ(first->Number("len"), 64);
  EXPECT_EQ(first->thread, "worker");
}

}  // namespace
