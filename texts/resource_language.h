// Which of the resource script's languages the window's templates and strings are taken
// from: the chosen language's own, when the script has them, else English's. A template
// is laid out for the texts of its language, so a language without one of its own is
// shown in the English layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace texts {

// Windows language ids, best first.
std::vector<std::uint16_t> ResourceLanguagesFor(std::size_t language);

}  // namespace texts
