// hid.h on hidraw nodes: feature reports through HIDIOCSFEATURE and HIDIOCGFEATURE,
// whose length counts the report id in byte 0, output reports through write().
#include <errno.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid.h"
#include "platform/linux/access_wait.h"
#include "platform/linux/hidraw_nodes.h"
#include "platform/linux/node_lock.h"
#include "platform/linux/open_failure.h"
#include "platform/linux/query_handles.h"
#include "transcript/transcript.h"

namespace {

thread_local hidraw::OpenFailure lastFailure = hidraw::OpenFailure::none;

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// When the node last changed hands: its change time, which its making sets and which
// udev's grant of access sets again.
std::optional<std::chrono::system_clock::time_point> NodeChanged(const std::string& node) {
  struct stat info {};
  if (stat(node.c_str(), &info) != 0) return std::nullopt;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_ctim.tv_sec) +
          std::chrono::nanoseconds(info.st_ctim.tv_nsec)));
}

// Nodes whose access was waited for in vain, with their change time then: each is waited
// for once, not at every open of a scan and an upgrade, until udev changes it again.
struct GivenUp {
  std::mutex mutex;
  std::map<std::string, std::chrono::system_clock::time_point> nodes;
};

GivenUp& TheGivenUp() {
  static GivenUp givenUp;
  return givenUp;
}

bool WaitedInVain(const std::string& node, std::chrono::system_clock::time_point changed) {
  auto& givenUp = TheGivenUp();
  std::lock_guard lock(givenUp.mutex);
  const auto found = givenUp.nodes.find(node);
  return found != givenUp.nodes.end() && found->second == changed;
}

void GiveUp(const std::string& node, std::chrono::system_clock::time_point changed) {
  auto& givenUp = TheGivenUp();
  std::lock_guard lock(givenUp.mutex);
  givenUp.nodes[node] = changed;
}

int OpenNode(const std::string& node, int flags) {
  std::optional<hidraw::AccessWait> wait;
  std::optional<std::chrono::system_clock::time_point> changed;
  for (;;) {
    const int fd = open(node.c_str(), flags | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno != EACCES && errno != EPERM) return -1;
    if (!wait) {
      changed = NodeChanged(node);
      wait.emplace(changed && !WaitedInVain(node, *changed) &&
                       hidraw::AccessMayStillCome(*changed, std::chrono::system_clock::now()),
                   std::chrono::steady_clock::now());
    }
    if (!wait->RetryAt(std::chrono::steady_clock::now())) {
      if (changed) GiveUp(node, *changed);
      errno = EACCES;
      return -1;
    }
    std::this_thread::sleep_for(hidraw::kAccessRetry);
  }
}

hidraw::OpenFailure FailureOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return hidraw::OpenFailure::permission;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return hidraw::OpenFailure::gone;
    case EWOULDBLOCK:
      return hidraw::OpenFailure::lockedElsewhere;
    default:
      return hidraw::OpenFailure::other;
  }
}

int Descriptor(hid::Handle handle) {
  return handle.value >= 0 ? static_cast<int>(handle.value) : -1;
}

// The path each open descriptor was opened by, for the transcript.
struct OpenNodes {
  std::mutex mutex;
  std::map<int, std::wstring> paths;
};

OpenNodes& TheOpenNodes() {
  static OpenNodes nodes;
  return nodes;
}

std::wstring PathOf(int fd) {
  auto& nodes = TheOpenNodes();
  std::lock_guard lock(nodes.mutex);
  const auto found = nodes.paths.find(fd);
  return found == nodes.paths.end() ? std::wstring() : found->second;
}

void RecordReport(const char* ev, int fd, std::span<const std::uint8_t> report, bool ok) {
  if (transcript::TranscriptEnabled()) transcript::RecordReportCall(ev, PathOf(fd), report, ok);
}

}  // namespace

namespace hidraw {

OpenFailure LastOpenFailure() {
  return lastFailure;
}

}  // namespace hidraw

namespace hid {

Handle Open(const std::wstring& path, Access access) {
  const hidraw::PathParts parts = hidraw::PartsOfPath(Narrow(path));
  int fd = OpenNode(parts.devicePath, access == Access::read ? O_RDONLY : O_WRONLY);
  // Checked once it is open, so that the node cannot change hands in between: a node of
  // another device, its number handed on, is as gone as the device it named.
  if (fd >= 0 && !parts.hidDevice.empty() &&
      !hidraw::NodeBelongsTo(parts.devicePath.substr(parts.devicePath.rfind('/') + 1),
                             parts.hidDevice)) {
    close(fd);
    fd = -1;
    errno = ENODEV;
  }
  // Another program that cooperates is writing the node: this one keeps off it.
  if (fd >= 0 && access != Access::read && !hidraw::LockNodeOf(fd)) {
    const int error = errno;
    close(fd);
    fd = -1;
    errno = error;
  }
  lastFailure = fd >= 0 ? hidraw::OpenFailure::none : FailureOf(errno);
  if (fd >= 0) {
    auto& nodes = TheOpenNodes();
    std::lock_guard lock(nodes.mutex);
    nodes.paths[fd] = path;
  }
  transcript::RecordHidOpen(path, access == Access::read ? "read" : "write", fd >= 0);
  return fd >= 0 ? Handle{fd} : kInvalidHandle;
}

void Close(Handle& handle) {
  if (handle == kInvalidHandle) return;
  std::wstring path;
  if (hidraw::IsQueryHandle(handle)) {
    path = hidraw::ReleaseQueryHandle(handle);
  } else {
    const int fd = static_cast<int>(handle.value);
    {
      auto& nodes = TheOpenNodes();
      std::lock_guard lock(nodes.mutex);
      if (const auto found = nodes.paths.find(fd); found != nodes.paths.end()) {
        path = found->second;
        nodes.paths.erase(found);
      }
    }
    hidraw::UnlockNodeOf(fd);
    close(fd);
  }
  transcript::Record("hid_close", {{"path", texts::Utf8(path)}});
  handle = kInvalidHandle;
}

bool SetFeature(Handle handle, std::span<const std::uint8_t> report) {
  const int fd = Descriptor(handle);
  if (fd < 0 || report.empty()) return false;
  std::vector<std::uint8_t> buffer(report.begin(), report.end());
  const bool ok = ioctl(fd, HIDIOCSFEATURE(buffer.size()), buffer.data()) >= 0;
  RecordReport("set_feature", fd, report, ok);
  return ok;
}

bool GetFeature(Handle handle, std::span<std::uint8_t> report) {
  const int fd = Descriptor(handle);
  if (fd < 0 || report.empty()) return false;
  // Into a copy, so that a failed read leaves the caller's bytes as they were.
  std::vector<std::uint8_t> buffer(report.begin(), report.end());
  const int got = ioctl(fd, HIDIOCGFEATURE(buffer.size()), buffer.data());
  if (got >= 0) std::copy(buffer.begin(), buffer.end(), report.begin());
  RecordReport("get_feature", fd, report, got >= 0);
  return got >= 0;
}

bool SetOutputReport(Handle handle, std::span<const std::uint8_t> report) {
  const int fd = Descriptor(handle);
  if (fd < 0 || report.empty()) return false;
  ssize_t written = -1;
  do {
    written = write(fd, report.data(), report.size());
  } while (written < 0 && errno == EINTR);
  const bool ok = written == static_cast<ssize_t>(report.size());
  RecordReport("set_output", fd, report, ok);
  return ok;
}

// Simulated devices are the kernel's uhid devices; any other node is real.
bool ReachesRealDevice(const std::wstring& path) {
  return !hidraw::IsSimulatedNode(hidraw::PartsOfPath(Narrow(path)).devicePath);
}

}  // namespace hid
