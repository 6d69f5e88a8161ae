/*
 * Reads the kernel's uevents for the vendor's USB hidraw nodes on a thread that DeviceWatch::Start
 * begins, and turns each message into a DeviceBroadcast. Only news against a map of known nodes is
 * passed to the sink. That map starts from the nodes listed once the socket is bound, is updated
 * by TakeNews for each uevent, and is rebuilt by Resynchronise after a socket overflow. Stop wakes
 * the thread through an eventfd, joins it and closes both descriptors.
 */
#include "platform/linux/device_watch.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/device_broadcast.h"
#include "platform/linux/hidraw_nodes.h"

namespace hidraw {
namespace {

constexpr unsigned kKernelEvents = 1;  // the multicast group of the kernel's own uevents

// The name copies the form of a Windows USB interface name: ids 093A/9999 on node hidraw3 give
// \\?\USB#VID_093A&PID_9999#hidraw3#{…}.
DeviceBroadcast BroadcastOf(std::uint32_t event, const KnownNode& known, std::string_view node) {
  return {event,
          L"\\\\?\\USB#" + UsbIdsText(known.ids) + L"#" + std::wstring(node.begin(), node.end()) +
              L"#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
          std::string(node), known.ids, known.hidDevice};
}

KnownNodes VendorNodes(const std::vector<Node>& present) {
  KnownNodes nodes;
  for (const auto& node : present) {
    if (node.ids.vendor == kSupportedVendorId && node.ids.bus == kUsbBus) {
      nodes[node.name] = {node.ids, node.hidDevice};
    }
  }
  return nodes;
}

// The same appearance of a device; by its ids alone where a name was not read.
bool SameAppearance(const KnownNode& a, const KnownNode& b) {
  // The HID device name carries a sequence number, so a device replugged onto the same node counts
  // as new; when either name is empty, only bus, vendor and product are compared.
  if (!a.hidDevice.empty() && !b.hidDevice.empty()) return a.hidDevice == b.hidDevice;
  return a.ids.bus == b.ids.bus && a.ids.vendor == b.ids.vendor && a.ids.product == b.ids.product;
}

// Uevents queued before an overflow is read are older than the nodes read after it.
void DrainQueuedUevents(int socket) {
  std::array<char, 8192> buffer{};
  for (;;) {
    const ssize_t got = recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
    // Keeps reading until recv fails with any other error, such as EAGAIN on an empty queue under
    // MSG_DONTWAIT; EINTR and a repeated ENOBUFS keep it reading.
    if (got < 0 && errno != EINTR && errno != ENOBUFS) return;
  }
}

}  // namespace

std::vector<DeviceBroadcast> Resynchronise(KnownNodes& known, const std::vector<Node>& present) {
  const KnownNodes now = VendorNodes(present);
  std::vector<DeviceBroadcast> told;
  // A node counts as removed when it is gone now or now holds another appearance; the second loop
  // tells the matching arrival.
  for (const auto& [node, was] : known) {
    const auto still = now.find(node);
    if (still == now.end() || !SameAppearance(still->second, was)) {
      told.push_back(BroadcastOf(ui::kDeviceRemoveComplete, was, node));
    }
  }
  for (const auto& [node, is] : now) {
    const auto before = known.find(node);
    if (before == known.end() || !SameAppearance(before->second, is)) {
      told.push_back(BroadcastOf(ui::kDeviceArrival, is, node));
    }
  }
  known = now;
  return told;
}

bool TakeNews(KnownNodes& known, const DeviceBroadcast& broadcast) {
  const KnownNode appearance{broadcast.ids, broadcast.hidDevice};
  const auto found = known.find(broadcast.node);
  const bool knownNow = found != known.end() && SameAppearance(found->second, appearance);
  // Any event other than kDeviceArrival is handled as a removal.
  if (broadcast.event == ui::kDeviceArrival) {
    if (knownNow) return false;
    known[broadcast.node] = appearance;
    return true;
  }
  if (!knownNow) return false;
  known.erase(found);
  return true;
}

std::optional<DeviceBroadcast> BroadcastOfUevent(std::span<const char> message) {
  std::string_view action;
  std::string_view devpath;
  std::string_view subsystem;
  std::string_view devname;
  // "ACTION@DEVPATH", then KEY=VALUE fields, each ended by a zero byte.
  std::size_t at = 0;
  bool header = true;
  while (at < message.size()) {
    std::size_t end = at;
    while (end < message.size() && message[end] != '\0') ++end;
    const std::string_view field(message.data() + at, end - at);
    at = end + 1;
    if (header) {
      header = false;
      // The first field must be ACTION@DEVPATH, but its own action and path go unused; only the
      // KEY=VALUE fields that follow are read.
      if (field.find('@') == std::string_view::npos) return std::nullopt;
      continue;
    }
    const auto equals = field.find('=');
    if (equals == std::string_view::npos) continue;
    const auto key = field.substr(0, equals);
    const auto value = field.substr(equals + 1);
    if (key == "ACTION") action = value;
    if (key == "DEVPATH") devpath = value;
    if (key == "SUBSYSTEM") subsystem = value;
    if (key == "DEVNAME") devname = value;
  }
  if (header || subsystem != "hidraw" || (action != "add" && action != "remove")) {
    return std::nullopt;
  }
  const auto device = HidDeviceInDevicePath(devpath);
  if (!device || device->ids.vendor != kSupportedVendorId || device->ids.bus != kUsbBus) {
    return std::nullopt;
  }
  const KnownNode appearance{device->ids, device->name};
  const auto slash = devpath.rfind('/');
  // DEVNAME "hidraw3" and "/dev/hidraw3" both give "hidraw3", because rfind's npos plus one wraps
  // to 0; without DEVNAME, the last DEVPATH component is used.
  const std::string_view node =
      devname.empty() ? devpath.substr(slash == std::string_view::npos ? 0 : slash + 1)
                      : devname.substr(devname.rfind('/') + 1);
  return BroadcastOf(action == "add" ? ui::kDeviceArrival : ui::kDeviceRemoveComplete, appearance,
                     node);
}

DeviceWatch::~DeviceWatch() {
  Stop();
}

bool DeviceWatch::Start(Sink sink, std::string* error) {
  // Stopping first lets Start be called on a running watch, which then restarts with new
  // descriptors and a new thread.
  Stop();
  // Every failure closes what was opened so far through Stop, and reports the failing step with
  // errno's text.
  const auto fail = [&](const char* step) {
    if (error != nullptr) *error = std::string(step) + ": " + std::strerror(errno);
    Stop();
    return false;
  };
  socket_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (socket_ < 0) return fail("the kernel's uevent socket");
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = kKernelEvents;
  stop_ = eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) return fail("an event descriptor");
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    return fail("the kernel's uevent group");
  }
  // Taken once the socket listens, so that nothing falls between the two.
  KnownNodes known = VendorNodes(ListNodes());
  // The sink and the known map move into the thread and belong to it alone; only the two
  // descriptors are shared through this.
  thread_ = std::thread([this, sink = std::move(sink), known = std::move(known)]() mutable {
    std::array<char, 8192> buffer{};
    for (;;) {
      std::array<pollfd, 2> waits = {pollfd{socket_, POLLIN, 0}, pollfd{stop_, POLLIN, 0}};
      if (poll(waits.data(), waits.size(), -1) < 0) continue;
      // The stop eventfd is checked before the socket, so Stop ends the loop even while uevents
      // are pending.
      if (waits[1].revents != 0) return;
      const ssize_t got = recv(socket_, buffer.data(), buffer.size(), 0);
      // ENOBUFS means uevents were dropped: the stale queue is emptied first, then the listed
      // nodes are compared with the map and the differences are told.
      if (got < 0 && errno == ENOBUFS) {
        DrainQueuedUevents(socket_);
        for (const auto& broadcast : Resynchronise(known, ListNodes())) sink(broadcast);
        continue;
      }
      if (got <= 0) continue;
      const auto broadcast =
          BroadcastOfUevent(std::span<const char>(buffer.data(), static_cast<std::size_t>(got)));
      if (broadcast && TakeNews(known, *broadcast)) sink(*broadcast);
    }
  });
  return true;
}

void DeviceWatch::Stop() {
  if (thread_.joinable()) {
    // Writing one to the eventfd makes it readable, which wakes the thread's poll; join then waits
    // for the loop to return.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(stop_, &one, sizeof(one));
    thread_.join();
  }
  if (socket_ >= 0) close(socket_);
  if (stop_ >= 0) close(stop_);
  // Reset to -1 so that a second Stop, including the destructor's, closes nothing twice.
  socket_ = -1;
  stop_ = -1;
}

}  // namespace hidraw
