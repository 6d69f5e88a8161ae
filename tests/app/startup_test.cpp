// The main dialog from construction to a running window: template, texts, fonts, icon,
// system menu, notifications, the first scan, the About box and painting.
#include <gtest/gtest.h>

#include "app/orvik_ota_tools_app.h"
#include "discovery/identity_query.h"
#include "main_dialog_fixture.h"
#include "platform/headless/dialog_driver.h"
#include "platform/headless/testing/test_controls.h"
#include "platform/program_lock.h"
#include "sim/bus/usb_device.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"
#include "sim/machine/os_sim.h"
#include "support/in_language.h"
#include "support/sim_machine.h"
#include "texts/texts.h"
#include "update/ota_messages.h"
#include "window_tables.h"

namespace {

using app_testing::FoldedClass;
using app_testing::MainDialogTest;

// The expected font of the status and notice texts: Arial at weight 300, character set 1,
// pitch-and-family 0x20, with only the height varying.
ui::FontSpec LightArial(int height) {
  ui::FontSpec spec;
  spec.height = height;
  spec.weight = 300;
  spec.charSet = 1;
  spec.pitchAndFamily = 0x20;
  spec.face = L"Arial";
  return spec;
}

using StartUp = MainDialogTest;

// An English user gets the English template, laid out for its longer labels, with the
// English texts: labels, notice, system-menu entry; the window works the same.
TEST_F(StartUp, InEnglishTheEnglishTemplateWithEnglishTexts) {
  // Held for the whole test, so Open and the click below both use the English texts.
  const support::InLanguage english(texts::kEnglish);
  Open();
  const auto view = headless::ViewWindow(window_).value();
  EXPECT_EQ(view.caption, L"Talvex-Varno series mouse firmware updater (1.3.8.3.6.3)-kx5107");
  const struct {
    int id;
    const wchar_t* text;
    int x, cx;
  } controls[] = {
      {IDC_MOUSE_UPGRADE, L"Update mouse", 6, 82},
      {IDC_RECEIVER_1K_UPGRADE, L"Update 1K receiver", 6, 82},
      {IDC_RECEIVER_8K_UPGRADE, L"Update 8K receiver", 6, 82},
      {IDC_CHECK, L"Check", 352, 50},
      {ui::kIdCancel, L"Cancel", 156, 96},
      {IDC_STATUS, L"", 6, 396},
      {IDC_NOTICE,
       L"Do not unplug the mouse or receiver being updated until the update has succeeded.", 6,
       396},
  };
  // Only the text, x and width are compared. The English template moves and widens the controls,
  // so these values differ from the Chinese table.
  for (const auto& want : controls) {
    SCOPED_TRACE(want.id);
    const auto control = Control(want.id);
    EXPECT_EQ(control.text, want.text);
    EXPECT_EQ(control.x, want.x);
    EXPECT_EQ(control.cx, want.cx);
  }
  // The system menu gains a separator and then the About item with command 0x0010, the id the
  // SystemCommands cases mask against.
  EXPECT_EQ(view.systemMenu, (std::vector<headless::MenuItemView>{
                                 {true, 0, L""}, {false, 0x0010, L"&About ORVIK-OTA-TOOLS..."}}));
  // With nothing plugged in, the click is refused with a single English box, so the language
  // changes only the words, not the behaviour.
  headless::ClickButton(window_, IDC_MOUSE_UPGRADE);
  headless::PumpUntilIdle();
  EXPECT_EQ(headless::MessageBoxesShown(), std::vector<std::wstring>{L"Plug in the mouse."});
}

TEST_F(StartUp, ShowsTheTemplateWithItsTextsFontsAndTheFocusOnCancel) {
  Open();
  const auto view = headless::ViewWindow(window_).value();
  const auto& table = app_testing::MainWindowTable();
  EXPECT_EQ(view.caption, table.caption);
  EXPECT_EQ(view.style, table.style);
  EXPECT_EQ(view.exStyle, table.exStyle);
  // Asserted first so that the loop's index is valid in both lists.
  ASSERT_EQ(view.controls.size(), table.controls.size());
  for (std::size_t i = 0; i < table.controls.size(); ++i) {
    SCOPED_TRACE(table.controls[i].id);
    EXPECT_EQ(view.controls[i].id, table.controls[i].id);
    EXPECT_EQ(FoldedClass(view.controls[i].className), FoldedClass(table.controls[i].className));
    EXPECT_TRUE(view.controls[i].enabled);
  }
  EXPECT_EQ(Control(IDC_STATUS).text, L"");
  EXPECT_EQ(Control(IDC_NOTICE).text, app_testing::kNoticeText);
  // Fonts are compared whole: height, weight, character set, pitch-and-family and face must all
  // match.
  EXPECT_EQ(Control(IDC_STATUS).font, LightArial(60));
  EXPECT_EQ(Control(IDC_NOTICE).font, LightArial(30));
  EXPECT_EQ(view.focus, ui::kIdCancel);
  for (const int bar : {IDC_MOUSE_PROGRESS, IDC_RECEIVER_1K_PROGRESS, IDC_RECEIVER_8K_PROGRESS}) {
    const auto control = Control(bar);
    EXPECT_EQ(control.rangeLow, 0);
    EXPECT_EQ(control.rangeHigh, 100);
    EXPECT_EQ(control.position, 0);
  }
  EXPECT_EQ(view.boundControls, (std::vector<int>{1000, 1001, 1002, 1003, 1004, 1005, 1007, 1008}));
  EXPECT_EQ(view.systemMenu, (std::vector<headless::MenuItemView>{
                                 {true, 0, L""}, {false, 0x0010, L"关于 ORVIK-OTA-TOOLS(&A)..."}}));
  // Both the big and the small window icon must be this handle, compared by value.
  const ui::IconHandle icon = ui::LoadIconResource(IDR_MAINFRAME);
  ASSERT_NE(icon.value, nullptr);
  EXPECT_EQ(view.bigIcon, icon);
  EXPECT_EQ(view.smallIcon, icon);
  // Notifications are registered for exactly one interface class, the USB device interface class
  // that broadcasts carry.
  EXPECT_EQ(view.deviceNotifications, std::vector<ui::Guid>{kUsbDeviceInterfaceClass});
  // Opening publishes the dialog in UpgradeState, which the fixture's SetUp cleared.
  EXPECT_EQ(UpgradeState.dialog.Get(), main_.get());
  EXPECT_EQ(DeviceTable.deviceCount, 0);
}

// The status text is replaced twice before the font is checked, so text changes must leave the
// start-up font in place.
TEST_F(StartUp, TheFontsOutliveTextChanges) {
  Open();
  main_->SetStatusText(L"升级成功");
  main_->SetStatusText(L"升级失败");
  EXPECT_EQ(Control(IDC_STATUS).text, L"升级失败");
  EXPECT_EQ(Control(IDC_STATUS).font, LightArial(60));
}

// The table and both identity handles are seeded with other values first. Each expectation
// therefore shows that the constructor wrote the value, not that it was already there.
TEST_F(StartUp, ConstructionSetsTheWantedIdsAndClosesTheIdentityHandlesByValue) {
  DeviceTable.wantedVendorId = 1;
  DeviceTable.wantedMouseProductId = 2;
  DeviceTable.wantedReceiverProductId = 3;
  identityReadHandle = hid::Handle{7};
  identityWriteHandle = hid::Handle{8};
  CORVIKOTATOOLSDlg dialog;
  EXPECT_EQ(DeviceTable.wantedVendorId, 0x093A);
  EXPECT_EQ(DeviceTable.wantedMouseProductId, 0x622C);
  EXPECT_EQ(DeviceTable.wantedReceiverProductId, 0x522C);
  EXPECT_EQ(identityReadHandle, hid::kInvalidHandle);
  EXPECT_EQ(identityWriteHandle, hid::kInvalidHandle);
  // Construction alone creates no window and publishes nothing in UpgradeState.
  EXPECT_EQ(dialog.Window().value, nullptr);
  EXPECT_EQ(UpgradeState.dialog.Get(), nullptr);
}

// An identity interface that notes whether the main dialog was published when asked.
class PublicationWitness : public sim::IdentityDevice {
 public:
  // Records which dialog was published at each identity request, then answers as a plain identity
  // device does.
  bool SetFeature(std::span<const std::uint8_t> report) override {
    dialogsSeen.push_back(UpgradeState.dialog.Get());
    return IdentityDevice::SetFeature(report);
  }
  std::vector<ui::Dialog*> dialogsSeen;
};

TEST_F(StartUp, TheFirstScanRunsBeforeTheDialogIsPublished) {
  auto witness = std::make_shared<PublicationWitness>();
  sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(1), {.identity = witness}));
  Open();
  ASSERT_FALSE(witness->dialogsSeen.empty());
  // At least one request happened, and every one of them saw no published dialog, so the whole
  // first scan ran before publication.
  EXPECT_EQ(witness->dialogsSeen, std::vector<ui::Dialog*>(witness->dialogsSeen.size(), nullptr));
  EXPECT_EQ(DeviceTable.deviceCount, 1);
  EXPECT_EQ(DeviceTable.records[0].productId, 0x622C);
  EXPECT_EQ(UpgradeState.dialog.Get(), main_.get());
}

TEST_F(StartUp, AnEmptyAboutStringAddsNoMenuItem) {
  headless::OverrideString(IDS_ABOUTBOX, L"");
  Open();
  EXPECT_TRUE(headless::ViewWindow(window_)->systemMenu.empty());
}

TEST_F(StartUp, TheApplicationInitialisesCommonControlsThenRunsTheDialogUntilCancel) {
  CORVIKOTATOOLSApp app;
  bool ran = false;
  // The answer runs while the dialog is modal, the only time the running window can be inspected.
  // Its Cancel click is what lets InitInstance return.
  headless::AnswerNextModal([&] {
    ran = true;
    // Common controls were initialised exactly once, with this single record, before the dialog
    // showed.
    EXPECT_EQ(headless::CommonControlsInitialisations(),
              (std::vector<headless::CommonControlsCall>{{8, 0xFF}}));
    const ui::WindowHandle window = headless::TopDialog();
    ASSERT_NE(UpgradeState.dialog.Get(), nullptr);
    EXPECT_EQ(UpgradeState.dialog.Get()->Window(), window);
    EXPECT_EQ(headless::ViewWindow(window)->templateId, IDD_ORVIKOTATOOLS_DIALOG);
    headless::ClickButton(window, ui::kIdCancel);
  });
  app.InitInstance();
  EXPECT_TRUE(ran);
  EXPECT_EQ(headless::DialogsShown(), std::vector<int>{IDD_ORVIKOTATOOLS_DIALOG});
  // Once the modal loop ends, the dialog is unpublished and no dialog remains on top.
  EXPECT_EQ(UpgradeState.dialog.Get(), nullptr);
  EXPECT_EQ(headless::TopDialog().value, nullptr);
}

// One holder of the program lock. otherCopy describes who holds it, and broughtForward says
// whether this start expects no box.
struct SecondStartCase {
  const char* name;
  os::ProgramLockHolder otherCopy;
  bool broughtForward;  // else one box says that a copy runs
};

class SecondStart : public MainDialogTest, public ::testing::WithParamInterface<SecondStartCase> {};

// Another copy holds the machine's program lock: this start shows at most one box and
// ends, with no window, no scan and nothing opened, while a mouse is plugged in.
TEST_P(SecondStart, OpensNothingAndEnds) {
  const auto& c = GetParam();
  // The mouse is plugged in first, so the empty event lists below show that nothing was opened or
  // asked, not that there was nothing to find.
  sim::PlugUsbDevice(sim::MakeMouse(sim::OwnHub(1)));
  sim::HoldProgramLock(c.otherCopy);
  CORVIKOTATOOLSApp app;
  app.InitInstance();
  EXPECT_TRUE(headless::DialogsShown().empty());
  EXPECT_TRUE(headless::CommonControlsInitialisations().empty());
  EXPECT_TRUE(testing_support::EventsNamed("hid_open").empty());
  EXPECT_TRUE(testing_support::EventsNamed("set_feature").empty());
  EXPECT_EQ(DeviceTable.deviceCount, 0);
  // Only the case with the other copy's window in this session expects no box. Every other case
  // expects exactly this one Chinese box.
  const std::vector<std::wstring> boxes =
      c.broughtForward ? std::vector<std::wstring>{}
                       : std::vector<std::wstring>{
                             L"本机上已有另一个升级程序在运行。请先关闭它，或等它完成升级。"};
  EXPECT_EQ(headless::MessageBoxesShown(), boxes);
}

// The other copy's window, of another process: nothing this one may touch.
int otherWindowObject = 0;
// A non-null handle made from a local int's address, so the holder has a window value without any
// window the test could drive.
const ui::WindowHandle kOtherWindow{&otherWindowObject};

// Four holders are tested: a window in this session, a copy in this session with no window yet, a
// command copy, and an empty holder. Only the first has a window value.
INSTANTIATE_TEST_SUITE_P(
    Holders, SecondStart,
    ::testing::Values(
        SecondStartCase{
            "WindowInThisSession", {true, os::ProgramKind::window, 4242, kOtherWindow}, true},
        SecondStartCase{"StartingInThisSessionWithoutItsWindowYet",
                        {true, os::ProgramKind::window, 4242, {}},
                        false},
        SecondStartCase{"CommandInThisSession", {true, os::ProgramKind::command, 4243, {}}, false},
        SecondStartCase{"InAnotherSessionOrOfAnotherUser", {}, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The modal answer clicks Cancel so that InitInstance returns. The transcript must then begin with
// the program lock being taken, before any other event.
TEST_F(StartUp, TheFirstCopyTakesTheLockBeforeAnythingElse) {
  CORVIKOTATOOLSApp app;
  headless::AnswerNextModal([] { headless::ClickButton(headless::TopDialog(), ui::kIdCancel); });
  app.InitInstance();
  const auto events = transcript::TranscriptEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().ev, "program_lock");
  EXPECT_TRUE(events.front().Flag("taken"));
  EXPECT_EQ(headless::DialogsShown(), std::vector<int>{IDD_ORVIKOTATOOLS_DIALOG});
}

// System commands whose id masked with 0xFFF0 is 0x0010 open the About box.
class SystemCommands : public MainDialogTest,
                       public ::testing::WithParamInterface<std::pair<ui::WParam, bool>> {};

// Every command returns 0 to the sender, whether or not the About box opened, and the main dialog
// stays open and on top.
TEST_P(SystemCommands, OpenTheAboutBoxOnlyForTheAddedItem) {
  const auto [command, about] = GetParam();
  Open();
  EXPECT_EQ(Send(ui::kWmSysCommand, command, 0), 0);
  EXPECT_EQ(headless::DialogsShown(), about ? std::vector<int>{IDD_ABOUTBOX} : std::vector<int>{});
  EXPECT_FALSE(headless::DialogResult(window_).has_value());
  EXPECT_EQ(headless::TopDialog(), window_);
}

// After masking with 0xFFF0, the commands 0x0010, 0x0011 and 0x001F all become 0x0010 and open the
// box. 0x0020 stays 0x0020 and 0xF010 stays 0xF010, so neither opens it.
INSTANTIATE_TEST_SUITE_P(Ids, SystemCommands,
                         ::testing::Values(std::pair<ui::WParam, bool>{0x0010, true},
                                           std::pair<ui::WParam, bool>{0x0011, true},
                                           std::pair<ui::WParam, bool>{0x001F, true},
                                           std::pair<ui::WParam, bool>{0x0020, false},
                                           std::pair<ui::WParam, bool>{0xF010, false}));

TEST_F(StartUp, TheAboutBoxShowsItsTemplateAndTheMainDialogKeepsHandlingPosts) {
  Open();
  // Directs progress messages at the mouse, so the progress posted inside the About box lands on
  // IDC_MOUSE_PROGRESS.
  UpgradeState.UpgradeTarget = kTargetMouse;
  ui::WindowHandle about;
  headless::AnswerNextModal([&] {
    about = headless::TopDialog();
    const auto view = headless::ViewWindow(about).value();
    const auto& table = app_testing::AboutBoxTable();
    EXPECT_EQ(view.caption, table.caption);
    ASSERT_EQ(view.controls.size(), table.controls.size());
    for (std::size_t i = 0; i < table.controls.size(); ++i) {
      EXPECT_EQ(view.controls[i].text, table.controls[i].text);
    }
    EXPECT_EQ(view.focus, ui::kIdOk);
    // Posted messages still reach the main dialog; its input waits.
    ui::PostToWindow(window_, WM_OTA_PROGRESS, 0, 96);
    headless::ClickCloseBox(window_);
    headless::PumpUntilIdle();
    // The posted value 96 became the bar's upper range, so the post was handled while the About
    // box was modal.
    EXPECT_EQ(Control(IDC_MOUSE_PROGRESS).rangeHigh, 96);
    // The close-box click on the main dialog did not end it while the About box was open.
    EXPECT_FALSE(headless::DialogResult(window_).has_value());
    headless::ClickButton(about, ui::kIdOk);
  });
  Send(ui::kWmSysCommand, kAboutBoxCommand, 0);
  EXPECT_EQ(headless::DialogsShown(), std::vector<int>{IDD_ABOUTBOX});
  // After OK the About window no longer exists, and the main dialog still has no result.
  EXPECT_FALSE(headless::ViewWindow(about).has_value());
  EXPECT_FALSE(headless::DialogResult(window_).has_value());
}

TEST_F(StartUp, PaintingWhileMinimisedDrawsTheIconInTheMiddle) {
  Open();
  headless::SetMinimised(window_, true);
  EXPECT_EQ(Send(ui::kWmPaint, 0, 0), 0);
  const auto view = headless::ViewWindow(window_).value();
  // The 32-pixel icon is centred with rounding up. For example, a client 401 pixels wide gives
  // (401 - 32 + 1) / 2 = 185.
  const int x = (view.client.Width() - 32 + 1) / 2;
  const int y = (view.client.Height() - 32 + 1) / 2;
  EXPECT_EQ(view.iconDraws, (std::vector<headless::IconDrawView>{{x, y, view.bigIcon}}));
  // While minimised, the icon background is erased once and the default painting is skipped.
  EXPECT_EQ(view.iconErasures, 1);
  EXPECT_EQ(view.defaultPaints, 0);

  // Once restored, painting goes to the default exactly once and draws no second icon.
  headless::SetMinimised(window_, false);
  Send(ui::kWmPaint, 0, 0);
  EXPECT_EQ(headless::ViewWindow(window_)->iconDraws.size(), 1u);
  EXPECT_EQ(headless::ViewWindow(window_)->defaultPaints, 1);
}

TEST_F(StartUp, TheDragIconIsTheWindowIcon) {
  Open();
  // The drag-icon query answers with the main icon handle itself as the message result.
  EXPECT_EQ(Send(ui::kWmQueryDragIcon, 0, 0),
            reinterpret_cast<ui::Result>(ui::LoadIconResource(IDR_MAINFRAME).value));
}

}  // namespace
