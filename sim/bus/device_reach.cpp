/*
 * Records which simulated device paths the program's hid::ReachesRealDevice reports as real
 * hardware. Either every path counts while the all-real switch is on, or only the paths named one
 * by one since the switch was last set. One mutex guards both.
 */
#include "sim/bus/device_reach.h"

#include <mutex>
#include <set>

#include "platform/hid.h"

namespace sim {
namespace {

struct Reach {
  std::mutex mutex;
  bool allReal = false;
  std::set<std::wstring> realPaths;
};

Reach& TheReach() {
  static Reach reach;
  return reach;
}

}  // namespace

void PretendDevicesAreReal(bool real) {
  auto& reach = TheReach();
  std::lock_guard lock(reach.mutex);
  reach.allReal = real;
  // Setting the switch either way drops the paths named one by one, so turning it off leaves no
  // path real.
  reach.realPaths.clear();
}

void PretendDeviceIsReal(const std::wstring& path) {
  auto& reach = TheReach();
  std::lock_guard lock(reach.mutex);
  reach.realPaths.insert(path);
}

}  // namespace sim

bool hid::ReachesRealDevice(const std::wstring& path) {
  auto& reach = sim::TheReach();
  std::lock_guard lock(reach.mutex);
  return reach.allReal || reach.realPaths.contains(path);
}
