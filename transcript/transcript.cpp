/*
 * Keeps one process-wide transcript of events. Record stamps each event with the current clock's
 * milliseconds and the calling thread's name. It then passes the event to the observer and keeps
 * it if keeping is on, both under the store's mutex. The clock is a replaceable function pointer
 * and defaults to a steady clock scaled by a speed. Each event is written as one flat JSON object
 * per line. ParseJsonLine reads such a line back through LineParser, which accepts only flat
 * objects of strings, booleans and integers.
 */
#include "transcript/transcript.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <mutex>

#include "texts/utf8.h"

namespace transcript {
namespace {

struct TranscriptStore {
  // The flag is atomic so Record can test it without taking the mutex.
  std::atomic<bool> enabled{false};
  std::mutex mutex;
  std::vector<TranscriptEvent> events;
  bool keep = true;
  std::function<void(const TranscriptEvent&)> observer;
};

// A function-local static is built on first use, whatever the order in which files are
// initialized.
TranscriptStore& Store() {
  static TranscriptStore store;
  return store;
}

// Any thread that has not called MarkCurrentThreadAsWorker reports itself as "ui".
thread_local bool isWorkerThread = false;

using Steady = std::chrono::steady_clock;

struct SteadyClock {
  std::mutex mutex;
  Steady::time_point start = Steady::now();
  double speed = 1.0;
};

SteadyClock& TheSteadyClock() {
  static SteadyClock clock;
  return clock;
}

std::uint64_t SteadyClockMs() {
  auto& clock = TheSteadyClock();
  std::lock_guard lock(clock.mutex);
  const std::chrono::duration<double, std::milli> elapsed = Steady::now() - clock.start;
  // Elapsed time is scaled by the speed and truncated: 1500.7 ms at speed 2.0 gives 3001.
  return static_cast<std::uint64_t>(elapsed.count() * clock.speed);
}

std::atomic<Clock>& TheClock() {
  // The pointer is atomic so that a clock swapped on one thread is seen by threads that are
  // recording.
  static std::atomic<Clock> clock{&SteadyClockMs};
  return clock;
}

// A small reader for the flat objects this file writes.
class LineParser {
 public:
  explicit LineParser(std::string_view text) : text_(text) {}

  // Accepts "{}" or comma-separated "key":value pairs. Nested objects and arrays are not values,
  // so lines holding them fail.
  std::optional<std::vector<std::pair<std::string, TranscriptValue>>> Object() {
    std::vector<std::pair<std::string, TranscriptValue>> members;
    if (!Take('{')) return std::nullopt;
    if (Take('}')) return End(std::move(members));
    do {
      auto key = String();
      if (!key || !Take(':')) return std::nullopt;
      auto value = Value();
      if (!value) return std::nullopt;
      members.emplace_back(std::move(*key), std::move(*value));
    } while (Take(','));
    if (!Take('}')) return std::nullopt;
    return End(std::move(members));
  }

 private:
  std::optional<std::vector<std::pair<std::string, TranscriptValue>>> End(
      std::vector<std::pair<std::string, TranscriptValue>> members) {
    SkipSpace();
    // Anything but whitespace after the closing brace fails, so "{} x" gives nullopt.
    if (pos_ != text_.size()) return std::nullopt;
    return members;
  }

  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n')) {
      ++pos_;
    }
  }

  bool Take(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool TakeWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::optional<TranscriptValue> Value() {
    SkipSpace();
    if (pos_ >= text_.size()) return std::nullopt;
    if (text_[pos_] == '"') {
      auto s = String();
      if (!s) return std::nullopt;
      return TranscriptValue{std::move(*s)};
    }
    if (TakeWord("true")) return TranscriptValue{true};
    if (TakeWord("false")) return TranscriptValue{false};
    // Only integers are read: for "1.5" the 1 is taken, then '.' is neither ',' nor '}', so the
    // object fails.
    std::int64_t number = 0;
    const char* first = text_.data() + pos_;
    const auto [end, error] = std::from_chars(first, text_.data() + text_.size(), number);
    if (error != std::errc{} || end == first) return std::nullopt;
    pos_ += static_cast<std::size_t>(end - first);
    return TranscriptValue{number};
  }

  std::optional<unsigned> Hex4() {
    // Exactly four hex digits of either case are needed: "00e9" gives 0xE9.
    if (pos_ + 4 > text_.size()) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] =
        std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16);
    if (error != std::errc{} || end != text_.data() + pos_ + 4) return std::nullopt;
    pos_ += 4;
    return value;
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      const char escaped = text_[pos_++];
      switch (escaped) {
        case '"':
        case '\\':
        case '/':
          out += escaped;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto unit = Hex4();
          if (!unit) return std::nullopt;
          char32_t code = *unit;
          if (code >= 0xD800 && code < 0xDC00 && TakeWord("\\u")) {
            auto low = Hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          }
          texts::AppendUtf8(out, code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// A linear search, so the first of repeated keys wins.
const TranscriptValue* TranscriptEvent::Find(std::string_view key) const {
  for (const auto& [name, value] : fields) {
    if (name == key) return &value;
  }
  return nullptr;
}

// A missing key or one of another type gives "", just as Number gives 0 and Flag gives false.
std::string TranscriptEvent::Text(std::string_view key) const {
  const auto* value = Find(key);
  const auto* text = value ? std::get_if<std::string>(value) : nullptr;
  return text ? *text : std::string{};
}

std::int64_t TranscriptEvent::Number(std::string_view key) const {
  const auto* value = Find(key);
  const auto* number = value ? std::get_if<std::int64_t>(value) : nullptr;
  return number ? *number : 0;
}

bool TranscriptEvent::Flag(std::string_view key) const {
  const auto* value = Find(key);
  const auto* flag = value ? std::get_if<bool>(value) : nullptr;
  return flag && *flag;
}

// Turning the transcript off keeps the events already stored.
void EnableTranscript(bool on) {
  Store().enabled = on;
}
bool TranscriptEnabled() {
  return Store().enabled;
}

void UseClock(Clock clock) {
  // Passing nullptr goes back to the steady clock.
  TheClock() = clock != nullptr ? clock : &SteadyClockMs;
}

void UseSteadyClock(double speed) {
  auto& clock = TheSteadyClock();
  {
    std::lock_guard lock(clock.mutex);
    clock.start = Steady::now();
    // A speed of zero or less is taken as 1.0. The start is reset, so times count from this call.
    clock.speed = speed > 0 ? speed : 1.0;
  }
  UseClock(&SteadyClockMs);
}

void ClearTranscript() {
  auto& store = Store();
  std::lock_guard lock(store.mutex);
  store.events.clear();
}

void Record(std::string ev, std::vector<std::pair<std::string, TranscriptValue>> fields) {
  auto& store = Store();
  if (!store.enabled) return;
  // The clock and the thread name are read before the lock is taken.
  TranscriptEvent event{TheClock().load()(), CurrentThreadName(), std::move(ev), std::move(fields)};
  std::lock_guard lock(store.mutex);
  // The observer runs under the store's mutex, which is not recursive, so it must not call Record
  // or the other functions here that lock the store.
  if (store.observer) store.observer(event);
  if (store.keep) store.events.push_back(std::move(event));
}

void KeepTranscriptEvents(bool keep) {
  auto& store = Store();
  std::lock_guard lock(store.mutex);
  store.keep = keep;
}

bool TranscriptEventsKept() {
  auto& store = Store();
  std::lock_guard lock(store.mutex);
  return store.keep;
}

void ObserveTranscript(std::function<void(const TranscriptEvent&)> observer) {
  auto& store = Store();
  std::lock_guard lock(store.mutex);
  store.observer = std::move(observer);
}

std::vector<TranscriptEvent> TranscriptEvents() {
  auto& store = Store();
  std::lock_guard lock(store.mutex);
  // Callers get a copy taken under the lock.
  return store.events;
}

std::string ToJsonLine(const TranscriptEvent& event) {
  // t, thread and ev come first, then the fields in their order, for example
  // {"t":5,"thread":"ui","ev":"hid_open",…}.
  std::string line = "{\"t\":" + std::to_string(event.t) + ",\"thread\":";
  AppendJsonString(line, event.thread);
  line += ",\"ev\":";
  AppendJsonString(line, event.ev);
  for (const auto& [key, value] : event.fields) {
    line += ',';
    AppendJsonString(line, key);
    line += ':';
    if (const auto* text = std::get_if<std::string>(&value)) {
      AppendJsonString(line, *text);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
      line += *flag ? "true" : "false";
    } else {
      line += std::to_string(std::get<std::int64_t>(value));
    }
  }
  line += '}';
  return line;
}

std::optional<TranscriptEvent> ParseJsonLine(std::string_view line) {
  auto members = LineParser(line).Object();
  if (!members) return std::nullopt;
  TranscriptEvent event;
  bool haveTime = false, haveThread = false, haveEv = false;
  for (auto& [key, value] : *members) {
    // A negative t, or t, thread or ev holding another type, is kept as an ordinary field. A
    // repeated key overwrites the earlier one.
    if (key == "t" && std::holds_alternative<std::int64_t>(value) &&
        std::get<std::int64_t>(value) >= 0) {
      event.t = static_cast<std::uint64_t>(std::get<std::int64_t>(value));
      haveTime = true;
    } else if (key == "thread" && std::holds_alternative<std::string>(value)) {
      event.thread = std::get<std::string>(value);
      haveThread = true;
    } else if (key == "ev" && std::holds_alternative<std::string>(value)) {
      event.ev = std::get<std::string>(value);
      haveEv = true;
    } else {
      event.fields.emplace_back(std::move(key), std::move(value));
    }
  }
  // A line missing any of the three required members is refused.
  if (!haveTime || !haveThread || !haveEv) return std::nullopt;
  return event;
}

void MarkCurrentThreadAsWorker() {
  isWorkerThread = true;
}
std::string CurrentThreadName() {
  return isWorkerThread ? "worker" : "ui";
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const auto b : bytes) {
    // Each byte becomes two lowercase digits: {0x0A, 0xFF} gives "0aff".
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

void RecordHidOpen(std::wstring_view path, const char* access, bool ok) {
  Record("hid_open", {{"path", Utf8(path)}, {"access", std::string(access)}, {"ok", ok}});
}

void RecordReportCall(const char* ev, std::wstring_view path, std::span<const std::uint8_t> report,
                      bool ok) {
  // Returning early when the transcript is off avoids building the hex string of every report.
  if (!TranscriptEnabled()) return;
  Record(ev, {{"path", Utf8(path)},
              {"len", static_cast<std::int64_t>(report.size())},
              {"data", HexBytes(report)},
              {"ok", ok}});
}

}  // namespace transcript
