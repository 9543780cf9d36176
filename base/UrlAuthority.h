#pragma once

#include <optional>
#include <string_view>

namespace tovarin {

// A URL's authority, "[user-info@]host[:port]", split as written and checked no further:
// each reader keeps its own rules for the parts (which hosts, which ports, whether user
// information may be there). The parts point into the text that was split. Pure; any
// thread.
struct UrlAuthority {
  // What may follow the closing bracket of an IP literal.
  enum class AfterLiteral { portOnly, anything };

  std::optional<std::string_view> userInfo;  // before the last '@'
  std::string_view host;                     // an IP literal keeps its brackets
  std::optional<std::string_view> port;      // after the host's colon, unchecked, maybe empty

  // Nullopt when an IP literal's bracket is never closed, or, with `portOnly`, when
  // anything but ":port" follows it; with `anything`, what follows is left out.
  [[nodiscard]] static std::optional<UrlAuthority> split(std::string_view authority,
                                                         AfterLiteral after = AfterLiteral::portOnly);

  // The host without the brackets of an IP literal.
  [[nodiscard]] std::string_view hostName() const;

  bool operator==(const UrlAuthority&) const = default;
};

}  // namespace tovarin
