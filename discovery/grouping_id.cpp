#include "discovery/grouping_id.h"

namespace {

// The interfaces of a composite device have parents of their own, one per USB
// interface, whose instance ids share only the prefix Windows made for the device.
std::wstring CutCompositePrefix(std::wstring_view unique) {
  const auto firstAmpersand = unique.find(L'&');
  if (firstAmpersand == std::wstring_view::npos) return {};
  const auto secondAmpersand = unique.find(L'&', firstAmpersand + 1);
  if (secondAmpersand == std::wstring_view::npos) return {};
  const std::wstring_view tail = unique.substr(secondAmpersand);
  // The tail occurs at its own place at the latest, so the search always succeeds.
  return std::wstring(unique.substr(0, unique.find(tail)));
}

}  // namespace

std::wstring CutGroupingId(std::wstring_view value) {
  const auto firstBackslash = value.find(L'\\');
  if (firstBackslash == std::wstring_view::npos) return {};
  const auto secondBackslash = value.find(L'\\', firstBackslash + 1);
  if (secondBackslash == std::wstring_view::npos) return {};
  const std::wstring_view deviceId =
      value.substr(firstBackslash + 1, secondBackslash - firstBackslash - 1);
  const std::wstring_view unique = value.substr(secondBackslash + 1);
  if (deviceId.find(L"&MI_") != std::wstring_view::npos) return CutCompositePrefix(unique);
  // A whole device's own instance id: its serial number, or its hub's prefix and its
  // port, which single-interface devices side by side on one hub do not share.
  return std::wstring(unique);
}

std::wstring PropertyText(std::span<const std::uint8_t> buffer) {
  std::wstring text;
  for (std::size_t at = 0; at + 1 < buffer.size(); at += 2) {
    const auto unit = static_cast<wchar_t>(buffer[at] | (buffer[at + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}
