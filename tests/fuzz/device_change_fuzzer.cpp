// The main dialog's device-change handler fed any event and any broadcast bytes: it reads
// only within the broadcast it is given, answers 1, and touches no flag but its own.
#include <algorithm>
#include <cstring>
#include <memory>

#include "app/device_arrival_watch.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  fuzzing::FreshMachine();
  static constexpr ui::WParam kEvents[] = {
      kDbtDeviceArrival, kDbtDeviceRemoveComplete, 0x0007, 0x8001, 0x8003, 0x8006};
  const ui::WParam event = input.PickValueInArray(kEvents);
  const bool busy = input.ConsumeBool();
  const bool noBroadcast = input.ConsumeBool();
  UpgradeState.busy = busy ? 1 : 0;

  auto bytes = input.ConsumeRemainingBytes<std::uint8_t>();
  // Every broadcast has at least its size field, and is as long as that field says.
  if (bytes.size() < 4) bytes.resize(4);
  std::uint32_t claimed = 0;
  std::memcpy(&claimed, bytes.data(), 4);
  claimed = std::min(claimed, static_cast<std::uint32_t>(bytes.size()));
  std::memcpy(bytes.data(), &claimed, 4);
  auto broadcast = std::make_unique<std::uint8_t[]>(bytes.size());
  std::memcpy(broadcast.get(), bytes.data(), bytes.size());
  const auto lParam = noBroadcast ? ui::LParam{0} : reinterpret_cast<ui::LParam>(broadcast.get());

  const auto name = BroadcastInterfaceName(event, lParam);
  if (name) FUZZ_CHECK(name->size() * 2 + 28 <= bytes.size());
  FUZZ_CHECK(WatchDeviceArrival(event, lParam) == 1);
  FUZZ_CHECK(UpgradeState.busy.Load() == (busy ? 1u : 0u));
  if (!name) {
    FUZZ_CHECK(!UpgradeState.deviceListChanged);
    FUZZ_CHECK(!UpgradeState.awaitingBootDevice);
  }
  return 0;
}
