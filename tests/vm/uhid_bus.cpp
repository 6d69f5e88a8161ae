/*
 * Backs simulated USB devices with the kernel's uhid. PlugUsbDevice groups a device's collections
 * by USB interface number and makes one UhidDevice per group. Each UhidDevice sends a create
 * request with a descriptor from ReportDescriptorOf, then serves the kernel's get, set and output
 * report events on its own thread, routing each to the matching collection's model. Plugged
 * devices sit in one mutex-guarded map keyed by instance id. Unplugging moves them out and
 * destroys them after releasing the lock, since each destructor joins its thread.
 */
#include "tests/vm/uhid_bus.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/linux/hidraw_nodes.h"

namespace vm {
namespace {

// One report the kernel may ask for or hand over, and the model that plays it.
struct Route {
  std::uint8_t type = UHID_FEATURE_REPORT;
  std::uint8_t id = 0;
  std::size_t getLength = 0;  // what a read of the report brings, its id included
  // Shared with the collection description; Find skips a route without a model.
  std::shared_ptr<sim::HidInterfaceModel> model;
};

// Per feature report id: the bytes after the id, and what a read brings back.
struct FeatureShape {
  std::uint8_t id;
  std::uint8_t dataBytes;
  std::size_t getLength;
};
// getLength counts the id byte: for ids 3 and 9 it is one more than dataBytes, while for id 4 it
// equals dataBytes.
constexpr FeatureShape kOtaReport{3, 63, 64};
constexpr FeatureShape kBootModeReport{4, 64, 64};
constexpr FeatureShape kIdentityReport{9, 8, 9};
// Every output collection uses this one id, and Find returns the first matching route.
constexpr std::uint8_t kOutputReportId = 8;
constexpr std::uint8_t kOutputDataBytes = 64;

void Append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
  out.insert(out.end(), bytes);
}

void Page(std::vector<std::uint8_t>& out, std::uint16_t page) {
  // Writes the 16-bit page low byte first, so 0xFF01 gives 0x01 and then 0xFF.
  Append(out, {0x06, static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(page >> 8)});
}

FeatureShape FeatureOf(const sim::HidInterfaceDescription& collection) {
  if (collection.role == sim::InterfaceRole::identity) return kIdentityReport;
  // A non-identity feature collection on page 0xFF01 gets report 4; every other page, 0xFF00
  // included, gets report 3.
  return collection.usagePage == 0xFF01 ? kBootModeReport : kOtaReport;
}

// The USB interface a collection belongs to: "&mi_01" in its path, 0 without.
int InterfaceNumber(const sim::HidInterfaceDescription& collection) {
  const auto at = collection.path.find(L"&mi_");
  if (at == std::wstring::npos) return 0;
  // Reads the two hex digits after "&mi_", so "&mi_0a" is interface 10; std::stoi throws if there
  // are no hex digits.
  return std::stoi(collection.path.substr(at + 4, 2), nullptr, 16);
}

std::vector<Route> RoutesOf(const std::vector<const sim::HidInterfaceDescription*>& collections) {
  std::vector<Route> routes;
  for (const auto* collection : collections) {
    // Input-only collections get no route, so get and set requests for them are answered with EIO.
    if (!collection->featureValues.empty()) {
      const FeatureShape shape = FeatureOf(*collection);
      routes.push_back({UHID_FEATURE_REPORT, shape.id, shape.getLength, collection->model});
    } else if (collection->role == sim::InterfaceRole::output) {
      routes.push_back({UHID_OUTPUT_REPORT, kOutputReportId, 0, collection->model});
    }
  }
  return routes;
}

class UhidDevice {
 public:
  UhidDevice(const std::string& name, const std::string& phys, std::uint16_t bus,
             std::uint16_t vendor, std::uint16_t product,
             const std::vector<const sim::HidInterfaceDescription*>& set)
      : routes_(RoutesOf(set)), phys_(phys) {
    // If either descriptor fails, created_ stays false: no create is sent, no thread starts and
    // the destructor sends no destroy.
    fd_ = open("/dev/uhid", O_RDWR | O_CLOEXEC);
    stop_ = eventfd(0, EFD_CLOEXEC);
    if (fd_ < 0 || stop_ < 0) return;
    uhid_event event{};
    event.type = UHID_CREATE2;
    auto& create = event.u.create2;
    // Copying at most size minus one keeps the last byte of the zeroed event, so a long name is
    // cut but stays terminated.
    std::strncpy(reinterpret_cast<char*>(create.name), name.c_str(), sizeof(create.name) - 1);
    std::strncpy(reinterpret_cast<char*>(create.phys), phys.c_str(), sizeof(create.phys) - 1);
    const auto descriptor = ReportDescriptorOf(set);
    create.rd_size = static_cast<std::uint16_t>(descriptor.size());
    std::memcpy(create.rd_data, descriptor.data(), descriptor.size());
    create.bus = bus;
    create.vendor = vendor;
    create.product = product;
    // Only a write of the whole event counts as created.
    created_ = write(fd_, &event, sizeof(event)) == static_cast<ssize_t>(sizeof(event));
    if (!created_) return;
    thread_ = std::thread([this] { Serve(); });
    // uhid keeps few events and drops output reports it has no room for, where a USB
    // device's endpoint makes the writer wait: the device side runs before the program
    // whenever an event waits, as a device would take each report.
    sched_param priority{};
    // Any SCHED_FIFO priority outranks threads under the normal policy, so the minimum is enough;
    // the result is ignored, and if refused the thread keeps running under its old policy.
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &priority);
  }

  ~UhidDevice() {
    // The kernel device is removed before the serving thread is told to stop.
    if (created_) {
      uhid_event event{};
      event.type = UHID_DESTROY;
      [[maybe_unused]] const auto destroyed = write(fd_, &event, sizeof(event));
    }
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      // The eventfd write wakes the poll in Serve, which returns as soon as the stop descriptor is
      // readable.
      [[maybe_unused]] const auto written = write(stop_, &one, sizeof(one));
      thread_.join();
    }
    // The descriptors are closed only after the join, so Serve never polls or reads a closed
    // descriptor.
    if (fd_ >= 0) close(fd_);
    if (stop_ >= 0) close(stop_);
  }

  UhidDevice(const UhidDevice&) = delete;
  UhidDevice& operator=(const UhidDevice&) = delete;

  bool Created() const { return created_; }
  const std::string& Phys() const { return phys_; }

 private:
  const Route* Find(std::uint8_t type, std::uint8_t id) const {
    for (const auto& route : routes_) {
      // The first route matching both report type and id wins.
      if (route.type == type && route.id == id && route.model) return &route;
    }
    return nullptr;
  }

  void Reply(const uhid_event& event) {
    [[maybe_unused]] const auto written = write(fd_, &event, sizeof(event));
  }

  void Serve() {
    for (;;) {
      std::array<pollfd, 2> waits = {pollfd{fd_, POLLIN, 0}, pollfd{stop_, POLLIN, 0}};
      // A failed poll, such as one interrupted by a signal, just loops. The wait has no timeout,
      // so only the stop eventfd ends it.
      if (poll(waits.data(), waits.size(), -1) < 0) continue;
      // Stop is checked before any pending uhid event.
      if (waits[1].revents != 0) return;
      uhid_event event{};
      if (read(fd_, &event, sizeof(event)) <= 0) continue;
      if (event.type == UHID_GET_REPORT) {
        const auto& request = event.u.get_report;
        uhid_event reply{};
        reply.type = UHID_GET_REPORT_REPLY;
        reply.u.get_report_reply.id = request.id;
        // Every request gets a reply with its id. It stays at EIO when there is no route or the
        // model declines.
        reply.u.get_report_reply.err = EIO;
        if (const Route* route = Find(request.rtype, request.rnum)) {
          // The buffer is getLength bytes with the id in byte 0, so report 3 gets 64 bytes: the id
          // plus 63 data bytes. The reply size is the vector's size after the model's call.
          std::vector<std::uint8_t> report(route->getLength, 0);
          report[0] = request.rnum;
          if (route->model->GetFeature(report)) {
            reply.u.get_report_reply.err = 0;
            reply.u.get_report_reply.size = static_cast<std::uint16_t>(report.size());
            std::memcpy(reply.u.get_report_reply.data, report.data(), report.size());
          }
        }
        Reply(reply);
      } else if (event.type == UHID_SET_REPORT) {
        const auto& request = event.u.set_report;
        uhid_event reply{};
        reply.type = UHID_SET_REPORT_REPLY;
        reply.u.set_report_reply.id = request.id;
        const Route* route = Find(request.rtype, request.rnum);
        const bool taken =
            route != nullptr &&
            route->model->SetFeature(std::span<const std::uint8_t>(request.data, request.size));
        // The model's answer alone decides between err 0 and EIO.
        reply.u.set_report_reply.err = taken ? 0 : EIO;
        Reply(reply);
      } else if (event.type == UHID_OUTPUT && event.u.output.size > 0) {
        const auto& output = event.u.output;
        // Output reports are routed by their first byte, the report id, which is why empty output
        // events are skipped above.
        if (const Route* route = Find(UHID_OUTPUT_REPORT, output.data[0])) {
          route->model->SetOutputReport(std::span<const std::uint8_t>(output.data, output.size));
        }
      }
    }
  }

  std::vector<Route> routes_;
  std::string phys_;
  int fd_ = -1;
  int stop_ = -1;
  bool created_ = false;
  std::thread thread_;
};

struct Bus {
  std::mutex mutex;
  // Keyed by USB instance id; each entry holds one UhidDevice per interface of that device.
  std::map<std::wstring, std::vector<std::unique_ptr<UhidDevice>>> devices;
};

Bus& TheBus() {
  static Bus bus;
  return bus;
}

// The kernel adds a uhid device's HID device and its node a moment after the request.
void WaitForNode(const std::string& phys, std::uint16_t product) {
  // Polls every 5 ms and gives up silently after five seconds; the caller goes on either way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& node : hidraw::ListNodes()) {
      if (node.phys == phys && node.ids.product == product) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) {
    // Each non-alphanumeric character becomes '-', so L"7&2A" gives "7-2A".
    out.push_back(std::isalnum(static_cast<int>(c)) != 0 ? static_cast<char>(c) : '-');
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> ReportDescriptorOf(
    const std::vector<const sim::HidInterfaceDescription*>& collections) {
  std::vector<std::uint8_t> out;
  // Input-only collections take ids 0x10, 0x11 and so on, in collection order.
  std::uint8_t inputId = 0x10;
  for (const auto* collection : collections) {
    Page(out, collection->usagePage);
    // Only the usage's low byte is written.
    Append(out, {0x09, static_cast<std::uint8_t>(collection->usage), 0xA1, 0x01});
    if (!collection->featureValues.empty()) {
      const FeatureShape shape = FeatureOf(*collection);
      Append(out, {0x85, shape.id});
      // Each feature value adds its own item group under the same report id, with shape.dataBytes
      // bytes each.
      for (const auto& value : collection->featureValues) {
        Page(out, value.usagePage);
        Append(out, {0x09, static_cast<std::uint8_t>(value.usage), 0x15, 0x00, 0x26, 0xFF, 0x00,
                     0x75, 0x08, 0x95, shape.dataBytes, 0xB1, 0x02});
      }
    } else if (collection->role == sim::InterfaceRole::output) {
      Append(out, {0x85, kOutputReportId, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                   0x95, kOutputDataBytes, 0x91, 0x02});
    } else {
      Append(out, {0x85, inputId++, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95,
                   0x01, 0x81, 0x02});
    }
    Append(out, {0xC0});
  }
  return out;
}

std::string LocationOf(const sim::UsbDevice& device) {
  // Takes the part after the last backslash, so an id ending in "\5&1F" gives "usb-sim-5-1F"; with
  // no backslash, npos plus one wraps to 0 and the whole id is used.
  return "usb-sim-" + Narrow(device.instanceId.substr(device.instanceId.rfind(L'\\') + 1));
}

void UnplugAllUhidDevices() {
  auto& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  // Clearing destroys every device, and so joins every serving thread, while the lock is held.
  bus.devices.clear();
}

}  // namespace vm

namespace sim {

void PlugUsbDevice(const UsbDevice& device) {
  std::map<int, std::vector<const HidInterfaceDescription*>> interfaces;
  for (const auto& collection : device.interfaces) {
    // Collections without "&mi_" share interface 0. std::map orders the interfaces by ascending
    // number, so they are created in that order.
    interfaces[vm::InterfaceNumber(collection)].push_back(&collection);
  }
  std::vector<std::unique_ptr<vm::UhidDevice>> made;
  for (const auto& [number, collections] : interfaces) {
    // For example "usb-sim-5-1F/input1"; WaitForNode later looks for this exact phys.
    const std::string phys = vm::LocationOf(device) + "/input" + std::to_string(number);
    made.push_back(std::make_unique<vm::UhidDevice>(
        "ORVIK simulated " + vm::Narrow(device.instanceId), phys, device.hidBus,
        collections.front()->vendorId, collections.front()->productId, collections));
    // Each interface's node is awaited before the next create. A device whose create failed is
    // still kept but not waited for.
    if (made.back()->Created()) vm::WaitForNode(phys, collections.front()->productId);
  }
  auto& bus = vm::TheBus();
  std::lock_guard lock(bus.mutex);
  // Plugging the same instance id again replaces the old list, which destroys those devices under
  // the lock.
  bus.devices[device.instanceId] = std::move(made);
}

void UnplugUsbDevice(const UsbDevice& device) {
  std::vector<std::unique_ptr<vm::UhidDevice>> gone;
  {
    auto& bus = vm::TheBus();
    std::lock_guard lock(bus.mutex);
    const auto found = bus.devices.find(device.instanceId);
    // An instance id that was never plugged, or is already unplugged, does nothing.
    if (found == bus.devices.end()) return;
    gone = std::move(found->second);
    bus.devices.erase(found);
  }
  // Destroyed outside the lock: each waits for its thread.
  gone.clear();
}

}  // namespace sim
