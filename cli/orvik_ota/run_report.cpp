/*
 * Turns the run's events either into lines for a person, through the terminal display and error
 * output, or into one JSON object per line built with JsonObject. The json flag set at
 * construction picks the path in each method. Event writes every JSON line under the mutex. The
 * progress path also remembers the last bar told, so that repeated reports are dropped until
 * EndProgress resets it.
 */
#include "cli/orvik_ota/run_report.h"

#include "cli/orvik_ota/json_object.h"
#include "texts/text_table.h"
#include "update/upgrade_steps.h"

namespace orvik_ota {
namespace {

using texts::TextId;
using texts::Utf8Format;
using texts::Utf8Text;

// Copies the table's name of the id, so the event owns its text.
std::string IdName(TextId id) {
  return std::string(texts::TextIdName(id));
}

JsonObject EventOf(std::string_view name) {
  JsonObject event;
  event.Text("event", name);
  return event;
}

}  // namespace

std::optional<std::string> ShownTextId(const std::string& text) {
  const std::wstring wide = texts::Wide(text);
  // A step's error first: those stay English in every language.
  if (auto step = StepErrorIdOf(wide)) return step;
  // Otherwise the text table's id for a text it shows, in the current language.
  if (const auto id = texts::IdOfShown(wide)) return IdName(*id);
  return std::nullopt;
}

// out_ is declared before display_, so it is copied from `out` before display_ is built from the
// moved `out`.
RunReport::RunReport(console::Writer out, console::Writer err, bool terminal, bool json)
    : out_(out),
      err_(std::move(err)),
      json_(json),
      display_(std::move(out), terminal, /*progressLines=*/true, Utf8Text(TextId::otaProgress)) {}

// The lock keeps lines that different threads report from interleaving on the output.
void RunReport::Event(const std::string& line) {
  std::lock_guard lock(mutex_);
  out_(line);
}

void RunReport::Started(std::string_view command, std::string_view target) {
  if (!json_) return;
  auto event = EventOf("started");
  event.Text("command", command);
  if (!target.empty()) event.Text("class", target);
  event.Text("language", texts::LanguageTag(texts::Language()));
  Event(event.Line());
}

void RunReport::Status(const std::string& text) {
  if (!json_) {
    display_.Line(Utf8Format(TextId::otaStatusLine, {{"text", text}}));
    return;
  }
  Event(EventOf("status").OptionalText("id", ShownTextId(text)).Text("text", text).Line());
}

void RunReport::MessageBox(const std::string& text) {
  if (!json_) {
    display_.Line(Utf8Format(TextId::otaMessageBoxLine, {{"text", text}}));
    return;
  }
  Event(EventOf("message_box").OptionalText("id", ShownTextId(text)).Text("text", text).Line());
}

void RunReport::Progress(std::string_view bar, int high, int position,
                         std::optional<long long> secondsLeft, const std::string& note) {
  if (!json_) {
    display_.Bar(high, position, note);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // A report of the same range and position as the last one makes no event. The check and the
    // update share one lock.
    if (high == high_ && position == position_) return;
    high_ = high;
    position_ = position;
  }
  Event(EventOf("progress")
            .Text("bar", bar)
            .Number("position", position)
            .Number("range", high)
            .OptionalNumber("seconds_left", secondsLeft)
            .Line());
}

// Setting both to -1 means the next bar's first report goes out, even when it equals the last
// report of the previous bar.
void RunReport::EndProgress() {
  if (!json_) {
    display_.EndBar();
    return;
  }
  std::lock_guard lock(mutex_);
  high_ = -1;
  position_ = -1;
}

void RunReport::Note(TextId id, const std::string& text) {
  if (!json_) {
    display_.Line(text);
    return;
  }
  Event(EventOf("note").Text("id", IdName(id)).Text("text", text).Line());
}

// For a person a problem goes straight to the error output with a newline, bypassing the display.
void RunReport::Problem(TextId id, const std::string& text) {
  if (!json_) {
    err_(text + "\n");
    return;
  }
  Event(EventOf("problem").Text("id", IdName(id)).Text("text", text).Line());
}

void RunReport::Device(const ListedDevice& device) {
  if (!json_) {
    display_.Line(ListingLine(device));
    return;
  }
  std::optional<std::string> variant;
  // The one-character variant becomes a string, and the unsigned numbers widen to long long for
  // OptionalNumber.
  if (device.variant) variant = std::string(1, *device.variant);
  const auto number = [](std::optional<unsigned> value) {
    return value ? std::optional<long long>(*value) : std::nullopt;
  };
  Event(EventOf("device")
            .Text("kind", device.kindId)
            .Text("kind_text", device.kind)
            .OptionalNumber("model", number(device.modelNumber))
            .OptionalNumber("sensor", number(device.sensor))
            .OptionalText("variant", variant)
            .Text("model_text", device.model)
            .Numbers("images", device.images)
            .OptionalText("no_image", device.noImageId)
            .Text("image_text", device.image)
            .Texts("nodes", device.nodes)
            .Line());
}

void RunReport::Finished(const RunEnd& end) {
  // Without --json a run ends with no closing line of its own.
  if (!json_) return;
  Event(EventOf("finished")
            .Text("result", ExitStatusName(end.status))
            .Number("exit_status", static_cast<long long>(end.status))
            .Flag("written", end.written)
            .OptionalNumber("result_code", end.resultCode)
            .Line());
}

}  // namespace orvik_ota
