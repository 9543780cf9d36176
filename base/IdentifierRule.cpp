#include "base/IdentifierRule.h"

namespace tovarin {
namespace {

bool isAsciiAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool IdentifierRule::admits(std::string_view text) const {
  if (text.empty() || text.size() > maxLength) return false;
  if (startsAlphanumeric && !isAsciiAlphanumeric(text.front())) return false;
  for (char c : text) {
    if (!isAsciiAlphanumeric(c) && punctuation.find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace tovarin
