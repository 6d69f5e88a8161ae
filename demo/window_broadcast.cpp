#include "demo/window_broadcast.h"

#include <windows.h>
// Needs the types of windows.h.
#include <dbt.h>

#include <cstddef>
#include <cwchar>
#include <vector>

#include "update/upgrade_state.h"

namespace demo {
namespace {

// GUID_DEVINTERFACE_USB_DEVICE, the class the main window registers for.
constexpr GUID kUsbDeviceInterfaceClass = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// A window that does not answer within this time misses the broadcast, as with the system.
constexpr UINT kAnswerTimeoutMs = 5000;

}  // namespace

void SendToMainWindow(std::uint32_t event, const std::wstring& name) {
  ui::Dialog* dialog = UpgradeState.dialog.Get();
  if (dialog == nullptr) return;
  const auto window = static_cast<HWND>(dialog->Window().value);
  // The structure ends in the first character of the name; the rest follows it.
  const std::size_t size =
      offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * sizeof(wchar_t);
  std::vector<std::max_align_t> storage(size / sizeof(std::max_align_t) + 1);
  auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
  broadcast->dbcc_size = static_cast<DWORD>(size);
  broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  broadcast->dbcc_reserved = 0;
  broadcast->dbcc_classguid = kUsbDeviceInterfaceClass;
  std::wmemcpy(broadcast->dbcc_name, name.c_str(), name.size() + 1);
  const WPARAM kind = event == DBT_DEVICEARRIVAL ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, WM_DEVICECHANGE, kind, reinterpret_cast<LPARAM>(broadcast),
                      SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &answer);
}

}  // namespace demo
