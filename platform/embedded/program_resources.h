// The program's embedded resources where there is no resource section: the build
// compiles them into a table of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace embedded {

// One resource as the build embedded it.
struct ResourceEntry {
  std::uint16_t id = 0;
  std::wstring_view type;
  std::uint16_t language = 0;
  std::span<const std::uint8_t> bytes;
};

// Defined by the source that the build generates from the embedded image set.
std::span<const ResourceEntry> ProgramResources();

// Resource type names match regardless of case, as the system's resource lookup does.
bool SameResourceType(std::wstring_view a, std::wstring_view b);

// The bytes of the entry with this id and type; nullopt when there is none.
std::optional<std::span<const std::uint8_t>> FindProgramResource(std::uint16_t id,
                                                                 std::wstring_view type);

}  // namespace embedded
