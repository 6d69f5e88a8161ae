// The transcript of a run: every HID call, pause, posted message, message box and status
// text, with its time and thread, as JSON Lines. The simulated machine and orvik-ota's
// --transcript both write it.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "texts/utf8.h"

namespace transcript {

using TranscriptValue = std::variant<std::int64_t, std::string, bool>;

struct TranscriptEvent {
  std::uint64_t t = 0;
  std::string thread;
  std::string ev;
  std::vector<std::pair<std::string, TranscriptValue>> fields;

  const TranscriptValue* Find(std::string_view key) const;
  // Typed reads; a missing or differently typed field reads as empty, 0 or false.
  std::string Text(std::string_view key) const;
  std::int64_t Number(std::string_view key) const;
  bool Flag(std::string_view key) const;
};

// Where the events' times come from, in milliseconds: the clock the run's pauses go by.
// Until one is given, the real time since the transcript was first used.
using Clock = std::uint64_t (*)();
void UseClock(Clock clock);
// Real time from now, scaled by `speed` as pauses shortened by that factor are, so the
// times stay in the devices' milliseconds.
void UseSteadyClock(double speed = 1.0);

// Recording is off until a test or tool turns it on.
void EnableTranscript(bool on);
bool TranscriptEnabled();
void ClearTranscript();
void Record(std::string ev, std::vector<std::pair<std::string, TranscriptValue>> fields = {});
std::vector<TranscriptEvent> TranscriptEvents();
// Whether recorded events are kept for TranscriptEvents and WriteTranscript (they are
// until told otherwise). A tool that only observes them turns this off and runs a long
// scenario in constant memory.
void KeepTranscriptEvents(bool keep);
bool TranscriptEventsKept();
// Called with each event as it is recorded, on the recording thread and in transcript
// order, so a tool can show events as they happen; it must not record. Null stops it.
void ObserveTranscript(std::function<void(const TranscriptEvent&)> observer);

std::string ToJsonLine(const TranscriptEvent& event);
// UTF-8 text as a JSON string, quoted, with only what JSON requires escaped.
void AppendJsonString(std::string& out, std::string_view text);
// Nullopt when the line is not one flat JSON object of string, integer and boolean values.
std::optional<TranscriptEvent> ParseJsonLine(std::string_view line);
void WriteTranscript(std::ostream& out);
// Stops at the first line that does not parse; its number is reported through badLine.
std::vector<TranscriptEvent> ReadTranscript(std::istream& in, std::size_t* badLine = nullptr);

// "ui" for the thread that runs the dialog, "worker" for threads the program starts.
void MarkCurrentThreadAsWorker();
std::string CurrentThreadName();

std::string HexBytes(std::span<const std::uint8_t> bytes);
using texts::Utf8;

// The events every HID backend records alike: an open of a path (access "read", "write"
// or "query"), and a report call (set_feature, get_feature, set_output) with the bytes
// it carried; a report's bytes are spelled out only while recording is on.
void RecordHidOpen(std::wstring_view path, const char* access, bool ok);
void RecordReportCall(const char* ev, std::wstring_view path, std::span<const std::uint8_t> report,
                      bool ok);

}  // namespace transcript
