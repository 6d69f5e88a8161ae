// The transcript to and from a stream: apart from the recording, so that a program that
// only records (the window records nothing at all) links no stream machinery.
#include <istream>
#include <ostream>

#include "transcript/transcript.h"

namespace transcript {

void WriteTranscript(std::ostream& out) {
  for (const auto& event : TranscriptEvents()) out << ToJsonLine(event) << '\n';
}

std::vector<TranscriptEvent> ReadTranscript(std::istream& in, std::size_t* badLine) {
  std::vector<TranscriptEvent> events;
  std::string line;
  std::size_t number = 0;
  if (badLine) *badLine = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    auto event = ParseJsonLine(line);
    if (!event) {
      if (badLine) *badLine = number;
      break;
    }
    events.push_back(std::move(*event));
  }
  return events;
}

}  // namespace transcript
