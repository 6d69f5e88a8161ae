// The broadcast a USB device interface's arrival or removal sends a window on Windows,
// which the arrival watch reads; the other platforms make the same bytes for it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr std::uint32_t kDeviceArrival = 0x8000;
inline constexpr std::uint32_t kDeviceRemoveComplete = 0x8004;

// A DEV_BROADCAST_DEVICEINTERFACE_W for the name: its size, type 5, a reserved word, the
// USB device interface class, the name with its terminator; little-endian throughout.
inline std::vector<std::uint8_t> DeviceInterfaceBroadcast(std::wstring_view name) {
  // GUID_DEVINTERFACE_USB_DEVICE as it lies in memory.
  constexpr std::uint8_t kUsbDeviceClass[16] = {0x10, 0xBF, 0xDC, 0xA5, 0x30, 0x65, 0xD2, 0x11,
                                                0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED};
  std::vector<std::uint8_t> out;
  const auto put32 = [&out](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put32(static_cast<std::uint32_t>(28 + 2 * (name.size() + 1)));
  put32(5);
  put32(0);
  out.insert(out.end(), std::begin(kUsbDeviceClass), std::end(kUsbDeviceClass));
  for (const wchar_t c : name) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

}  // namespace ui
