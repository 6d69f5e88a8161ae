/*
 * Converts between wide strings and UTF-8 one code point at a time. Utf8 turns wide units into
 * code points and AppendUtf8 encodes each in one to four bytes; Wide reads a lead byte's length,
 * checks its continuation bytes and passes each point to AppendWide, which writes a surrogate pair
 * only where wchar_t has two bytes.
 */
#include "texts/utf8.h"

namespace texts {

void AppendUtf8(std::string& out, char32_t point) {
  // The width follows the range: U+00E9 is below 0x800, so it becomes two bytes, 0xC0|0x03 and
  // 0x80|0x29, that is 0xC3 0xA9.
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

std::string Utf8(std::wstring_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      const auto low = static_cast<char32_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // A high surrogate without a following low one keeps its own value and is replaced here, as is
    // a lone low surrogate.
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

namespace {

void AppendWide(std::wstring& out, char32_t point) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (point >= 0x10000) {
      // For 0x1F600: 0xF600 leaves D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
      point -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (point >> 10));
      out += static_cast<wchar_t>(0xDC00 + (point & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(point);
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  std::wstring out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // A stray continuation byte (10xxxxxx) or a lead with five or more leading ones gives -1.
    const int more = lead < 0x80             ? 0
                     : (lead & 0xE0) == 0xC0 ? 1
                     : (lead & 0xF0) == 0xE0 ? 2
                     : (lead & 0xF8) == 0xF0 ? 3
                                             : -1;
    char32_t point = more == 0   ? lead
                     : more == 1 ? lead & 0x1F
                     : more == 2 ? lead & 0x0F
                                 : lead & 0x07;
    // The lead's count of continuation bytes must fit before the end, so a sequence cut short at
    // the end becomes U+FFFD.
    bool whole = more >= 0 && i + static_cast<std::size_t>(more) < utf8.size();
    for (int k = 1; whole && k <= more; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      whole = (next & 0xC0) == 0x80;
      point = (point << 6) | (next & 0x3F);
    }
    if (!whole || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) {
      out += static_cast<wchar_t>(0xFFFD);
      // Only the lead byte is consumed and each later byte is decoded anew, so E2 82 41 gives two
      // U+FFFD and then A.
      ++i;
      continue;
    }
    AppendWide(out, point);
    i += static_cast<std::size_t>(more) + 1;
  }
  return out;
}

}  // namespace texts
