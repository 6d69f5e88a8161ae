#include "demo/window_broadcast.h"

#include <windows.h>
// Needs the types of windows.h.
#include <dbt.h>

#include <cstddef>

#include "sim/devices/restarting_receiver.h"
#include "state/upgrade_state.h"

namespace demo {
namespace {

// The simulated machine lays the broadcast out as the system's structure does.
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) == 28);

// A window that does not answer within this time misses the broadcast, as with the system.
constexpr UINT kAnswerTimeoutMs = 5000;

}  // namespace

void SendToMainWindow(std::uint32_t event, const std::wstring& name) {
  ui::Dialog* dialog = UpgradeState.dialog.Get();
  if (dialog == nullptr) return;
  const auto window = static_cast<HWND>(dialog->Window().value);
  // The bytes of a DEV_BROADCAST_DEVICEINTERFACE_W; the vector's storage is aligned for it.
  const auto broadcast = sim::DeviceInterfaceBroadcast(name);
  const WPARAM kind = event == DBT_DEVICEARRIVAL ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, WM_DEVICECHANGE, kind, reinterpret_cast<LPARAM>(broadcast.data()),
                      SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &answer);
}

}  // namespace demo
