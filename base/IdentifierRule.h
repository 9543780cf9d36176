#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

namespace tovarin {

// What a name from a page must be before it is written as it is into script text, a
// class list or a message back: 1 to `maxLength` ASCII letters, digits and the given
// punctuation. Each caller spells its own rule, so what it has always taken stays the
// same. Pure; any thread.
struct IdentifierRule {
  std::size_t maxLength = std::numeric_limits<std::size_t>::max();
  // Allowed besides ASCII letters and digits.
  std::string_view punctuation;
  // The first character must be a letter or a digit.
  bool startsAlphanumeric = false;

  [[nodiscard]] bool admits(std::string_view text) const;
};

}  // namespace tovarin
