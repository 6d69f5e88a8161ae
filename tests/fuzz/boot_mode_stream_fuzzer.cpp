// The feature-report-4 stream of a receiver in boot mode, against a device that answers
// anything: it never writes more reports than the image needs, and it reports success
// only when every report went out.
#include "fuzz_machine.h"
#include "update/boot_mode_stream.h"

namespace {

const std::wstring kPath = L"\\\\?\\hid#vid_093a&pid_9999#fuzz#{4d1e55b2}";

// The start report, then each pass: full reports and one shorter (perhaps empty) last one.
std::size_t ReportsFor(std::size_t imageSize) {
  return 1 + 2 * (imageSize / kBootReportPayload + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  fuzzing::FreshMachine();
  const auto imageSize = input.ConsumeIntegralInRange<std::size_t>(0, 600);
  const auto image = input.ConsumeBytes<std::uint8_t>(imageSize);
  auto device = std::make_shared<fuzzing::ScriptedReports>(input);
  sim::PlugInterface(kPath, device);
  OpenHandlePair(kPath);

  BootAnswerBuffer answer{};
  const bool sent = SendBootModeImage(image, answer);
  const auto written = static_cast<std::size_t>(device->Writes());
  FUZZ_CHECK(written <= ReportsFor(image.size()));
  if (sent) FUZZ_CHECK(written == ReportsFor(image.size()));
  SendBootModeEndReport();
  FUZZ_CHECK(static_cast<std::size_t>(device->Writes()) == written + 1);
  fuzzing::CloseEverything();
  return 0;
}
