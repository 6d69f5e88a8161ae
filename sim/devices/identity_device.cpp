/*
 * Models the identity collection: 9-byte feature reports with id 9, where the request must be the
 * bare identity command. SetFeature validates a request and marks the device as asked, and asked_
 * is never cleared. After that, every valid read copies the configured answer; before it, reads
 * get only the report id and zeros. Malformed writes or reads are recorded as faults and fail, and
 * faults and counters are read under the same mutex.
 */
#include "sim/devices/identity_device.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint8_t kReportId = 0x09;
constexpr std::uint8_t kIdentityCommand = 0x8F;
constexpr std::size_t kReportLength = 9;

}  // namespace

IdentityAnswer MouseIdentityAnswer(std::uint8_t model, std::uint8_t sensorByte) {
  // The answer is the report id, the command and 0x01, then the model in byte 3 and the sensor
  // byte in byte 5. The receiver form below puts its class in byte 4 and its sub code in byte 5.
  return {kReportId, kIdentityCommand, 0x01, model, 0x00, sensorByte, 0x00, 0x00, 0x00};
}

IdentityAnswer ReceiverIdentityAnswer(std::uint8_t receiverClass, std::uint8_t subCode) {
  return {kReportId, kIdentityCommand, 0x01, 0x00, receiverClass, subCode, 0x00, 0x00, 0x00};
}

IdentityDevice::IdentityDevice(IdentityDeviceOptions options) : options_(options) {}

bool IdentityDevice::SetFeature(std::span<const std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  // A refused request fails before any check, so it records no fault and counts nothing.
  if (options_.refuseRequest) return false;
  if (report.size() != kReportLength || report[0] != kReportId) {
    faults_.push_back("request of length " + std::to_string(report.size()) + " or wrong id");
    return false;
  }
  if (report[1] != kIdentityCommand ||
      !std::all_of(report.begin() + 2, report.end(), [](std::uint8_t b) { return b == 0; })) {
    faults_.push_back("request is not the bare identity command");
    return false;
  }
  ++requests_;
  asked_ = true;
  return true;
}

bool IdentityDevice::GetFeature(std::span<std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  if (options_.failAnswerRead) return false;
  if (report.size() != kReportLength || report[0] != kReportId) {
    faults_.push_back("read of length " + std::to_string(report.size()) + " or wrong id");
    return false;
  }
  // Unasked, the device has nothing to say but its report id.
  if (!asked_) {
    std::fill(report.begin() + 1, report.end(), std::uint8_t{0});
    return true;
  }
  std::copy(options_.answer.begin(), options_.answer.end(), report.begin());
  // Only reads that return the answer are counted; unasked reads are not.
  ++answers_;
  return true;
}

std::vector<std::string> IdentityDevice::Faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

int IdentityDevice::RequestsTaken() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int IdentityDevice::AnswersGiven() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

std::shared_ptr<IdentityDevice> IdentityAnswering(IdentityAnswer answer) {
  return std::make_shared<IdentityDevice>(IdentityDeviceOptions{.answer = answer});
}

}  // namespace sim
