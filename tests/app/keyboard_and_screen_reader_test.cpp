// The main window for a user on the keyboard or with a screen reader, and on a monitor of
// another scale: where the focus goes when a click disables its button, what a screen
// reader is given to say, and the program's two fonts when the window changes monitors.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "main_dialog_fixture.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "sim/devices/ota_device.h"
#include "support/in_language.h"
#include "texts/texts.h"
#include "update/ota_messages.h"

namespace {

class KeyboardAndScreenReader : public app_testing::MainDialogTest {
 protected:
  void PlugMouse() {
    sim::PlugUsbDevice(sim::MakeMouse(
        sim::OwnHub(1),
        {.ota = std::make_shared<sim::OtaDevice>(),
         .identity = std::make_shared<sim::IdentityDevice>(
             sim::IdentityDeviceOptions{.answer = sim::MouseIdentityAnswer(2, 0xF0)})}));
  }

  int Focus() const { return headless::ViewWindow(window_).value().focus; }

  // Clicks the mouse button and pumps until the worker's first progress has been shown.
  void StartMouseUpgrade() {
    headless::ClickButton(window_, IDC_MOUSE_UPGRADE);
    ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_PROGRESS, std::chrono::seconds(60)));
    ASSERT_FALSE(Control(IDC_MOUSE_UPGRADE).enabled);
  }

  void FinishUpgrade() {
    ASSERT_TRUE(headless::PumpUntilMessage(window_, WM_OTA_RESULT, std::chrono::seconds(60)));
    sim::JoinWorkers();
    headless::PumpUntilIdle();
    ASSERT_EQ(Control(IDC_STATUS).text, L"升级成功");
  }
};

// A disabled button takes no key: the focus waits on Cancel while the upgrade runs, where
// Enter asks before closing, and comes back to the clicked button at its end.
TEST_F(KeyboardAndScreenReader, TheFocusLeavesTheDisabledButtonForCancelAndComesBack) {
  PlugMouse();
  Open();
  EXPECT_EQ(Focus(), ui::kIdCancel);
  StartMouseUpgrade();
  EXPECT_EQ(Focus(), ui::kIdCancel);
  // Enter presses Cancel, which asks; No, the default, keeps the window and the upgrade.
  headless::PressEnter(window_);
  headless::PumpUntilIdle();
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{std::wstring(texts::Text(
                                               texts::TextId::closeDuringUpgradeQuestion))});
  EXPECT_FALSE(headless::DialogResult(window_).has_value());
  FinishUpgrade();
  EXPECT_EQ(Focus(), IDC_MOUSE_UPGRADE);
}

// The user moved the focus on during the upgrade: its end leaves it there.
TEST_F(KeyboardAndScreenReader, AFocusTheUserMovedDuringTheUpgradeStaysWhereTheUserPutIt) {
  PlugMouse();
  Open();
  StartMouseUpgrade();
  headless::FocusControl(window_, IDC_NOTICE);
  headless::PumpUntilIdle();
  FinishUpgrade();
  EXPECT_EQ(Focus(), IDC_NOTICE);
}

// A refused click disables nothing, and the focus stays on the button.
TEST_F(KeyboardAndScreenReader, ARefusedClickLeavesTheFocusOnItsButton) {
  Open();
  headless::ClickButton(window_, IDC_MOUSE_UPGRADE);
  headless::PumpUntilIdle();
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{L"请插入鼠标"});
  EXPECT_EQ(Focus(), IDC_MOUSE_UPGRADE);
}

TEST_F(KeyboardAndScreenReader, TheBarsAndBoxesHaveNamesInTheUsersLanguage) {
  const struct {
    int id;
    const wchar_t* chinese;
    const wchar_t* english;
  } names[] = {
      {IDC_MOUSE_PROGRESS, L"鼠标升级进度", L"Mouse update progress"},
      {IDC_RECEIVER_1K_PROGRESS, L"1K接收器升级进度", L"1K receiver update progress"},
      {IDC_RECEIVER_8K_PROGRESS, L"8K接收器升级进度", L"8K receiver update progress"},
      {IDC_STATUS, L"状态", L"Status"},
      {IDC_NOTICE, L"提示", L"Notice"},
  };
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Chinese");
    std::unique_ptr<support::InLanguage> language;
    if (english) language = std::make_unique<support::InLanguage>(texts::kEnglish);
    Open();
    for (const auto& name : names) {
      EXPECT_EQ(Control(name.id).screenReaderName, english ? name.english : name.chinese)
          << name.id;
    }
    // The buttons say their labels.
    EXPECT_EQ(Control(IDC_MOUSE_UPGRADE).screenReaderName, L"");
    headless::CloseDialog(*main_);
    main_.reset();
  }
}

// Only the status box is a live region, and each of its changes is told: the start of an
// upgrade and its outcome, so that a user who cannot see the window hears both.
TEST_F(KeyboardAndScreenReader, EachStatusChangeIsReadOutAndNothingElse) {
  PlugMouse();
  Open();
  EXPECT_TRUE(Control(IDC_STATUS).liveRegion);
  EXPECT_FALSE(Control(IDC_NOTICE).liveRegion);
  EXPECT_EQ(Control(IDC_STATUS).liveRegionAnnouncements, 0);
  StartMouseUpgrade();
  EXPECT_EQ(Control(IDC_STATUS).liveRegionAnnouncements, 1);
  FinishUpgrade();
  EXPECT_EQ(Control(IDC_STATUS).liveRegionAnnouncements, 2);
}

// Moved to a monitor of another scale, the window makes its two fonts again for it and
// keeps them its own; the rest of the layout is the system's.
TEST_F(KeyboardAndScreenReader, TheProgramsFontsFollowTheWindowToAnotherScale) {
  Open();
  EXPECT_TRUE(Control(IDC_STATUS).ownFont);
  EXPECT_TRUE(Control(IDC_NOTICE).ownFont);
  EXPECT_FALSE(Control(IDC_MOUSE_UPGRADE).ownFont);
  const struct {
    int dpi;
    int status;
    int notice;
  } scales[] = {{144, 90, 45},
                // A message without a scale: the window's own, 96 here.
                {0, 60, 30},
                {120, 75, 38},
                {192, 120, 60},
                {96, 60, 30}};
  for (const auto& scale : scales) {
    SCOPED_TRACE(scale.dpi);
    ui::Rect suggested{0, 0, 800, 500};
    Send(ui::kWmDpiChanged, (static_cast<ui::WParam>(scale.dpi) << 16) | scale.dpi,
         reinterpret_cast<ui::LParam>(&suggested));
    ASSERT_TRUE(Control(IDC_STATUS).font.has_value());
    ASSERT_TRUE(Control(IDC_NOTICE).font.has_value());
    EXPECT_EQ(Control(IDC_STATUS).font->height, scale.status);
    EXPECT_EQ(Control(IDC_NOTICE).font->height, scale.notice);
    EXPECT_EQ(Control(IDC_STATUS).font->face, L"Arial");
  }
}

}  // namespace
