/*
 * Streams an image to a device in boot mode over feature report 4, using UpgradeState's send
 * buffer and handle pair. SendBootModeImage writes a start report, then sends the image in two
 * passes, kind 0x80 and then 0x82, pausing and reading an answer after each report.
 */
#include "update/boot_mode_stream.h"

#include <algorithm>

#include "platform/hid.h"
#include "platform/os.h"
#include "state/upgrade_state.h"

namespace {

constexpr std::uint8_t kBootReportId = 4;

bool WriteBootReport() {
  return hid::SetFeature(UpgradeState.writeHandle,
                         std::span(UpgradeState.sendBuffer).first(kBootReportLength));
}

// Reads the answer to the report just written; true when it does not refuse.
bool ReadAnswer(BootAnswerBuffer& answer, bool failedReadRefuses) {
  answer[0] = kBootReportId;
  const bool read = hid::GetFeature(UpgradeState.readHandle, answer);
  if (!read && failedReadRefuses) return false;
  // Bytes 1 and 2 both zero pass; a failed read that does not refuse is judged on what the buffer
  // already holds.
  return answer[1] == 0 && answer[2] == 0;
}

bool SendPass(std::span<const std::uint8_t> image, std::uint8_t kind, BootAnswerBuffer& answer) {
  auto& report = UpgradeState.sendBuffer;
  const auto size = static_cast<std::uint32_t>(image.size());
  std::uint32_t offset = 0;
  for (;;) {
    report.fill(0);
    report[0] = kBootReportId;
    // An image whose size is an exact multiple of kBootReportPayload ends with one extra report of
    // n = 0.
    const std::uint32_t n = std::min(kBootReportPayload, size - offset);
    report[1] = kind;
    report[2] = static_cast<std::uint8_t>(n);
    std::copy_n(image.begin() + offset, n, report.begin() + 5);
    offset += n;
    // Bytes 3 and 4 hold the running offset after this chunk, low byte first, cut to 16 bits.
    report[3] = static_cast<std::uint8_t>(offset);
    report[4] = static_cast<std::uint8_t>(offset >> 8);
    if (!WriteBootReport()) return false;
    os::Sleep(kBootAnswerPauseMs);
    if (!ReadAnswer(answer, true)) return false;
    if (n != kBootReportPayload) return true;
  }
}

}  // namespace

bool SendBootModeImage(std::span<const std::uint8_t> image, BootAnswerBuffer& answer) {
  answer.fill(0);
  answer[0] = kBootReportId;
  auto& report = UpgradeState.sendBuffer;
  // Bytes past 2 keep what the buffer last held.
  report[0] = kBootReportId;
  report[1] = 0x81;
  report[2] = 0x00;
  if (!WriteBootReport()) return false;
  // The start report's answer passes when its read fails: the buffer then holds zeros.
  if (!ReadAnswer(answer, false)) return false;
  return SendPass(image, 0x80, answer) && SendPass(image, 0x82, answer);
}

bool SendBootModeEndReport() {
  auto& report = UpgradeState.sendBuffer;
  report.fill(0);
  report[0] = kBootReportId;
  report[1] = 0x83;
  report[2] = 0x00;
  return WriteBootReport();
}
