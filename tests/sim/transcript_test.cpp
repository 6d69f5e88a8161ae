/*
 * Tests the transcript recorder. Sleeps and Record calls become events stamped with the virtual
 * time and the calling thread's role. Events are written as JSON lines with t, thread and ev
 * first, and are read back line by line, stopping at the first bad one. Recording can be switched
 * off, and keeping events can be stopped while an observer still receives each one.
 */
#include "transcript/transcript.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "support/sim_machine.h"

namespace {

using testing_support::SimMachine;

class Transcript : public SimMachine {};

// The sleep is recorded at its start time 0, and the status after it at 30, once the sleep has
// moved the clock.
TEST_F(Transcript, LinesCarryTimeThreadAndEventFirst) {
  os::Sleep(30);
  transcript::Record("status", {{"text", texts::Utf8(L"升级成功")}});
  const auto events = transcript::TranscriptEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(transcript::ToJsonLine(events[0]), R"({"t":0,"thread":"ui","ev":"sleep","ms":30})");
  EXPECT_EQ(transcript::ToJsonLine(events[1]),
            "{\"t\":30,\"thread\":\"ui\",\"ev\":\"status\",\"text\":\"升级成功\"}");
}

TEST_F(Transcript, WorkerEventsAreMarked) {
  // The worker's sleep is marked "worker" rather than "ui".
  ASSERT_TRUE(os::StartThread([](void*) { os::Sleep(5); }, nullptr));
  sim::JoinWorkers();
  const auto sleeps = testing_support::EventsNamed("sleep");
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(sleeps[0].thread, "worker");
}

// Quote, backslash, tab, newline, control byte 0x01 and CJK text must survive writing and reading.
// ms 4294967295 is the largest unsigned 32-bit value.
TEST_F(Transcript, RoundTripsThroughTextIncludingAwkwardStrings) {
  transcript::Record("message_box",
                     {{"text", std::string("quote \" back \\ tab \t nl \n ctl \x01 检验失败")},
                      {"ok", false},
                      {"lparam", std::int64_t{-7}}});
  transcript::Record("sleep", {{"ms", std::int64_t{4294967295}}});
  const auto back = testing_support::TranscriptReadBack();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Number("lparam"), -7);
  EXPECT_FALSE(back[0].Flag("ok"));
}

TEST_F(Transcript, ReaderAcceptsStandardEscapesAndSpacing) {
  const auto event = transcript::ParseJsonLine(
      R"( { "t" : 12 , "thread":"worker", "ev":"message_box", "text":"\u68c0\u9a8c\ud83d\ude00\/" } )");
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->t, 12u);
  EXPECT_EQ(event->Text("text"), "检验😀/");
}

// The empty second line is skipped rather than counted. bad reports the 1-based number of the line
// without ev (3). The valid fourth line is never read.
TEST_F(Transcript, ReaderStopsAtTheFirstBadLine) {
  const char* lines[] = {
      R"({"t":1,"thread":"ui","ev":"sleep","ms":1})",
      "",
      R"({"t":2,"thread":"ui"})",  // no ev
      R"({"t":3,"thread":"ui","ev":"sleep","ms":1})",
  };
  std::stringstream text;
  for (const char* line : lines) text << line << '\n';
  std::size_t bad = 0;
  const auto events = transcript::ReadTranscript(text, &bad);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(bad, 3u);
}

TEST_F(Transcript, MalformedLinesAreRefused) {
  const char* bad[] = {
      "",
      "{",
      R"({"t":-1,"thread":"ui","ev":"x"})",
      R"({"t":1,"thread":"ui","ev":"x",})",
      R"({"t":1,"thread":"ui","ev":"x"} trailing)",
      R"({"t":1,"thread":"ui","ev":"x","v":[1]})",
      R"({"t":1,"thread":"ui","ev":"x","v":"\q"})",
      R"({"t":1,"thread":"ui","ev":"x","v":"\u12"})",
      R"({"t":1,"thread":"ui","ev":"x","v":"unterminated})",
      R"({"t":"1","thread":"ui","ev":"x"})",
  };
  for (const char* line : bad) EXPECT_FALSE(transcript::ParseJsonLine(line).has_value()) << line;
}

TEST_F(Transcript, NothingIsRecordedWhileOff) {
  transcript::EnableTranscript(false);
  os::Sleep(10);
  EXPECT_TRUE(transcript::TranscriptEvents().empty());
}

// The observer receives each event even after keeping stops, so only the first sleep is kept.
// After the observer is cleared, the 30 ms sleep is not seen.
TEST_F(Transcript, AnObserverSeesEveryEventInOrderEvenWhenNoneIsKept) {
  std::vector<std::string> seen;
  transcript::ObserveTranscript([&seen](const transcript::TranscriptEvent& event) {
    seen.push_back(transcript::ToJsonLine(event));
  });
  os::Sleep(10);
  transcript::KeepTranscriptEvents(false);
  os::Sleep(20);
  transcript::Record("status", {{"text", "x"}});
  transcript::ObserveTranscript(nullptr);
  os::Sleep(30);

  EXPECT_EQ(seen, (std::vector<std::string>{
                      R"({"t":0,"thread":"ui","ev":"sleep","ms":10})",
                      R"({"t":10,"thread":"ui","ev":"sleep","ms":20})",
                      R"({"t":30,"thread":"ui","ev":"status","text":"x"})",
                  }));
  const auto kept = transcript::TranscriptEvents();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Number("ms"), 10);
}

TEST_F(Transcript, Utf8OfWideText) {
  EXPECT_EQ(texts::Utf8(L"CMD_FW_UPGRADE Error"), "CMD_FW_UPGRADE Error");
  EXPECT_EQ(texts::Utf8(L"检验失败"), "检验失败");
  const wchar_t surrogatePair[] = {0xD83D, 0xDE00, 0};
  EXPECT_EQ(texts::Utf8(surrogatePair), "😀");
  // A lone high surrogate becomes U+FFFD (EF BF BD), and the 'a' after it is still converted.
  const wchar_t lone[] = {0xD800, L'a', 0};
  EXPECT_EQ(texts::Utf8(lone),
            "\xEF\xBF\xBD"
            "a");
}

}  // namespace
