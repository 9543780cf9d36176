#include "base/UrlComponents.h"

#include <gtest/gtest.h>

namespace tovarin {
namespace {

TEST(UrlComponentsTest, SplitsEveryPartAsWritten) {
  const auto parts = UrlComponents::parse("HTTP://user:p%40ss@127.0.0.1:4173/a/b%20c.html?x=1&y=/?#frag:@");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "HTTP");
  EXPECT_EQ(parts->user, "user");
  EXPECT_EQ(parts->password, "p%40ss");
  EXPECT_EQ(parts->host, "127.0.0.1");
  EXPECT_EQ(parts->port, 4173);
  EXPECT_EQ(parts->path, "/a/b%20c.html");
  EXPECT_EQ(parts->query, "x=1&y=/?");
  EXPECT_EQ(parts->fragment, "frag:@");
}

TEST(UrlComponentsTest, AbsentAndEmptyPartsAreTold) {
  struct Row {
    std::string text;
    UrlComponents expected;
  };
  const Row rows[] = {
      {"http://127.0.0.1/index.html", {"http", {}, {}, "127.0.0.1", {}, "/index.html", {}, {}}},
      {"http://127.0.0.1:/index.html", {"http", {}, {}, "127.0.0.1", {}, "/index.html", {}, {}}},
      {"http://127.0.0.1:4173", {"http", {}, {}, "127.0.0.1", 4173, "", {}, {}}},
      {"http://127.0.0.1:4173/index.html?", {"http", {}, {}, "127.0.0.1", 4173, "/index.html", "", {}}},
      {"http://127.0.0.1:4173/index.html#", {"http", {}, {}, "127.0.0.1", 4173, "/index.html", {}, ""}},
      {"http://@127.0.0.1/", {"http", "", {}, "127.0.0.1", {}, "/", {}, {}}},
      {"http://[::1]:8080/x", {"http", {}, {}, "[::1]", 8080, "/x", {}, {}}},
      {"mailto:someone@example.com", {"mailto", {}, {}, {}, {}, "someone@example.com", {}, {}}},
      {"about:blank", {"about", {}, {}, {}, {}, "blank", {}, {}}},
      {"/index.html?q", {{}, {}, {}, {}, {}, "/index.html", "q", {}}},
      {"", {{}, {}, {}, {}, {}, "", {}, {}}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(UrlComponents::parse(row.text), row.expected) << row.text;
  }
}

TEST(UrlComponentsTest, RefusesTextThatIsNoUrl) {
  for (const char* text : {
           "http://exa mple.com/",
           "http://example.com/\n",
           "http://example.com/\x7f",
           "http://例子.com/",
           "http://example.com/%zz",
           "http://example.com/%4",
           "http://127.0.0.1:65536/",
           "http://127.0.0.1:-1/",
           "http://127.0.0.1:12ab/",
           "http://127.0.0.1:999999999999999999999/",
           "http://a@b@c/",
           "http://exa<mple.com/",
           "http://example.com/a\"b",
           "1http:foo",
           "a:b/c:d?x#y#z",
       }) {
    EXPECT_FALSE(UrlComponents::parse(text)) << text;
  }
}

}  // namespace
}  // namespace tovarin
