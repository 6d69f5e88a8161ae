// How the interfaces of one physical device are tied together: by the part of their
// USB parent's instance id that all of them share.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The unique part of the instance id: the text after its second backslash. For an
// interface of a composite device (a device id with "&MI_", as in
// USB\VID_093A&PID_622C&MI_01\7&2A3B4C5D&0&0001) only the part up to where its tail from
// its second "&" first occurs in it: 7&2A3B4C5D. For a whole device all of it:
// USB\VID_093A&PID_522C\5&1F2E3D4C&0&2 gives 5&1F2E3D4C&0&2, a serial-numbered one its
// serial. Empty when a separator is missing or the unique part is empty.
std::wstring CutGroupingId(std::wstring_view value);

// A property value read as UTF-16 (little-endian) text: the code units up to the first
// zero one, or all of them when the buffer holds none.
std::wstring PropertyText(std::span<const std::uint8_t> buffer);
