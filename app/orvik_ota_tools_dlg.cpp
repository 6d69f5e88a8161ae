#include "app/orvik_ota_tools_dlg.h"

#include "app/about_dlg.h"
#include "app/device_arrival_watch.h"
#include "discovery/device_ids.h"
#include "discovery/device_scan.h"
#include "discovery/device_table.h"
#include "discovery/identity_query.h"
#include "platform/os.h"
#include "platform/ui.h"
#include "platform/ui/screen_reader.h"
#include "state/upgrade_state.h"
#include "texts/texts.h"
#include "update/check_button.h"
#include "update/ota_messages.h"
#include "update/upgrade_start.h"

namespace {

// Light Arial, default character set, Swiss family with default pitch.
ui::FontSpec TextFont(int height) {
  ui::FontSpec spec;
  spec.height = height;
  spec.weight = 300;
  spec.charSet = 1;
  spec.pitchAndFamily = 0x20;
  spec.face = L"Arial";
  return spec;
}

// Pixel heights are for 100 %: at another scale the text grows with the dialog's boxes.
int ScaledHeight(int height, int dpi) {
  return (height * dpi + ui::kDefaultDpi / 2) / ui::kDefaultDpi;
}

constexpr int kStatusFontHeight = 60;
constexpr int kNoticeFontHeight = 30;

}  // namespace

CORVIKOTATOOLSDlg::CORVIKOTATOOLSDlg() : ui::Dialog(IDD_ORVIKOTATOOLS_DIALOG) {
  icon_ = ui::LoadIconResource(IDR_MAINFRAME);
  DeviceTable.wantedVendorId = kVendorId;
  DeviceTable.wantedMouseProductId = kMouseProductId;
  DeviceTable.wantedReceiverProductId = kReceiverProductId;
  identityReadHandle = hid::kInvalidHandle;
  identityWriteHandle = hid::kInvalidHandle;

  MapMessage(ui::kWmSysCommand, &CORVIKOTATOOLSDlg::OnSysCommand);
  MapMessage(ui::kWmPaint, &CORVIKOTATOOLSDlg::OnPaint);
  MapMessage(ui::kWmQueryDragIcon, &CORVIKOTATOOLSDlg::OnQueryDragIcon);
  MapMessage(ui::kWmDeviceChange, &CORVIKOTATOOLSDlg::OnDeviceChange);
  MapClicked(IDC_MOUSE_UPGRADE, &CORVIKOTATOOLSDlg::OnMouseUpgrade);
  MapClicked(IDC_RECEIVER_1K_UPGRADE, &CORVIKOTATOOLSDlg::OnReceiver1KUpgrade);
  MapClicked(IDC_RECEIVER_8K_UPGRADE, &CORVIKOTATOOLSDlg::OnReceiver8KUpgrade);
  MapMessage(WM_OTA_PROGRESS, &CORVIKOTATOOLSDlg::OnOtaProgress);
  MapMessage(WM_OTA_RESULT, &CORVIKOTATOOLSDlg::OnOtaResult);
  MapClicked(IDC_CHECK, &CORVIKOTATOOLSDlg::OnCheck);
  MapMessage(ui::kWmDestroy, &CORVIKOTATOOLSDlg::OnDestroy);
  MapClicked(ui::kIdOk, &CORVIKOTATOOLSDlg::OnOK);
  MapClicked(ui::kIdCancel, &CORVIKOTATOOLSDlg::OnCancel);
  MapMessage(ui::kWmQueryEndSession, &CORVIKOTATOOLSDlg::OnQueryEndSession);
  MapMessage(ui::kWmDpiChanged, &CORVIKOTATOOLSDlg::OnDpiChanged);
}

CORVIKOTATOOLSDlg::~CORVIKOTATOOLSDlg() = default;

void CORVIKOTATOOLSDlg::DoDataExchange(ui::DataExchange& exchange) {
  exchange.Bind(IDC_MOUSE_UPGRADE, mouseButton_);
  exchange.Bind(IDC_MOUSE_PROGRESS, mouseProgress_);
  exchange.Bind(IDC_RECEIVER_1K_UPGRADE, receiver1KButton_);
  exchange.Bind(IDC_RECEIVER_1K_PROGRESS, receiver1KProgress_);
  exchange.Bind(IDC_RECEIVER_8K_UPGRADE, receiver8KButton_);
  exchange.Bind(IDC_RECEIVER_8K_PROGRESS, receiver8KProgress_);
  exchange.Bind(IDC_STATUS, status_);
  exchange.Bind(IDC_NOTICE, notice_);
}

// The template gives the layout; the labels are the text table's, so that a language
// without a template of its own shows its own labels in the English layout.
void CORVIKOTATOOLSDlg::ShowLabels() {
  using texts::TextId;
  const struct {
    int id;
    TextId text;
  } labels[] = {
      {IDC_MOUSE_UPGRADE, TextId::mouseUpgradeButton},
      {IDC_RECEIVER_1K_UPGRADE, TextId::receiver1KUpgradeButton},
      {IDC_RECEIVER_8K_UPGRADE, TextId::receiver8KUpgradeButton},
      {IDC_CHECK, TextId::checkButton},
      {ui::kIdCancel, TextId::cancelButton},
  };
  ui::SetText(Window(), texts::Text(TextId::mainCaption));
  for (const auto& label : labels) {
    if (const ui::WindowHandle control = ui::ControlOf(Window(), label.id); control.value) {
      ui::SetText(control, texts::Text(label.text));
    }
  }
}

bool CORVIKOTATOOLSDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ShowLabels();

  if (const ui::MenuHandle menu = ui::SystemMenuOf(Window(), false); menu.value != nullptr) {
    const std::wstring about = ui::LoadStringResource(IDS_ABOUTBOX);
    if (!about.empty()) {
      ui::AppendMenuSeparator(menu);
      ui::AppendMenuString(menu, kAboutBoxCommand, about);
    }
  }
  SetIcon(icon_, true);
  SetIcon(icon_, false);

  ShowTextFonts(ui::WindowDpi(Window()));
  notice_.SetText(std::wstring(texts::Text(texts::TextId::notice)));
  NameControlsForScreenReaders();

  // Kept for the life of the window, which ends the registration with it.
  deviceNotification_ =
      ui::RegisterDeviceInterfaceNotifications(Window(), kUsbDeviceInterfaceClass);
  ScanDevices(ScanMode::Normal);
  // Only now may the worker post here; the first scan needs no window.
  UpgradeState.dialog = this;
  return true;
}

// The two fonts the window makes itself, for the scale of the monitor it shows on.
void CORVIKOTATOOLSDlg::ShowTextFonts(int dpi) {
  statusFont_.Create(TextFont(ScaledHeight(kStatusFontHeight, dpi)));
  status_.SetFont(statusFont_, true);
  noticeFont_.Create(TextFont(ScaledHeight(kNoticeFontHeight, dpi)));
  notice_.SetFont(noticeFont_, true);
}

// The bars and boxes have no text of their own that says what they are; the status box is
// read out whenever it changes, so that a user who cannot see it hears each outcome.
void CORVIKOTATOOLSDlg::NameControlsForScreenReaders() {
  using texts::TextId;
  const struct {
    const ui::Control& control;
    TextId name;
  } names[] = {
      {mouseProgress_, TextId::mouseProgressName},
      {receiver1KProgress_, TextId::receiver1KProgressName},
      {receiver8KProgress_, TextId::receiver8KProgressName},
      {status_, TextId::statusBoxName},
      {notice_, TextId::noticeBoxName},
  };
  for (const auto& named : names) {
    ui::NameForScreenReaders(named.control.Window(), texts::Text(named.name));
  }
  ui::MarkLiveRegion(status_.Window());
}

// The window moved to a monitor of another scale. The system lays the dialog out again
// and gives its controls their fonts at the new scale, all but the two of the program.
ui::Result CORVIKOTATOOLSDlg::OnDpiChanged(ui::WParam dpis, ui::LParam suggested) {
  const ui::Result result = Default(ui::kWmDpiChanged, dpis, suggested);
  const int dpi = ui::HighWord(dpis);
  ShowTextFonts(dpi != 0 ? dpi : ui::WindowDpi(Window()));
  return result;
}

void CORVIKOTATOOLSDlg::SetStatusText(const std::wstring& text) {
  // Any other text replaces the success; the success result sets it again after this.
  lastUpgradeSucceeded_ = false;
  status_.SetText(text);
  ui::AnnounceLiveRegion(status_.Window());
}

// A disabled button takes no key: the focus that a click left on one goes to Cancel, which
// closes the window only once the user confirms it, and comes back when the buttons do,
// unless the user has moved it on meanwhile.
void CORVIKOTATOOLSDlg::EnableUpgradeButtons(bool enable) {
  const ui::WindowHandle cancel = ui::ControlOf(Window(), ui::kIdCancel);
  if (!enable) {
    const ui::WindowHandle focused = ui::FocusedControl(Window());
    for (const ui::Button* button : {&mouseButton_, &receiver1KButton_, &receiver8KButton_}) {
      if (focused.value != nullptr && button->Window() == focused) {
        focusReturnsTo_ = focused;
        ui::FocusDialogControl(Window(), cancel);
      }
    }
  }
  mouseButton_.Enable(enable);
  receiver1KButton_.Enable(enable);
  receiver8KButton_.Enable(enable);
  if (enable && focusReturnsTo_.value != nullptr) {
    const ui::WindowHandle focused = ui::FocusedControl(Window());
    if (focused == cancel || focused.value == nullptr) {
      ui::FocusDialogControl(Window(), focusReturnsTo_);
    }
    focusReturnsTo_ = {};
  }
}

ui::Result CORVIKOTATOOLSDlg::OnSysCommand(ui::WParam command, ui::LParam lParam) {
  if ((command & ui::kSystemCommandMask) == kAboutBoxCommand) {
    CAboutDlg about;
    about.DoModal();
    return 0;
  }
  return Default(ui::kWmSysCommand, command, lParam);
}

// The window has no minimise box; this draws the icon when it is minimised by other means.
ui::Result CORVIKOTATOOLSDlg::OnPaint(ui::WParam wParam, ui::LParam lParam) {
  if (!ui::IsMinimised(Window())) return Default(ui::kWmPaint, wParam, lParam);
  const ui::PaintContext paint = ui::BeginPainting(Window());
  ui::SendToWindow(Window(), ui::kWmIconEraseBkgnd,
                   reinterpret_cast<ui::WParam>(paint.deviceContext), 0);
  const int iconWidth = ui::SystemMetric(ui::kSmCxIcon);
  const int iconHeight = ui::SystemMetric(ui::kSmCyIcon);
  const ui::Rect client = ui::ClientRect(Window());
  const int x = (client.Width() - iconWidth + 1) / 2;
  const int y = (client.Height() - iconHeight + 1) / 2;
  ui::DrawIconAt(paint, x, y, icon_);
  ui::EndPainting(Window(), paint);
  return 0;
}

ui::Result CORVIKOTATOOLSDlg::OnQueryDragIcon(ui::WParam, ui::LParam) {
  return reinterpret_cast<ui::Result>(icon_.value);
}

ui::Result CORVIKOTATOOLSDlg::OnDeviceChange(ui::WParam event, ui::LParam broadcast) {
  return WatchDeviceArrival(event, broadcast);
}

void CORVIKOTATOOLSDlg::UpgradeStarting() {
  ui::ClearTaskbarProgress(Window());
}

void CORVIKOTATOOLSDlg::OnMouseUpgrade() {
  StartMouseUpgrade(*this);
}

void CORVIKOTATOOLSDlg::OnReceiver1KUpgrade() {
  StartReceiver1KUpgrade(*this);
}

void CORVIKOTATOOLSDlg::OnReceiver8KUpgrade() {
  StartReceiver8KUpgrade(*this);
}

void CORVIKOTATOOLSDlg::OnCheck() {
  PressCheckButton(*this);
}

void CORVIKOTATOOLSDlg::OnOK() {
  CloseUnlessTheUpgradeIsKept(ui::kIdOk);
}

void CORVIKOTATOOLSDlg::OnCancel() {
  CloseUnlessTheUpgradeIsKept(ui::kIdCancel);
}

// A close mid-upgrade would cut the stream and leave the device half-written: one
// keypress must not do that unasked. The upgrade may end while the question is open;
// the answer then only closes the window.
void CORVIKOTATOOLSDlg::CloseUnlessTheUpgradeIsKept(int result) {
  if (UpgradeState.busy &&
      !ui::AskYesNo(Window(), std::wstring(texts::Text(texts::TextId::closeDuringUpgradeQuestion))))
    return;
  EndDialog(result);
}

// Windows asks before a shutdown or logoff: not while a device is being written.
ui::Result CORVIKOTATOOLSDlg::OnQueryEndSession(ui::WParam, ui::LParam) {
  return UpgradeState.busy ? 0 : 1;
}

// Before the window goes: from here on the worker's posts reach nobody.
ui::Result CORVIKOTATOOLSDlg::OnDestroy(ui::WParam wParam, ui::LParam lParam) {
  if (UpgradeState.dialog.Get() == this) UpgradeState.dialog.Withdraw();
  // Closed mid-upgrade: the worker is not waited for, and the system gets its timer back.
  if (UpgradeState.busy) os::EndUpgradeActivity();
  return Default(ui::kWmDestroy, wParam, lParam);
}
