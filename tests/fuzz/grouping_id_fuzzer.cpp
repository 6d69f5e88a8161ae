// A property value of any bytes read as text, and the grouping id cut out of any text:
// the text stops at the first zero unit, the id is a part of the text.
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
  FUZZ_CHECK(id.empty() || text.find(id) != std::wstring::npos);
  FUZZ_CHECK(id.size() <= text.size());
  return 0;
}
