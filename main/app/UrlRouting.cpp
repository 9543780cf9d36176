#include "main/app/UrlRouting.h"

#include "base/UrlAuthority.h"

namespace tovarin::UrlRouting {
namespace {

bool isSchemeCharacter(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<std::string> host(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    if (!isSchemeCharacter(url[i], i == 0)) return std::nullopt;
  }
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  // Only the host is routed on, so whatever follows an IP literal is not looked at.
  const auto authority =
      UrlAuthority::split(rest.substr(0, rest.find_first_of("/?#")), UrlAuthority::AfterLiteral::anything);
  if (!authority || authority->hostName().empty()) return std::nullopt;
  return std::string(authority->hostName());
}

Route routeFor(const std::optional<std::string>& host) {
  if (!host) return {};
  if (*host == "chat") return Route{true, {}};
  if (*host == "quickadd") return Route{false, {"quickadd.open"}};
  if (*host == "tasks") return Route{false, {"view.tasks"}};
  if (*host == "agenda" || *host == "today") return Route{false, {"view.agenda", "nav.today"}};
  return {};
}

std::string logLine(const std::optional<std::string>& host) {
  return "open url host=" + (host ? *host : std::string("-"));
}

}  // namespace tovarin::UrlRouting
