#include "main/windows/StickyNavigation.h"

#include <gtest/gtest.h>

namespace tovarin {
namespace {

enum class Outcome { showMain, external, nothing };

Outcome route(const std::string& url, int64_t port = 4173) {
  int mains = 0;
  std::vector<std::string> external;
  StickyNavigation::open(url, port, [&] { ++mains; }, [&](const std::string& u) { external.push_back(u); });
  EXPECT_LE(mains + external.size(), 1u) << "at most one of the two is called";
  if (mains == 1) return Outcome::showMain;
  if (external.size() == 1) {
    EXPECT_EQ(external.front(), url) << "the address goes out unchanged";
    return Outcome::external;
  }
  return Outcome::nothing;
}

TEST(StickyNavigationTest, OnlyTheBareMainPageOpensTheMainWindow) {
  struct Row {
    std::string url;
    Outcome expected;
  };
  const Row rows[] = {
      {"http://127.0.0.1:4173/index.html", Outcome::showMain},
      {"HTTP://127.0.0.1:4173/index.html", Outcome::showMain},
      {"http://localhost:4173/index.html", Outcome::external},
      {"http://127.0.0.1:4173/index.html?view=tasks", Outcome::external},
      {"http://127.0.0.1:4173/index.html?", Outcome::external},
      {"http://127.0.0.1:4173/index.html#today", Outcome::external},
      {"http://127.0.0.1:4173/widget.html", Outcome::external},
      {"http://127.0.0.1:4173/", Outcome::external},
      {"http://127.0.0.1:4173/%69ndex.html", Outcome::external},
      {"http://127.0.0.1:4174/index.html", Outcome::external},
      {"http://127.0.0.1/index.html", Outcome::external},
      {"http://user@127.0.0.1:4173/index.html", Outcome::external},
      {"http://user:secret@127.0.0.1:4173/index.html", Outcome::external},
      {"https://127.0.0.1:4173/index.html", Outcome::external},
      {"https://example.com/a?b=c#d", Outcome::external},
      {"HTTPS://EXAMPLE.COM/", Outcome::external},
      {"mailto:someone@example.com", Outcome::nothing},
      {"file:///etc/passwd", Outcome::nothing},
      {"javascript:alert(1)", Outcome::nothing},
      {"the-tovarin://tasks", Outcome::nothing},
      {"/index.html", Outcome::nothing},
      {"", Outcome::nothing},
      {"http://exa mple.com/", Outcome::nothing},
      {"http://127.0.0.1:99999/index.html", Outcome::nothing},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(route(row.url), row.expected);
  }
}

TEST(StickyNavigationTest, ThePortComesFromTheConfiguration) {
  EXPECT_EQ(route("http://127.0.0.1:5000/index.html", 5000), Outcome::showMain);
  EXPECT_EQ(route("http://127.0.0.1:4173/index.html", 5000), Outcome::external);
}

}  // namespace
}  // namespace tovarin
