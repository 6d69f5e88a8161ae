// A machine with the real Linux kernel below the program: the hidraw backend on the
// kernel's HID core, the simulated devices behind uhid, the kernel's uevents delivered to
// the main window as its device broadcasts. The main window runs on the headless
// framework on the test's thread; pauses run on the real clock, sped up, and so do the
// device models' restarts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/orvik_ota_tools_dlg.h"
#include "discovery/device_table.h"
#include "platform/device_broadcast.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/dialog_headless.h"
#include "platform/headless/ui_headless.h"
#include "platform/linux/device_watch.h"
#include "sim/clock/virtual_clock.h"
#include "sim/machine/fresh_machine.h"
#include "sim/machine/os_sim.h"
#include "sim/machine/resources_sim.h"
#include "state/upgrade_state.h"
#include "tests/vm/clock_speed.h"
#include "tests/vm/uhid_bus.h"
#include "update/ota_messages.h"

namespace vm {

class KernelMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::StartFreshProgram({.realClock = true, .speed = kClockSpeed});
    headless::TranscribeStatusControl(IDC_STATUS);
    ASSERT_TRUE(watch_.Start([this](const hidraw::DeviceBroadcast& broadcast) {
      if (loseBootModeArrivals_ && broadcast.event == ui::kDeviceArrival &&
          broadcast.name.find(L"PID_9999") != std::wstring::npos) {
        return;
      }
      const auto bytes = ui::DeviceInterfaceBroadcast(broadcast.name);
      if (void* window = watched_.load()) {
        headless::DeliverDeviceChange(ui::WindowHandle{window}, broadcast.event,
                                      std::span<const std::uint8_t>(bytes));
      }
    }));
  }

  void TearDown() override {
    watched_ = nullptr;
    if (main_ != nullptr) headless::CloseDialog(*main_);
    sim::JoinWorkers();
    window_ = {};
    main_.reset();
    watch_.Stop();
    sim::CancelScheduledActions();
    UnplugAllUhidDevices();
    UpgradeState = UpgradeStateRecord{};
    DeviceTable = DeviceTableRecord{};
  }

  void Open() {
    main_ = std::make_unique<CORVIKOTATOOLSDlg>();
    ASSERT_TRUE(headless::OpenDialog(*main_));
    window_ = main_->Window();
    watched_ = window_.value;
  }

  // Clicks the button and pumps the window until the worker's last result is handled.
  void ClickAndFinish(int button, int results = 1) {
    headless::ClickButton(window_, button);
    for (int i = 0; i < results; ++i) {
      ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_RESULT, std::chrono::seconds(120)));
    }
    sim::JoinWorkers();
    headless::PumpUntilIdle();
  }

  std::wstring StatusText() const {
    const auto view = headless::ViewControl(window_, IDC_STATUS);
    return view ? view->text : std::wstring();
  }

  std::unique_ptr<CORVIKOTATOOLSDlg> main_;
  ui::WindowHandle window_;
  std::atomic<void*> watched_{nullptr};  // read by the watch's thread
  // The kernel's uevent for a boot device's arrival never reaches the window, as when the
  // event socket overflows.
  std::atomic<bool> loseBootModeArrivals_{false};
  hidraw::DeviceWatch watch_;
};

}  // namespace vm
