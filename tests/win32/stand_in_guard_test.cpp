// A build that embeds stand-in images, with the real backend's answer to whether devices
// are real: a mouse upgrade start on the fake composite mouse shows the refusal in a real
// message box and opens nothing for the transfer. Another thread reads and closes the box.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_table.h"
#include "fake_devices.h"
#include "fake_hid_machine.h"
#include "platform/hid.h"
#include "state/upgrade_state.h"
#include "update/firmware_catalogue.h"
#include "update/upgrade_start.h"
#include "update/upgrade_view.h"

namespace {

class RecordingView final : public UpgradeView {
 public:
  void EnableUpgradeButtons(bool enable) override { buttonChanges.push_back(enable); }
  void SetStatusText(const std::wstring& text) override { statusText = text; }

  std::vector<bool> buttonChanges;
  std::wstring statusText;
};

struct SeenBox {
  std::wstring caption;
  std::wstring text;
  bool hasOk = false;
};

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// The message boxes that the given thread shows, found among the top-level windows.
struct BoxSearch {
  DWORD thread = 0;
  HWND found = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM lParam) {
  auto& search = *reinterpret_cast<BoxSearch*>(lParam);
  if (GetWindowThreadProcessId(window, nullptr) != search.thread) return TRUE;
  if (!IsWindowVisible(window) || ClassOf(window) != L"#32770") return TRUE;
  search.found = window;
  return FALSE;
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM lParam) {
  auto& texts = *reinterpret_cast<std::vector<std::wstring>*>(lParam);
  if (ClassOf(child) == L"Static") {
    const std::wstring text = TextOf(child);
    if (!text.empty()) texts.push_back(text);
  }
  return TRUE;
}

// Watches for boxes of the thread until told to stop or the time is up; reads each box's
// caption and static text, then presses its OK button.
class BoxDismisser {
 public:
  explicit BoxDismisser(DWORD thread) : worker_([this, thread] { Run(thread); }) {}
  ~BoxDismisser() { Stop(); }

  std::vector<SeenBox> Stop() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    return seen_;
  }
  bool TimedOut() const { return timedOut_; }

 private:
  void Run(DWORD thread) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!stop_) {
      if (std::chrono::steady_clock::now() > deadline) {
        timedOut_ = true;
        return;
      }
      BoxSearch search{thread, nullptr};
      EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
      if (search.found == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      std::vector<std::wstring> texts;
      EnumChildWindows(search.found, CollectStaticText, reinterpret_cast<LPARAM>(&texts));
      const HWND ok = GetDlgItem(search.found, IDOK);
      seen_.push_back({TextOf(search.found), texts.empty() ? L"" : texts.back(), ok != nullptr});
      PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(ok));
      // Until the box is gone, so that it is not read twice.
      while (IsWindow(search.found) && IsWindowVisible(search.found) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  std::atomic<bool> stop_{false};
  bool timedOut_ = false;
  std::vector<SeenBox> seen_;
  std::thread worker_;
};

TEST(StandInGuard, MouseUpgradeStartRefusesInARealMessageBoxAndOpensNothingForTheTransfer) {
  if (!kStandInFirmwareEmbedded) GTEST_SKIP() << "this build embeds real firmware images";
  fake::FakeHidMachine machine;
  const auto mouse = fake::PlugCompositeMouse(machine, L"7&2A3B4C5D", fake::MouseAnswer(2, 0xF0));
  const std::wstring otaPath = machine.interfaces[mouse.ota].path;
  ASSERT_TRUE(hid::ReachesRealDevice(otaPath));
  DeviceTable = DeviceTableRecord{};
  UpgradeState.busy.Store(0);

  RecordingView view;
  BoxDismisser dismisser(GetCurrentThreadId());
  StartMouseUpgrade(view);
  const auto boxes = dismisser.Stop();

  EXPECT_FALSE(dismisser.TimedOut());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"此版本内置的是测试固件，不能用于升级真实设备");
  EXPECT_EQ(boxes[0].caption, L"orvik-win32-tests");
  EXPECT_TRUE(boxes[0].hasOk);
  EXPECT_EQ(view.statusText, L"鼠标升级失败");
  EXPECT_EQ(view.buttonChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
  EXPECT_EQ(UpgradeState.readHandle, hid::kInvalidHandle);
  EXPECT_EQ(UpgradeState.writeHandle, hid::kInvalidHandle);
  // The scan found the mouse, and the OTA interface saw only the scan's query open.
  ASSERT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(DeviceTable.records[0].otaPath, otaPath);
  const auto opens = machine.OpensOf(otaPath);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].access, 0u);
  EXPECT_TRUE(machine.ReportsOf(otaPath).empty());
  EXPECT_EQ(machine.Leaks(), std::vector<std::string>{});
  EXPECT_EQ(machine.faults, std::vector<std::string>{});
  DeviceTable = DeviceTableRecord{};
}

}  // namespace
