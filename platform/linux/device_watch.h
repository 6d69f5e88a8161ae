// The kernel's word of hidraw nodes of the vendor coming and going, read from its uevent
// socket (no udev needed) and turned into the broadcasts the arrival watch reads on
// Windows. Linux announces one node per USB interface where Windows announces the
// device once: a composite mouse arrives as two broadcasts, which the arrival watch takes
// like one (it only sets and clears flags).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/hidraw_nodes.h"

namespace hidraw {

struct DeviceBroadcast {
  std::uint32_t event = 0;  // ui::kDeviceArrival or ui::kDeviceRemoveComplete
  // "\\?\USB#VID_093A&PID_9999#hidraw3#{a5dcbf10-...}": the ids the arrival watch looks
  // for, in the form a USB device interface name has.
  std::wstring name;
  std::string node;  // "hidraw3"
  HidIds ids;
  std::string hidDevice;  // "0003:093A:9999.0007": which appearance of a device it was
};

// What the watch knows of one node: the appearance of the device that holds it.
struct KnownNode {
  HidIds ids;
  std::string hidDevice;
};
// The vendor's nodes as the watch last knew them, by node name.
using KnownNodes = std::map<std::string, KnownNode>;

// What came and went between what the watch knew and the nodes present now, as the lost
// uevents would have told it: removals first, then arrivals, each in node order. A device
// that left and came back on the same node number is another appearance: it left, and
// came. `known` becomes the vendor's nodes present.
std::vector<DeviceBroadcast> Resynchronise(KnownNodes& known, const std::vector<Node>& present);

// Whether a uevent still has news against what the watch knows, which it then learns: an
// arrival of an appearance already known, or a removal of one no longer known, was told
// by a resynchronisation that read the nodes after the event happened.
bool TakeNews(KnownNodes& known, const DeviceBroadcast& broadcast);

// The broadcast that one uevent message stands for: a hidraw node of the vendor added or
// removed. Its ids come from the HID device's name in DEVPATH, since sysfs is gone by
// the time a removal is told.
std::optional<DeviceBroadcast> BroadcastOfUevent(std::span<const char> message);

class DeviceWatch {
 public:
  using Sink = std::function<void(const DeviceBroadcast&)>;

  DeviceWatch() = default;
  ~DeviceWatch();
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

  // Calls sink on a thread of its own for every broadcast. When the socket overflows and
  // uevents are lost, the nodes present are read again and what came and went is told.
  // False when the kernel's uevent socket cannot be opened (a rootless container), with
  // `error` saying why.
  bool Start(Sink sink, std::string* error = nullptr);
  void Stop();

 private:
  int socket_ = -1;
  int stop_ = -1;
  std::thread thread_;
};

}  // namespace hidraw
