#include "base/UrlAuthority.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace tovarin {
namespace {

using After = UrlAuthority::AfterLiteral;
using Text = std::optional<std::string_view>;

// The authorities the HTTP clients, the URL reference parser, the activity record's host
// reading and the application's own URLs meet, split as written; what each reader then
// refuses (ports out of range, user information) stays with that reader.
TEST(UrlAuthorityTest, SplitsUserInfoHostAndPortAsWritten) {
  struct Case {
    std::string_view authority;
    After after;
    bool splits;
    Text userInfo;
    std::string_view host;
    Text port;
    std::string_view hostName;
  };
  const std::vector<Case> cases = {
      {"localhost", After::portOnly, true, {}, "localhost", {}, "localhost"},
      {"example.test", After::portOnly, true, {}, "example.test", {}, "example.test"},
      {"127.0.0.1:4173", After::portOnly, true, {}, "127.0.0.1", "4173", "127.0.0.1"},
      {"h:1", After::portOnly, true, {}, "h", "1", "h"},
      {"h:65535", After::portOnly, true, {}, "h", "65535", "h"},
      {"h:0", After::portOnly, true, {}, "h", "0", "h"},
      {"h:65536", After::portOnly, true, {}, "h", "65536", "h"},
      {"h:+80", After::portOnly, true, {}, "h", "+80", "h"},
      {"h:8a", After::portOnly, true, {}, "h", "8a", "h"},
      {"127.0.0.1:-1", After::portOnly, true, {}, "127.0.0.1", "-1", "127.0.0.1"},
      {"127.0.0.1:999999999999999999999", After::portOnly, true, {}, "127.0.0.1", "999999999999999999999",
       "127.0.0.1"},
      {"example.com:abc", After::portOnly, true, {}, "example.com", "abc", "example.com"},
      {"h:", After::portOnly, true, {}, "h", "", "h"},
      {"127.0.0.1:", After::portOnly, true, {}, "127.0.0.1", "", "127.0.0.1"},
      {":80", After::portOnly, true, {}, "", "80", ""},
      {"", After::portOnly, true, {}, "", {}, ""},
      // The first colon ends a name; the rest is the port, colons and all.
      {"host:80:90", After::portOnly, true, {}, "host", "80:90", "host"},
      {"u@h", After::portOnly, true, "u", "h", {}, "h"},
      {"@127.0.0.1", After::portOnly, true, "", "127.0.0.1", {}, "127.0.0.1"},
      {"user:p%40ss@127.0.0.1:4173", After::portOnly, true, "user:p%40ss", "127.0.0.1", "4173", "127.0.0.1"},
      {"user:pw@Host.example.org:8443", After::portOnly, true, "user:pw", "Host.example.org", "8443",
       "Host.example.org"},
      {"user:pw@quickadd:99", After::portOnly, true, "user:pw", "quickadd", "99", "quickadd"},
      // The last '@' ends the user information.
      {"a@b@c", After::portOnly, true, "a@b", "c", {}, "c"},
      {"[::1]", After::portOnly, true, {}, "[::1]", {}, "::1"},
      {"[::1]:8080", After::portOnly, true, {}, "[::1]", "8080", "::1"},
      {"[::1]:80", After::portOnly, true, {}, "[::1]", "80", "::1"},
      {"[::1]:", After::portOnly, true, {}, "[::1]", "", "::1"},
      {"[::1]:80:90", After::portOnly, true, {}, "[::1]", "80:90", "::1"},
      {"[]", After::portOnly, true, {}, "[]", {}, ""},
      {"u@[::1]:80", After::portOnly, true, "u", "[::1]", "80", "::1"},
      {"[::1", After::portOnly, false, {}, {}, {}, {}},
      {"[::1", After::anything, false, {}, {}, {}, {}},
      {"[", After::portOnly, false, {}, {}, {}, {}},
      {"[::1]x", After::portOnly, false, {}, {}, {}, {}},
      {"[a]b]:80", After::portOnly, false, {}, {}, {}, {}},
      {"[::1]x", After::anything, true, {}, "[::1]", {}, "::1"},
      {"[tasks]x:80", After::anything, true, {}, "[tasks]", {}, "tasks"},
      {"[::1]:80", After::anything, true, {}, "[::1]", "80", "::1"},
      {"tasks:80", After::anything, true, {}, "tasks", "80", "tasks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authority);
    const auto parts = UrlAuthority::split(c.authority, c.after);
    ASSERT_EQ(parts.has_value(), c.splits);
    if (!parts) continue;
    EXPECT_EQ(parts->userInfo, c.userInfo);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->port, c.port);
    EXPECT_EQ(parts->hostName(), c.hostName);
  }
}

}  // namespace
}  // namespace tovarin
