// The process's texts in one language for the life of the scope, then as they were.
#pragma once

#include <cstddef>

#include "texts/texts.h"

namespace support {

class InLanguage {
 public:
  explicit InLanguage(std::size_t language) : before_(texts::Language()) {
    texts::SetLanguage(language);
  }
  ~InLanguage() { texts::SetLanguage(before_); }
  InLanguage(const InLanguage&) = delete;
  InLanguage& operator=(const InLanguage&) = delete;

 private:
  std::size_t before_;
};

}  // namespace support
