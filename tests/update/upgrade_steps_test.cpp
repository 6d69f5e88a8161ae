// The pause model of an upgrade against the worker itself: the same upgrades, run on the
// virtual clock with devices that answer at once, take exactly the model's time.
#include "update/upgrade_steps.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "discovery/identity_query.h"
#include "tools/orvik_sim/estimate.h"
#include "update/firmware_catalogue.h"

namespace {

std::uint32_t DelayOf(std::uint16_t image) {
  const bool mouse = image == kImageMouseT81Sensor3395 || image == kImageMouseT81Sensor3950 ||
                     image == kImageMouseT82Sensor3395 || image == kImageMouseT82Sensor3950;
  return mouse ? kMouseDataReportPauseMs : kReceiverDataReportPauseMs;
}

TEST(UpgradePauses, EqualTheWorkersTimeForEveryMainImageAndPacketSize) {
  const std::uint16_t secondImages[] = {kImageReceiver8KModel2Second, kImageReceiver8KModel3Second};
  for (const orvik_sim::PacketParameters packets :
       {orvik_sim::PacketParameters{25, 40}, orvik_sim::PacketParameters{55, 10}}) {
    std::size_t checked = 0;
    for (const auto& estimate : orvik_sim::EstimateUpgrades(packets)) {
      if (std::find(std::begin(secondImages), std::end(secondImages), estimate.image) !=
          std::end(secondImages)) {
        continue;
      }
      const auto image = LoadFirmwareImage(estimate.image);
      ASSERT_TRUE(image);
      ASSERT_TRUE(estimate.completed) << estimate.what;
      EXPECT_EQ(
          UpgradePausesMs(image->size, packets.size, packets.perBatch, DelayOf(estimate.image)) +
              // The estimate starts at the click, whose scan asks the device what it is.
              kIdentityAnswerPauseMs,
          estimate.ms)
          << estimate.what << " at " << packets.size << "x" << packets.perBatch;
      ++checked;
    }
    EXPECT_EQ(checked, 7u);
  }
}

TEST(UpgradePauses, NothingToSendTakesNoTime) {
  EXPECT_EQ(UpgradePausesMs(0, 25, 40, 40), 0u);
  EXPECT_EQ(UpgradePausesMs(4096, 0, 40, 40), 0u);
  EXPECT_EQ(UpgradePausesMs(4096, 25, 0, 40), 0u);
  // One byte: one object of one report in one batch.
  EXPECT_EQ(UpgradePausesMs(1, 25, 40, 40), 10u + 10 + 100 + 40 + 80 + 10 + 500 + 10);
}

}  // namespace
