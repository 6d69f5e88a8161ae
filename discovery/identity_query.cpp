/*
 * Asks a mouse or receiver what it is through a pair of global handles opened afresh for each
 * query and closed as soon as it is over. The exchange clears both shared buffers in UpgradeState,
 * sends the identity request as a feature report, pauses, then reads the answer back into the
 * receive buffer. The decoders then read that buffer through Answer, so a query must decode
 * straight after its own exchange. An answer counts only when it echoes the command and carries
 * the ok byte.
 */
#include "discovery/identity_query.h"

#include "platform/os.h"
#include "state/upgrade_state.h"

hid::Handle identityReadHandle = hid::kInvalidHandle;
hid::Handle identityWriteHandle = hid::kInvalidHandle;

namespace {

constexpr std::uint8_t kIdentityReportId = 0x09;
constexpr std::uint8_t kIdentityCommand = 0x8F;
constexpr std::uint8_t kAnswerOk = 0x01;

// Closes the write handle first, unlike CloseIdentityHandles.
void CloseAfterQuery() {
  hid::Close(identityWriteHandle);
  hid::Close(identityReadHandle);
}

// One request, then one read of the answer into receiveBuffer; false when the device did
// not take the request or could not be read.
bool ExchangeIdentityReports(const std::wstring& path) {
  // Drops any handles still open from an earlier query before opening new ones.
  CloseIdentityHandles();
  identityReadHandle = hid::Open(path, hid::Access::read);
  identityWriteHandle = hid::Open(path, hid::Access::write);
  auto& send = UpgradeState.sendBuffer;
  auto& receive = UpgradeState.receiveBuffer;
  send.fill(0);
  receive.fill(0);
  send[0] = kIdentityReportId;
  send[1] = kIdentityCommand;
  if (!hid::SetFeature(identityWriteHandle, std::span(send).first(kIdentityReportLength))) {
    CloseAfterQuery();
    return false;
  }
  // Goes through os::Sleep, so in the demo the pause runs on the simulated clock.
  os::Sleep(kIdentityAnswerPauseMs);
  // Byte 0 names the feature report to be read.
  receive[0] = kIdentityReportId;
  const bool answered =
      hid::GetFeature(identityReadHandle, std::span(receive).first(kIdentityReportLength));
  CloseAfterQuery();
  return answered;
}

std::span<const std::uint8_t, kIdentityReportLength> Answer() {
  return std::span(UpgradeState.receiveBuffer).first<kIdentityReportLength>();
}

bool IsValidAnswer(std::span<const std::uint8_t, kIdentityReportLength> answer) {
  // Byte 1 echoes the command and byte 2 holds the ok code.
  return answer[1] == kIdentityCommand && answer[2] == kAnswerOk;
}

}  // namespace

void CloseIdentityHandles() {
  hid::Close(identityReadHandle);
  hid::Close(identityWriteHandle);
}

bool DecodeMouseIdentity(std::span<const std::uint8_t, kIdentityReportLength> answer,
                         std::uint8_t& model, std::uint8_t& sensor) {
  if (!IsValidAnswer(answer)) return false;
  const std::uint8_t sensorByte = answer[5];
  // Any byte outside 0xF0 to 0xF3 reads as the first sensor.
  sensor = sensorByte >= 0xF0 && sensorByte <= 0xF3 ? static_cast<std::uint8_t>(sensorByte - 0xF0)
                                                    : std::uint8_t{0};
  if (answer[3] < 1 || answer[3] > 5) return false;
  model = answer[3];
  return true;
}

bool DecodeReceiverIdentity(std::span<const std::uint8_t, kIdentityReportLength> answer,
                            std::uint8_t& model) {
  if (!IsValidAnswer(answer)) return false;
  const std::uint8_t receiverClass = answer[4];
  const std::uint8_t subCode = answer[5];
  // Class 1 gives model 1 whatever the sub-code; class 2 needs sub-code 0xFA for model 2 or 0xF0
  // for model 3, and any other pair leaves model unwritten.
  if (receiverClass == 1) {
    model = 1;
  } else if (receiverClass == 2 && subCode == 0xFA) {
    model = 2;
  } else if (receiverClass == 2 && subCode == 0xF0) {
    model = 3;
  } else {
    return false;
  }
  return true;
}

bool QueryMouseIdentity(std::wstring path, std::uint8_t& model, std::uint8_t& sensor) {
  // Decoding runs only after a successful exchange, so a failed one leaves model and sensor
  // untouched.
  return ExchangeIdentityReports(path) && DecodeMouseIdentity(Answer(), model, sensor);
}

bool QueryReceiverIdentity(std::wstring path, std::uint8_t& model) {
  return ExchangeIdentityReports(path) && DecodeReceiverIdentity(Answer(), model);
}
