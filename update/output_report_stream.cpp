/*
 * Streams an image as output reports with id 8, built in UpgradeState.sendBuffer. A header report
 * carries the size, data reports carry up to kOutputReportPayload bytes each, and a closing report
 * ends the stream. Every write seals the buffer with a checksum, then sends its first
 * kOutputReportLength bytes.
 */
#include "update/output_report_stream.h"

#include <algorithm>

#include "platform/hid.h"
#include "state/upgrade_state.h"

namespace {

constexpr std::uint8_t kOutputReportId = 8;

bool WriteOutputReport() {
  SealOutputReport();
  return hid::SetOutputReport(UpgradeState.writeHandle,
                              std::span(UpgradeState.sendBuffer).first(kOutputReportLength));
}

void StartOutputReport(std::uint8_t kind) {
  auto& report = UpgradeState.sendBuffer;
  report.fill(0);
  report[0] = kOutputReportId;
  report[2] = kind;
}

}  // namespace

// Byte 64 gets the low eight bits of the sum of bytes 0 to 63, so the buffer must hold at least 65
// bytes; each write reseals it.
void SealOutputReport() {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 64; ++i)
    sum = static_cast<std::uint8_t>(sum + UpgradeState.sendBuffer[i]);
  UpgradeState.sendBuffer[64] = sum;
}

bool SendOutputReportImage(std::span<const std::uint8_t> image) {
  auto& report = UpgradeState.sendBuffer;
  const auto size = static_cast<std::uint32_t>(image.size());
  report[0] = kOutputReportId;
  const std::uint8_t header[9] = {0x00,
                                  0x50,
                                  0x00,
                                  0x00,
                                  0x04,
                                  static_cast<std::uint8_t>(size),
                                  static_cast<std::uint8_t>(size >> 8),
                                  static_cast<std::uint8_t>(size >> 16),
                                  static_cast<std::uint8_t>(size >> 24)};
  // The header fills bytes 1 to 9: its 0x50 sits where StartOutputReport puts the kind, and the
  // size goes little-endian into bytes 6 to 9.
  std::copy(std::begin(header), std::end(header), report.begin() + 1);
  if (!WriteOutputReport()) return false;

  std::uint32_t offset = 0;
  for (;;) {
    StartOutputReport(0x51);
    const std::uint32_t n = std::min(kOutputReportPayload, size - offset);
    report[5] = static_cast<std::uint8_t>(n);
    std::copy_n(image.begin() + offset, n, report.begin() + 6);
    offset += n;
    if (!WriteOutputReport()) return false;
    // Only a short chunk ends the loop, so an image of exactly two full payloads sends three data
    // reports, the last of length 0.
    if (n != kOutputReportPayload) break;
  }

  StartOutputReport(0x52);
  return WriteOutputReport();
}
