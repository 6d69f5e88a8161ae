// The device model finds every kind of wrong report, so a passing upgrade test means
// the wire was right.
#include "sim/devices/ota_device.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/os.h"
#include "support/sim_machine.h"
#include "update/ota_messages.h"
#include "update/ota_reports.h"
#include "update/upgrade_worker.h"

namespace {

using testing_support::MakeImage;
using testing_support::SimMachine;

// Passes reports on to the device, changing the one with the given index (from 0).
class Corrupting : public sim::HidInterfaceModel {
 public:
  // The device is shared so the test can still read its faults and completion state after the
  // worker has finished with the wrapper.
  Corrupting(std::shared_ptr<sim::OtaDevice> device, int index,
             std::function<void(std::vector<std::uint8_t>&)> change)
      : device_(std::move(device)), index_(index), change_(std::move(change)) {}
  // Copies the report into a vector so the change can edit its bytes. Only SetFeature calls are
  // counted, so index 0 is the first report the worker sends.
  bool SetFeature(std::span<const std::uint8_t> report) override {
    std::vector<std::uint8_t> copy(report.begin(), report.end());
    // count_ only grows, so at most one report is changed and every later one passes through
    // untouched.
    if (count_++ == index_) change_(copy);
    return device_->SetFeature(copy);
  }
  // Answers are passed through uncounted, so the device's replies are never altered.
  bool GetFeature(std::span<std::uint8_t> report) override { return device_->GetFeature(report); }

 private:
  std::shared_ptr<sim::OtaDevice> device_;
  int index_;
  int count_ = 0;
  std::function<void(std::vector<std::uint8_t>&)> change_;
};

// Recomputes byte 1 as the 8-bit wrapping sum of bytes 2 to 63, so a changed field still carries a
// valid checksum and the device must catch the field itself. For example, bytes summing to 300
// give 44. The report needs at least 64 bytes.
void Reseal(std::vector<std::uint8_t>& r) {
  std::uint8_t sum = 0;
  for (std::size_t i = 2; i < 64; ++i) sum = static_cast<std::uint8_t>(sum + r[i]);
  r[1] = sum;
}

struct CorruptionCase {
  const char* name;
  int reportIndex;  // 0 init, 1 check, 2 create, 3.. data reports of object 0
  std::function<void(std::vector<std::uint8_t>&)> change;
};

// Each CorruptionCase runs one whole upgrade on the simulated machine with one report damaged.
class OtaDeviceChecks : public SimMachine, public ::testing::WithParamInterface<CorruptionCase> {};

// A damaged report must leave at least one recorded fault and an unfinished upgrade. The last
// message posted to the window must be WM_OTA_RESULT with wParam 0.
TEST_P(OtaDeviceChecks, FindsTheFaultAndTheUpgradeFails) {
  auto device = std::make_shared<sim::OtaDevice>();
  sim::PlugInterface(
      kOtaPath, std::make_shared<Corrupting>(device, GetParam().reportIndex, GetParam().change));
  const auto image = MakeImage(5000);
  PrepareUpgrade(image, kTargetMouse, 40);
  // The worker receives the image bytes as its thread argument.
  ASSERT_TRUE(os::StartThread(UpgradeWorker, const_cast<std::uint8_t*>(image.data())));
  // Waits for the worker to finish, so the checks below see the device's final state.
  sim::JoinWorkers();
  EXPECT_FALSE(device->Faults().empty());
  EXPECT_FALSE(device->UpgradeComplete());
  const auto posted = DrainPosted();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().message, WM_OTA_RESULT);
  EXPECT_EQ(posted.back().wParam, 0u);
}

// Matches the report order given for reportIndex: init, check and create come first.
const auto kData = 3;  // first data report

// Cases without Reseal break only the checksum. Cases with Reseal keep the checksum valid, so only
// the named field is wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, OtaDeviceChecks,
    ::testing::Values(CorruptionCase{"Checksum", kData, [](auto& r) { r[1] ^= 1; }},
                      CorruptionCase{"HeaderByte2", 1,
                                     [](auto& r) {
                                       // The checksum stays valid, so only the header byte is
                                       // wrong.
                                       r[2] = 0x66;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"SequenceNumber", 1,
                                     [](auto& r) {
                                       // The checksum stays valid, so only the sequence number is
                                       // wrong.
                                       r[4] = 2;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"CommandCounter", 2,
                                     [](auto& r) {
                                       // Raises the command counter by one, wrapping as a byte.
                                       r[7] += 1;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"DataCounter", kData,
                                     [](auto& r) {
                                       // The same counter change, made on the first data report.
                                       r[7] += 1;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"DataSequenceByte", kData,
                                     [](auto& r) {
                                       // Sets the sequence byte of the first data report.
                                       r[4] = 1;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"ObjectOffset", 2,
                                     [](auto& r) {
                                       // Changes the offset field of the create report.
                                       r[11] = 0x10;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"ObjectLength", 2,
                                     [](auto& r) {
                                       // Changes the length field of the create report.
                                       r[15] = 0x08;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"ShortDataReportMidObject", kData + 5,
                                     [](auto& r) {
                                       // This is the sixth data report of object 0. Byte 8 is cut
                                       // to 24, and byte 33 (9 + 24), the first byte past the
                                       // shortened payload, is zeroed. Padding therefore stays
                                       // zero, and only the early short report is wrong.
                                       r[8] = 24;
                                       r[9 + 24] = 0;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"LongerThanAnnounced", kData,
                                     [](auto& r) {
                                       // Byte 8 says 26 and byte 34 (9 + 25), the last of 26
                                       // payload bytes, is made non-zero. The report claims more
                                       // than was announced.
                                       r[8] = 26;
                                       r[34] = 1;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"PaddingNotZero", kData,
                                     [](auto& r) {
                                       // Only a byte in the padding changes, and the checksum is
                                       // resealed.
                                       r[50] = 1;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"PayloadByteChangedSoVerifySumDiffers", kData,
                                     [](auto& r) {
                                       // The report stays self-consistent. Only the sum the device
                                       // verifies over the whole object can reveal the change.
                                       r[10] ^= 0x40;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"InitNewSizeZero", 0,
                                     [](auto& r) {
                                       // Zeroes bytes 10 to 13 of the init report.
                                       r[10] = r[11] = r[12] = r[13] = 0;
                                       Reseal(r);
                                     }},
                      CorruptionCase{"UnknownCommand", 1,
                                     [](auto& r) {
                                       // Both byte 6 and byte 9 get the same value.
                                       r[6] = r[9] = 0x99;
                                       Reseal(r);
                                     }}),
    [](const auto& p) { return std::string(p.param.name); });

// A report needs report id 3 and all 64 bytes. A 63-byte report, or id 4 at full length, is
// refused by SetFeature, and id 4 is also refused by GetFeature.
TEST_F(SimMachine, DeviceRejectsAShortOrForeignReport) {
  sim::OtaDevice device;
  std::vector<std::uint8_t> report(63, 0);
  report[0] = 3;
  EXPECT_FALSE(device.SetFeature(report));
  std::vector<std::uint8_t> foreign(64, 0);
  foreign[0] = 4;
  EXPECT_FALSE(device.SetFeature(foreign));
  EXPECT_FALSE(device.GetFeature(foreign));
}

TEST_F(SimMachine, DeviceWithoutACommandAnswersNothingYet) {
  sim::OtaDevice device;
  // Filled with 0xEE so the check proves every byte after the id is overwritten with zero.
  std::vector<std::uint8_t> answer(64, 0xEE);
  answer[0] = 3;
  EXPECT_TRUE(device.GetFeature(answer));
  EXPECT_EQ(answer, [] {
    std::vector<std::uint8_t> expected(64, 0);
    expected[0] = 3;
    return expected;
  }());
}

}  // namespace
