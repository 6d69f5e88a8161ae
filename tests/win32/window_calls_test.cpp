// The window's scale and its screen-reader annotations against a recording window table:
// the calls of newer systems where they exist and what the program does without them.
#include "platform/win32/testing/call_tables.h"
#include "platform/win32/window_api_win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/screen_reader.h"
#include "platform/ui/window.h"
#include "platform/win32/main_window_win32.h"

namespace {

// Each test's log of calls, in order; windowDpi is what the fake per-window call answers, and
// propertiesAvailable decides whether the fake create hands out an object or null.
struct Recorder {
  std::vector<std::string> calls;
  UINT windowDpi = 144;
  bool propertiesAvailable = true;
};

// The free-function fakes reach the current fixture's recorder through this pointer, set in SetUp
// and nulled in TearDown.
Recorder* recorder = nullptr;
HWND control = nullptr;
// Only its address matters: it is the non-null handle FakeCreate returns when annotations are
// available.
int propertiesObject = 0;

void Note(std::string call) {
  recorder->calls.push_back(std::move(call));
}

std::string Window(HWND window) {
  return window == control ? "control" : "other";
}

// Keeps each code unit below 128 as a char and turns the rest into '?', so "Status" comes through
// unchanged; the text must be non-null and terminated.
std::string Narrow(LPCWSTR text) {
  std::string narrow;
  for (; *text != L'\0'; ++text) narrow += static_cast<char>(*text < 128 ? *text : '?');
  return narrow;
}

UINT WINAPI FakeGetDpiForWindow(HWND window) {
  Note("GetDpiForWindow " + Window(window));
  return recorder->windowDpi;
}

// Answers 120, not the per-window 144, so a test can tell which source gave the scale.
int FakeSystemDpi() {
  Note("SystemDpi");
  return 120;
}

BOOL WINAPI FakeSetDialogControlDpiChangeBehavior(HWND window,
                                                  DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS mask,
                                                  DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS values) {
  Note("SetDialogControlDpiChangeBehavior " + Window(window) + " " + std::to_string(mask) + " " +
       std::to_string(values));
  return TRUE;
}

void WINAPI FakeNotifyWinEvent(DWORD event, HWND window, LONG object, LONG child) {
  Note("NotifyWinEvent " + std::to_string(event) + " " + Window(window) + " " +
       std::to_string(object) + " " + std::to_string(child));
}

// The attempt is noted even when null comes back, so a test sees that creation was tried.
win32::AccessibleProperties FakeCreate() {
  Note("CreateAccessibleProperties");
  return recorder->propertiesAvailable ? &propertiesObject : nullptr;
}

HRESULT FakeSetName(win32::AccessibleProperties, HWND window, LPCWSTR name) {
  Note("SetAccessibleName " + Window(window) + " " + Narrow(name));
  return S_OK;
}

HRESULT FakeSetLive(win32::AccessibleProperties, HWND window) {
  Note("SetPoliteLiveSetting " + Window(window));
  return S_OK;
}

HRESULT FakeClear(win32::AccessibleProperties, HWND window) {
  Note("ClearAccessibleProperties " + Window(window));
  return S_OK;
}

void FakeRelease(win32::AccessibleProperties) {
  Note("ReleaseAccessibleProperties");
}

// An older system lacks the calls found at run time.
win32::WindowApi RecordingApi(bool newerSystem) {
  // The table is filled by position, so the fakes must stand in the order of win32::WindowApi's
  // members.
  return {newerSystem ? FakeGetDpiForWindow : nullptr,
          FakeSystemDpi,
          newerSystem ? FakeSetDialogControlDpiChangeBehavior : nullptr,
          FakeNotifyWinEvent,
          FakeCreate,
          FakeSetName,
          FakeSetLive,
          FakeClear,
          FakeRelease};
}

using Calls = std::vector<std::string>;

class WindowCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder = &recorder_;
    win32::SetWindowApi(RecordingApi(true));
    main_ = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    // The control is a child of main_, so destroying main_ through the backend is what clears the
    // control's annotations.
    control = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, main_, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    win32::DialogWindowCreated(main_);
  }

  void TearDown() override {
    // The backend is told before the window goes, and the real table is put back so no later test
    // runs against these fakes.
    win32::DialogWindowDestroyed(main_);
    DestroyWindow(main_);
    win32::SetWindowApi(win32::TheWindowsApi());
    recorder = nullptr;
    control = nullptr;
  }

  Calls TakeCalls() {
    // A moved-from vector is valid but unspecified, so it is cleared to start the next batch
    // empty.
    auto calls = std::move(recorder_.calls);
    recorder_.calls.clear();
    return calls;
  }

  Recorder recorder_;
  HWND main_ = nullptr;
};

TEST_F(WindowCalls, TheScaleIsTheWindowsWhereTheSystemKnowsItAndTheSystemsBefore) {
  EXPECT_EQ(ui::WindowDpi({control}), 144);
  EXPECT_EQ(TakeCalls(), Calls{"GetDpiForWindow control"});
  // A window the system does not know has no scale of its own.
  recorder_.windowDpi = 0;
  // GetDpiForWindow answers 0 here, so the scale falls back to SystemDpi's 120, and both calls are
  // logged.
  EXPECT_EQ(ui::WindowDpi({control}), 120);
  EXPECT_EQ(TakeCalls(), (Calls{"GetDpiForWindow control", "SystemDpi"}));
  win32::SetWindowApi(RecordingApi(false));
  EXPECT_EQ(ui::WindowDpi({control}), 120);
  EXPECT_EQ(TakeCalls(), Calls{"SystemDpi"});
}

TEST_F(WindowCalls, TheProgramsFontsAreKeptFromTheDialogManagerWhereItRescales) {
  ui::KeepOwnFontAcrossScales({control});
  // The mask picks the behavior to change and values sets it, each 1 here.
  EXPECT_EQ(TakeCalls(), Calls{"SetDialogControlDpiChangeBehavior control 1 1"});
  win32::SetWindowApi(RecordingApi(false));
  // Where the call is absent nothing is asked and nothing fails.
  ui::KeepOwnFontAcrossScales({control});
  EXPECT_EQ(TakeCalls(), Calls{});
}

TEST_F(WindowCalls, NamesAndTheLiveRegionAreAnnotatedAndClearedWithTheMainWindow) {
  ui::NameForScreenReaders({control}, L"Status");
  ui::MarkLiveRegion({control});
  ui::AnnounceLiveRegion({control});
  // EVENT_OBJECT_LIVEREGIONCHANGED for the control's client area itself.
  EXPECT_EQ(TakeCalls(),
            (Calls{"CreateAccessibleProperties", "SetAccessibleName control Status",
                   "SetPoliteLiveSetting control", "NotifyWinEvent 32793 control -4 0"}));
  // Destroying the main window clears the control's annotations and only then releases the
  // properties object.
  win32::DialogWindowDestroyed(main_);
  EXPECT_EQ(TakeCalls(),
            (Calls{"ClearAccessibleProperties control", "ReleaseAccessibleProperties"}));
}

// Without the annotations the controls keep the names the system gives them, and the
// status is still told.
TEST_F(WindowCalls, WithoutAnnotationsOnlyTheAnnouncementRemains) {
  // With no properties object, neither the name nor the destruction at the end makes a call; only
  // the announcement through NotifyWinEvent remains.
  recorder_.propertiesAvailable = false;
  ui::NameForScreenReaders({control}, L"Status");
  ui::AnnounceLiveRegion({control});
  EXPECT_EQ(TakeCalls(),
            (Calls{"CreateAccessibleProperties", "NotifyWinEvent 32793 control -4 0"}));
  win32::DialogWindowDestroyed(main_);
  EXPECT_EQ(TakeCalls(), Calls{});
}

}  // namespace
