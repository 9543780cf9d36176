#include "base/UrlAuthority.h"

namespace tovarin {

std::optional<UrlAuthority> UrlAuthority::split(std::string_view authority, AfterLiteral after) {
  UrlAuthority parts;
  std::string_view hostPort = authority;
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    parts.userInfo = authority.substr(0, at);
    hostPort = authority.substr(at + 1);
  }
  std::string_view rest;
  if (!hostPort.empty() && hostPort.front() == '[') {
    const size_t close = hostPort.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = hostPort.substr(0, close + 1);
    rest = hostPort.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') {
      if (after == AfterLiteral::portOnly) return std::nullopt;
      rest = {};
    }
  } else {
    const size_t colon = hostPort.find(':');
    parts.host = hostPort.substr(0, colon);
    if (colon != std::string_view::npos) rest = hostPort.substr(colon);
  }
  if (!rest.empty()) parts.port = rest.substr(1);
  return parts;
}

std::string_view UrlAuthority::hostName() const {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace tovarin
