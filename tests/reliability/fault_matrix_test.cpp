// Each fault at each phase of each device kind's flow, driven from a click on the main
// window with the worker on its own thread. For every case: the run ends (virtual time is
// bounded), the boxes and final text are those of the tool's failure tables, `busy` is
// clear, the buttons are enabled, the handles are as the stage that ended leaves them, the
// device models saw no malformed report, and "升级成功" stands only when the device holds
// every image it should.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../app/main_dialog_fixture.h"
#include "figures.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"
#include "sim/devices/boot_mode_device.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "sim/devices/output_report_device.h"
#include "sim/devices/restarting_receiver.h"
#include "support/embedded_image.h"
#include "update/firmware_catalogue.h"
#include "update/ota_messages.h"
#include "update/ota_reports.h"

namespace {

using testing_support::EmbeddedImage;

using testing_support::Joined;

enum class Kind { mouse, receiver1k, receiver8kA, receiver8kB };

// Which report sets a fault off: the n-th report (from 1) that the predicate picks out.
struct Trigger {
  std::function<bool(std::span<const std::uint8_t>)> picks;
  int occurrence = 1;
};

Trigger OtaCommand(std::uint8_t command, int occurrence = 1) {
  return {[command](std::span<const std::uint8_t> r) {
            return r.size() > 6 && r[0] == kOtaReportId && r[6] == command && r[1] != 0x50;
          },
          occurrence};
}

// CMD_FW_BOOT_SWITCH: the reset report again, with 0x50 in bytes 1 and 2.
Trigger BootSwitch() {
  return {[](std::span<const std::uint8_t> r) {
            return r.size() > 2 && r[0] == kOtaReportId && r[1] == 0x50 && r[2] == 0x50;
          },
          1};
}

Trigger AnyReport(int occurrence) {
  return {[](std::span<const std::uint8_t>) { return true; }, occurrence};
}

// Plays an interface through another model until the trigger's report has gone through;
// from then on it does what `fire` says (vanish: every call fails, as after an unplug).
class Tripwire : public sim::HidInterfaceModel {
 public:
  Tripwire(std::shared_ptr<sim::HidInterfaceModel> inner, Trigger trigger, bool vanish,
           std::function<void()> fire)
      : inner_(std::move(inner)),
        trigger_(std::move(trigger)),
        vanish_(vanish),
        fire_(std::move(fire)) {}

  bool SetFeature(std::span<const std::uint8_t> report) override {
    if (gone_) return false;
    const bool taken = inner_->SetFeature(report);
    Watch(report);
    return taken;
  }
  bool GetFeature(std::span<std::uint8_t> report) override {
    return !gone_ && inner_->GetFeature(report);
  }
  bool SetOutputReport(std::span<const std::uint8_t> report) override {
    if (gone_) return false;
    const bool taken = inner_->SetOutputReport(report);
    Watch(report);
    return taken;
  }

  // Read once the threads that use the interface have ended.
  bool Fired() const { return fired_; }

 private:
  void Watch(std::span<const std::uint8_t> report) {
    if (fired_ || !trigger_.picks(report) || ++seen_ < trigger_.occurrence) return;
    fired_ = true;
    gone_ = vanish_;
    // The models run under the bus lock: what touches the bus or the window waits for
    // the clock's next step.
    if (fire_) sim::Schedule(0, fire_);
  }

  std::shared_ptr<sim::HidInterfaceModel> inner_;
  Trigger trigger_;
  bool vanish_;
  std::function<void()> fire_;
  int seen_ = 0;
  bool fired_ = false;
  bool gone_ = false;
};

enum class Action {
  none,
  unplug,    // the device leaves: its calls fail, then the removal is broadcast
  storm,     // a thousand arrival and removal broadcasts of the device
  clickAll,  // the worker waits while the user clicks every button again
};

enum class Outcome {
  success,
  failure,            // a failure result: "升级失败"
  refused,            // the start found no device of the class
  secondStageFailed,  // the output-report stage failed: "8K接收器升级失败"
};

struct FaultCase {
  std::string name;
  Kind kind;
  Outcome outcome;
  const wchar_t* box = nullptr;  // the one message box, if any
  // Where the fault strikes, on the OTA or the output interface.
  std::optional<Trigger> otaTrigger;
  std::optional<Trigger> outputTrigger;
  Action action = Action::none;
  bool unplugBeforeClick = false;
  sim::OtaDeviceOptions ota;
  sim::OutputReportDeviceOptions output;
  sim::BootModeDeviceOptions boot;
  bool comesBack = true;
  int arrivalBroadcasts = 1;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

int ButtonOf(Kind kind) {
  switch (kind) {
    case Kind::mouse:
      return IDC_MOUSE_UPGRADE;
    case Kind::receiver1k:
      return IDC_RECEIVER_1K_UPGRADE;
    default:
      return IDC_RECEIVER_8K_UPGRADE;
  }
}

int BarOf(Kind kind) {
  return ButtonOf(kind) + 1;
}

const wchar_t* NoDeviceBox(Kind kind) {
  switch (kind) {
    case Kind::mouse:
      return L"请插入鼠标";
    case Kind::receiver1k:
      return L"请插入1K接收器";
    default:
      return L"请插入8K接收器";
  }
}

std::uint16_t MainImageOf(Kind kind) {
  switch (kind) {
    case Kind::mouse:
      return kImageMouseT81Sensor3395;
    case Kind::receiver1k:
      return kImageReceiver1K;
    case Kind::receiver8kA:
      return kImageReceiver8KModel2;
    default:
      return kImageReceiver8KModel3;
  }
}

class FaultMatrix : public app_testing::MainDialogTest,
                    public ::testing::WithParamInterface<FaultCase> {
 protected:
  void TearDown() override {
    reliability::CountCase("fault matrix", !HasFailure());
    MainDialogTest::TearDown();
  }

  void Broadcast(std::uint32_t event, const std::wstring& name) {
    const auto bytes = sim::DeviceInterfaceBroadcast(name);
    headless::DeliverDeviceChange(window_, event, std::span<const std::uint8_t>(bytes));
  }

  std::function<void()> ActionFor(Action action) {
    switch (action) {
      case Action::unplug:
        return [this] {
          for (const auto& face : device_.interfaces) sim::UnplugInterface(face.path);
          Broadcast(sim::kDeviceRemoveComplete, sim::UsbInterfaceName(device_));
        };
      case Action::storm:
        return [this] {
          const auto name = sim::UsbInterfaceName(device_);
          for (int i = 0; i < 1000; ++i) {
            Broadcast(i % 2 ? sim::kDeviceArrival : sim::kDeviceRemoveComplete, name);
          }
        };
      case Action::clickAll:
        return [this] {
          std::unique_lock lock(pause_);
          paused_ = true;
          pauseChanged_.notify_all();
          pauseChanged_.wait_for(lock, std::chrono::seconds(30), [this] { return resumed_; });
        };
      case Action::none:
        break;
    }
    return {};
  }

  std::shared_ptr<sim::HidInterfaceModel> Wired(std::shared_ptr<sim::HidInterfaceModel> model,
                                                const std::optional<Trigger>& trigger) {
    const auto& c = GetParam();
    if (!trigger) return model;
    auto tripwire = std::make_shared<Tripwire>(std::move(model), *trigger,
                                               c.action == Action::unplug, ActionFor(c.action));
    tripwires_.push_back(tripwire);
    return tripwire;
  }

  void Plug() {
    const auto& c = GetParam();
    switch (c.kind) {
      case Kind::mouse:
      case Kind::receiver1k:
      case Kind::receiver8kA: {
        ota_ = std::make_shared<sim::OtaDevice>(c.ota);
        const auto identity = sim::IdentityAnswering(
            c.kind == Kind::mouse        ? sim::MouseIdentityAnswer(2, 0xF0)
            : c.kind == Kind::receiver1k ? sim::ReceiverIdentityAnswer(1, 0)
                                         : sim::ReceiverIdentityAnswer(2, 0xFA));
        sim::DeviceModels models{.ota = Wired(ota_, c.otaTrigger), .identity = identity};
        if (c.kind == Kind::receiver8kA) {
          output_ = std::make_shared<sim::OutputReportDevice>(c.output);
          models.output = Wired(output_, c.outputTrigger);
        }
        device_ = c.kind == Kind::mouse ? sim::MakeMouse(sim::OwnHub(1), models)
                                        : sim::MakeReceiver(sim::OwnHub(1), models);
        break;
      }
      case Kind::receiver8kB: {
        auto restarting = sim::MakeRestartingReceiver(
            sim::OwnHub(1),
            {.comesBack = c.comesBack,
             .arrivalBroadcasts = c.arrivalBroadcasts,
             .ota = c.ota,
             .boot = c.boot},
            [this](std::uint32_t event, const std::wstring& name) { Broadcast(event, name); });
        ota_ = restarting.ota;
        boot_ = restarting.boot;
        device_ = restarting.receiver;
        auto& face = device_.Interface(sim::InterfaceRole::ota);
        face.model = Wired(face.model, c.otaTrigger);
        break;
      }
    }
    sim::PlugUsbDevice(device_);
  }

  // Every image the kind should end up holding, all of it.
  bool HoldsEveryImage() const {
    const auto& c = GetParam();
    if (!ota_->UpgradeComplete() || ota_->Image() != EmbeddedImage(MainImageOf(c.kind)))
      return false;
    if (c.kind == Kind::receiver8kA) {
      return output_->TransferComplete() &&
             output_->Image() == EmbeddedImage(kImageReceiver8KModel2Second);
    }
    if (c.kind == Kind::receiver8kB) {
      return boot_->TransferComplete() &&
             boot_->PassImage(1) == EmbeddedImage(kImageReceiver8KModel3Second);
    }
    return true;
  }

  std::vector<std::string> DeviceFaults() const {
    std::vector<std::string> faults = ota_->Faults();
    if (output_) {
      for (auto& f : output_->Faults()) faults.push_back("output: " + f);
    }
    if (boot_) {
      for (auto& f : boot_->Faults()) faults.push_back("boot: " + f);
    }
    return faults;
  }

  // The user's clicks while the worker waits at the trigger; false if it never got there.
  bool ClickEverythingWhileItRuns() {
    for (int turn = 0; turn < 3000; ++turn) {
      headless::PumpUntilIdle();
      std::unique_lock lock(pause_);
      if (pauseChanged_.wait_for(lock, std::chrono::milliseconds(10), [this] { return paused_; }))
        break;
    }
    const bool reached = [this] {
      std::lock_guard lock(pause_);
      return paused_;
    }();
    if (reached) {
      const std::wstring before = Control(IDC_STATUS).text;
      for (int id :
           {IDC_MOUSE_UPGRADE, IDC_RECEIVER_1K_UPGRADE, IDC_RECEIVER_8K_UPGRADE, IDC_CHECK}) {
        headless::ClickButton(window_, id);
      }
      headless::PumpUntilIdle();
      EXPECT_EQ(Control(IDC_STATUS).text, before);
      EXPECT_TRUE(headless::MessageBoxesShown().empty());
    }
    std::lock_guard lock(pause_);
    resumed_ = true;
    pauseChanged_.notify_all();
    return reached;
  }

  std::vector<std::shared_ptr<Tripwire>> tripwires_;
  sim::UsbDevice device_;
  std::shared_ptr<sim::OtaDevice> ota_;
  std::shared_ptr<sim::OutputReportDevice> output_;
  std::shared_ptr<sim::BootModeDevice> boot_;
  std::mutex pause_;
  std::condition_variable pauseChanged_;
  bool paused_ = false;
  bool resumed_ = false;
};

// Four virtual minutes hold the longest flow, with the boot device's full wait, many times.
constexpr std::uint64_t kVirtualTimeBoundMs = 4 * 60 * 1000;

TEST_P(FaultMatrix, EndsAsTheFailureTablesSay) {
  const auto& c = GetParam();
  Plug();
  Open();
  if (c.unplugBeforeClick) sim::UnplugUsbDevice(device_);
  // The click is handled inside the pumping below, so its result cannot slip by unseen.
  headless::ClickButton(window_, ButtonOf(c.kind));
  if (c.action == Action::clickAll) {
    EXPECT_TRUE(ClickEverythingWhileItRuns()) << "the worker never reached the trigger";
  }
  if (c.outcome == Outcome::refused) {
    headless::PumpUntilIdle();
  } else {
    ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_RESULT, std::chrono::seconds(60)))
        << "the upgrade did not end";
  }
  sim::JoinWorkers();
  headless::PumpUntilIdle();

  EXPECT_LT(sim::NowMs(), kVirtualTimeBoundMs);
  EXPECT_EQ(UpgradeState.busy.Load(), 0u);
  EXPECT_EQ(UpgradeState.awaitingBootDevice.Load(), 0u);
  EXPECT_TRUE(UpgradeButtonsEnabled());
  EXPECT_EQ(headless::MessageBoxesShown(),
            c.box ? std::vector<std::wstring>{c.box} : std::vector<std::wstring>{});
  EXPECT_TRUE(DeviceFaults().empty()) << Joined(DeviceFaults());
  for (const auto& tripwire : tripwires_) {
    EXPECT_TRUE(tripwire->Fired()) << "the fault never struck: its report never went out";
  }

  const std::wstring status = Control(IDC_STATUS).text;
  switch (c.outcome) {
    case Outcome::success: {
      EXPECT_EQ(status, L"升级成功");
      EXPECT_TRUE(HoldsEveryImage());
      const auto bar = Control(BarOf(c.kind));
      EXPECT_EQ(bar.position, bar.rangeHigh);
      EXPECT_EQ(ota_->CommandsReceived(CMD_FW_OTA_INIT_NEW), 1);
      // After a success the pair stays open until the next start replaces it.
      EXPECT_NE(UpgradeState.writeHandle, hid::kInvalidHandle);
      break;
    }
    case Outcome::failure:
      EXPECT_EQ(status, L"升级失败");
      EXPECT_EQ(UpgradeState.readHandle, hid::kInvalidHandle);
      EXPECT_EQ(UpgradeState.writeHandle, hid::kInvalidHandle);
      break;
    case Outcome::refused:
      EXPECT_EQ(status, L"");
      EXPECT_EQ(ota_->CommandsReceived(CMD_FW_OTA_INIT_NEW), 0);
      EXPECT_EQ(UpgradeState.writeHandle, hid::kInvalidHandle);
      break;
    case Outcome::secondStageFailed:
      EXPECT_EQ(status, L"8K接收器升级失败");
      // Its failure closes the pair on the output interface, as every failure does.
      EXPECT_EQ(UpgradeState.writeHandle, hid::kInvalidHandle);
      break;
  }
  // A failure may come after the last byte went in (a reset or a last answer lost), but a
  // success never before.
  if (status == L"升级成功") {
    EXPECT_TRUE(HoldsEveryImage()) << "success reported for a device short of an image";
  }
}

// The answered commands, with the box each one's failure shows.
struct Step {
  const char* name;
  std::uint8_t command;
  const wchar_t* box;
};
constexpr Step kSteps[] = {
    {"InitNew", CMD_FW_OTA_INIT_NEW, L"CMD_FW_OTA_INIT_NEW Error"},
    {"InitNewCheck", CMD_FW_INIT_NEW_CHECK, L"CMD_FW_INIT_NEW_CHECK Error"},
    {"ObjectCreate", CMD_FW_OBJECT_CREATE, L"CMD_FW_OBJECT_CREATE Error"},
    {"ObjectVerify", CMD_FW_OBJECT_VERIFY, L"检验失败"},
    {"Upgrade", CMD_FW_UPGRADE, L"CMD_FW_UPGRADE Error"},
    {"McuReset", CMD_FW_MCU_RESET, L"CMD_FW_MCU_RESET Error"},
};

struct KindName {
  Kind kind;
  const char* name;
};
constexpr KindName kKinds[] = {{Kind::mouse, "Mouse"},
                               {Kind::receiver1k, "Receiver1K"},
                               {Kind::receiver8kA, "Receiver8KA"},
                               {Kind::receiver8kB, "Receiver8KB"}};

// With 25-byte packets in batches of 40, an object of 4096 bytes takes 164 data reports.
constexpr int kMidObjectReport = 20;
constexpr int kFirstReportOfSecondBatch = 41;
constexpr int kLateObjectVerify = 7;  // in the second object

std::vector<FaultCase> Cases() {
  std::vector<FaultCase> cases;
  for (const auto& [kind, kindName] : kKinds) {
    const std::string k = kindName;
    for (const auto& step : kSteps) {
      // The device stops answering at this command (the second object's verify for that one).
      const int occurrence = step.command == CMD_FW_OBJECT_VERIFY ? kLateObjectVerify : 1;
      cases.push_back(
          {.name = k + "_SilentAt" + step.name,
           .kind = kind,
           .outcome = Outcome::failure,
           .box = step.box,
           .ota = {.answerFaults = {{step.command, occurrence, sim::AnswerFault::Kind::never}}}});
    }
    cases.push_back({.name = k + "_UnpluggedBeforeTheFirstCommand",
                     .kind = kind,
                     .outcome = Outcome::refused,
                     .box = NoDeviceBox(kind),
                     .unplugBeforeClick = true});
    const struct {
      const char* name;
      Trigger trigger;
      const wchar_t* box;
    } unplugs[] = {
        {"MidObject", OtaCommand(CMD_FW_OBJECT_WRITE, kMidObjectReport), L"检验失败"},
        {"BetweenBatches", OtaCommand(CMD_FW_OBJECT_WRITE, kFirstReportOfSecondBatch), L"检验失败"},
        {"DuringUpgrade", OtaCommand(CMD_FW_UPGRADE), L"CMD_FW_UPGRADE Error"},
        {"DuringReset", OtaCommand(CMD_FW_MCU_RESET), L"CMD_FW_MCU_RESET Error"},
    };
    for (const auto& unplug : unplugs) {
      cases.push_back({.name = k + "_Unplugged" + unplug.name,
                       .kind = kind,
                       .outcome = Outcome::failure,
                       .box = unplug.box,
                       .otaTrigger = unplug.trigger,
                       .action = Action::unplug});
    }
    cases.push_back({.name = k + "_BroadcastStormDuringTheUpgrade",
                     .kind = kind,
                     .outcome = Outcome::success,
                     .otaTrigger = OtaCommand(CMD_FW_OBJECT_WRITE, 50),
                     .action = Action::storm});
    cases.push_back({.name = k + "_EveryButtonClickedAgainWhileItRuns",
                     .kind = kind,
                     .outcome = Outcome::success,
                     .otaTrigger = OtaCommand(CMD_FW_OBJECT_WRITE, 50),
                     .action = Action::clickAll});
  }

  // The output-report stage of variant A: image 277 is a header, 510 data reports, an end.
  const struct {
    const char* name;
    int report;
  } outputReports[] = {
      {"Header", 1}, {"FirstData", 2}, {"MiddleData", 256}, {"LastData", 511}, {"End", 512}};
  for (const auto& r : outputReports) {
    cases.push_back({.name = std::string("Receiver8KA_OutputRefuses") + r.name,
                     .kind = Kind::receiver8kA,
                     .outcome = Outcome::secondStageFailed,
                     .output = {.refuseReport = r.report}});
  }
  cases.push_back({.name = "Receiver8KA_UnpluggedDuringTheOutputStage",
                   .kind = Kind::receiver8kA,
                   .outcome = Outcome::secondStageFailed,
                   .outputTrigger = AnyReport(100),
                   .action = Action::unplug});

  // The feature-report-4 stage of variant B: image 278 takes 316 reports a pass, so the
  // start is report 1, the passes 2-317 and 318-633, the end report 634.
  const struct {
    const char* name;
    int report;
  } bootReports[] = {{"Start", 1},         {"FirstOfPass1", 2},   {"MiddleOfPass1", 159},
                     {"LastOfPass1", 317}, {"FirstOfPass2", 318}, {"MiddleOfPass2", 475},
                     {"LastOfPass2", 633}};
  for (const auto& r : bootReports) {
    cases.push_back({.name = std::string("Receiver8KB_BootDeviceRefuses") + r.name,
                     .kind = Kind::receiver8kB,
                     .outcome = Outcome::failure,
                     .boot = {.refuseReport = r.report}});
  }
  // The end report gets no answer: a refusal there is never seen.
  cases.push_back({.name = "Receiver8KB_BootDeviceRefusesTheEndReport",
                   .kind = Kind::receiver8kB,
                   .outcome = Outcome::success,
                   .boot = {.refuseReport = 634}});
  cases.push_back({.name = "Receiver8KB_BootDeviceAnswerUnreadable",
                   .kind = Kind::receiver8kB,
                   .outcome = Outcome::failure,
                   .boot = {.failAnswerRead = 200}});
  cases.push_back({.name = "Receiver8KB_BootDeviceUnpluggedMidPass",
                   .kind = Kind::receiver8kB,
                   .outcome = Outcome::failure,
                   .boot = {.vanishAtReport = 400}});
  // Unplugged while it restarts: it never comes back, and the wait for it runs out.
  cases.push_back({.name = "Receiver8KB_NeverComesBackFromBootMode",
                   .kind = Kind::receiver8kB,
                   .outcome = Outcome::failure,
                   .comesBack = false});
  // Unplugged as it takes the boot switch: gone for good, so the wait for it runs out too.
  cases.push_back({.name = "Receiver8KB_UnpluggedDuringTheBootSwitch",
                   .kind = Kind::receiver8kB,
                   .outcome = Outcome::failure,
                   .otaTrigger = BootSwitch(),
                   .action = Action::unplug,
                   .comesBack = false});
  cases.push_back({.name = "Receiver8KB_ComesBackTwice",
                   .kind = Kind::receiver8kB,
                   .outcome = Outcome::success,
                   .arrivalBroadcasts = 2});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultMatrix, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
