#include "platform/win32/session_window_win32.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <dbt.h>

#include <mutex>
#include <string>
#include <utility>

#include "platform/win32/system_api_win32.h"
#include "platform/win32/upgrade_activity_win32.h"

namespace {

constexpr wchar_t kClassName[] = L"ORVIK-OTA-TOOLS.session";
// Sent by the command's thread; handled on the window's, where the shutdown reason must be
// set: the system takes it only from the window's own thread.
constexpr UINT kHoldMessage = WM_APP + 1;
constexpr UINT kReleaseMessage = WM_APP + 2;

// GUID_DEVINTERFACE_USB_DEVICE, whose arrivals the main window's logic watches.
constexpr GUID kUsbDeviceInterface = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

struct Session {
  std::once_flag started;
  HWND window = nullptr;
  win32::DeviceChangeHandler onDeviceChange;
  // Touched on the window's thread only.
  bool held = false;
  std::wstring reason;
};

Session& TheSession() {
  static Session session;
  return session;
}

void ForwardDeviceChange(WPARAM event, LPARAM data) {
  Session& session = TheSession();
  if (!session.onDeviceChange || data == 0) return;
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
  session.onDeviceChange(static_cast<std::uint32_t>(event),
                         {reinterpret_cast<const std::uint8_t*>(header), header->dbch_size});
}

LRESULT CALLBACK SessionProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Session& session = TheSession();
  const auto& system = win32::SystemCalls();
  switch (message) {
    case kHoldMessage:
      session.held = true;
      system.ShutdownBlockReasonCreate(window, session.reason.c_str());
      return TRUE;
    case kReleaseMessage:
      session.held = false;
      system.ShutdownBlockReasonDestroy(window);
      return TRUE;
    case WM_QUERYENDSESSION:
      // Not while a device is being written.
      return session.held ? FALSE : TRUE;
    case WM_POWERBROADCAST:
      win32::NotePowerBroadcast(message, wParam);
      return TRUE;
    case WM_DEVICECHANGE:
      ForwardDeviceChange(wParam, lParam);
      return TRUE;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The window's thread: makes the window, tells the starter, then serves it until the
// process ends.
DWORD WINAPI SessionThread(void* ready) {
  Session& session = TheSession();
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = SessionProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassW(&windowClass);
  // Top-level, never shown: a message-only window would not be asked before a shutdown.
  session.window = CreateWindowExW(0, kClassName, L"orvik-ota", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                   nullptr, windowClass.hInstance, nullptr);
  if (session.window != nullptr) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kUsbDeviceInterface;
    RegisterDeviceNotificationW(session.window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  }
  SetEvent(static_cast<HANDLE>(ready));
  if (session.window == nullptr) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace

namespace win32 {

bool StartSessionWindow(DeviceChangeHandler onDeviceChange) {
  Session& session = TheSession();
  std::call_once(session.started, [&] {
    session.onDeviceChange = std::move(onDeviceChange);
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ready == nullptr) return;
    const HANDLE thread = CreateThread(nullptr, 0, SessionThread, ready, 0, nullptr);
    if (thread != nullptr) {
      WaitForSingleObject(ready, INFINITE);
      CloseHandle(thread);
    }
    CloseHandle(ready);
  });
  return session.window != nullptr;
}

bool HoldSessionEnd(std::wstring_view reason) {
  Session& session = TheSession();
  if (session.window == nullptr) return false;
  // Read by the window's thread only after the message below, which waits for it.
  session.reason = reason;
  SendMessageW(session.window, kHoldMessage, 0, 0);
  return true;
}

void ReleaseSessionEnd() {
  Session& session = TheSession();
  if (session.window != nullptr) SendMessageW(session.window, kReleaseMessage, 0, 0);
}

}  // namespace win32
