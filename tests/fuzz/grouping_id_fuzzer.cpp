// A property value of any bytes read as text, and the grouping id cut out of any text:
// the text stops at the first zero unit; the id is the whole unique part of a device's
// instance id, and a leading part of it for an interface of a composite device.
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "discovery/grouping_id.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A buffer of exactly the value's size, so a read past it is caught.
  auto buffer = std::make_unique<std::uint8_t[]>(size);
  if (size > 0) std::memcpy(buffer.get(), data, size);
  const std::wstring text = PropertyText(std::span<const std::uint8_t>(buffer.get(), size));
  FUZZ_CHECK(text.size() <= size / 2);
  FUZZ_CHECK(text.find(L'\0') == std::wstring::npos);

  const std::wstring id = CutGroupingId(text);
  const auto first = text.find(L'\\');
  const auto second = first == std::wstring::npos ? first : text.find(L'\\', first + 1);
  if (second == std::wstring::npos) {
    FUZZ_CHECK(id.empty());
    return 0;
  }
  const std::wstring unique = text.substr(second + 1);
  if (text.substr(first + 1, second - first - 1).find(L"&MI_") == std::wstring::npos) {
    FUZZ_CHECK(id == unique);
  } else {
    FUZZ_CHECK(unique.starts_with(id));
    // Never the whole: it stops before the tail from the unique part's second "&".
    FUZZ_CHECK(id.size() < unique.size() || id.empty());
  }
  return 0;
}
