/*
 * Carries HID report traffic on Windows: it opens device paths for reading or writing, sends and
 * fetches feature and output reports through DeviceCalls(), and closes the handles. When the
 * transcript is on at open time, Open stores the handle's path in a mutex-guarded map so later
 * reports and the close can be logged under that path. Close removes the entry whether or not
 * recording is on.
 */
#include "platform/hid.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/device_api_win32.h"
#include "transcript/transcript.h"

namespace {

using win32::DeviceCalls;

HANDLE NativeHandle(hid::Handle handle) {
  return reinterpret_cast<HANDLE>(handle.value);
}

ULONG ReportLength(std::span<const std::uint8_t> report) {
  return static_cast<ULONG>(report.size());
}

// The HID calls take a mutable buffer even when they only read from it.
PVOID ReportBuffer(std::span<const std::uint8_t> report) {
  return const_cast<std::uint8_t*>(report.data());
}

// The path each open handle was opened by, for the transcript of a run that records one.
struct OpenPaths {
  std::mutex mutex;
  std::map<std::intptr_t, std::wstring> paths;
};

// A function-local static, built thread-safely on first use and kept until the process exits.
OpenPaths& TheOpenPaths() {
  static OpenPaths paths;
  return paths;
}

std::wstring PathOf(hid::Handle handle) {
  auto& open = TheOpenPaths();
  std::lock_guard lock(open.mutex);
  const auto found = open.paths.find(handle.value);
  // Empty when the handle was opened while the transcript was off.
  return found == open.paths.end() ? std::wstring() : found->second;
}

void RecordReport(const char* ev, hid::Handle handle, std::span<const std::uint8_t> report,
                  bool ok) {
  // When the transcript is off, the map lookup and the path copy are skipped.
  if (transcript::TranscriptEnabled()) transcript::RecordReportCall(ev, PathOf(handle), report, ok);
}

}  // namespace

namespace hid {

Handle Open(const std::wstring& path, Access access) {
  // Any access other than read asks for writing only, never both.
  const DWORD desiredAccess = access == Access::read ? GENERIC_READ : GENERIC_WRITE;
  const HANDLE native =
      DeviceCalls().CreateFileW(path.c_str(), desiredAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  const char* const accessName = access == Access::read ? "read" : "write";
  if (native == INVALID_HANDLE_VALUE) {
    transcript::RecordHidOpen(path, accessName, false);
    return kInvalidHandle;
  }
  const Handle handle{reinterpret_cast<std::intptr_t>(native)};
  if (transcript::TranscriptEnabled()) {
    auto& open = TheOpenPaths();
    std::lock_guard lock(open.mutex);
    // If a closed handle's value comes back from CreateFileW, it gets the new path, because Close
    // erased the old entry.
    open.paths[handle.value] = path;
  }
  transcript::RecordHidOpen(path, accessName, true);
  return handle;
}

void Close(Handle& handle) {
  if (handle == kInvalidHandle) {
    return;
  }
  std::wstring path;
  {
    auto& open = TheOpenPaths();
    std::lock_guard lock(open.mutex);
    if (const auto found = open.paths.find(handle.value); found != open.paths.end()) {
      // Moved out under the lock so the mutex is not held while the handle closes and the close is
      // logged.
      path = std::move(found->second);
      open.paths.erase(found);
    }
  }
  DeviceCalls().CloseHandle(NativeHandle(handle));
  if (transcript::TranscriptEnabled())
    transcript::Record("hid_close", {{"path", texts::Utf8(path)}});
  handle = kInvalidHandle;
}

bool SetFeature(Handle handle, std::span<const std::uint8_t> report) {
  const bool ok = DeviceCalls().HidD_SetFeature(NativeHandle(handle), ReportBuffer(report),
                                                ReportLength(report)) != FALSE;
  RecordReport("set_feature", handle, report, ok);
  return ok;
}

bool GetFeature(Handle handle, std::span<std::uint8_t> report) {
  // Starts as the caller's bytes so the report id goes out; a failed read may leave it
  // half-written, which the caller must not see.
  std::vector<std::uint8_t> received(report.begin(), report.end());
  // The length is the caller's span size, which is also received's size.
  if (DeviceCalls().HidD_GetFeature(NativeHandle(handle), received.data(), ReportLength(report)) ==
      FALSE) {
    RecordReport("get_feature", handle, report, false);
    return false;
  }
  // The caller's buffer changes only on success.
  std::copy(received.begin(), received.end(), report.begin());
  RecordReport("get_feature", handle, report, true);
  return true;
}

bool SetOutputReport(Handle handle, std::span<const std::uint8_t> report) {
  const bool ok = DeviceCalls().HidD_SetOutputReport(NativeHandle(handle), ReportBuffer(report),
                                                     ReportLength(report)) != FALSE;
  RecordReport("set_output", handle, report, ok);
  return ok;
}

// In this build every path reaches a real device.
bool ReachesRealDevice(const std::wstring&) {
  return true;
}

}  // namespace hid
