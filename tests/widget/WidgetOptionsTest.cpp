#include "widget/WidgetOptions.h"

#include <gtest/gtest.h>

namespace tovarin {
namespace {

TEST(WidgetOptionsTest, ReadsEveryOption) {
  std::string error;
  auto options = WidgetOptions::parse({"--family", "small", "--info", "/x/Info.json", "--scheme", "dark", "--position",
                                       "-10,25", "--render", "out.png", "--preview", "--scale", "2"},
                                      error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->family, WidgetFamily::small);
  EXPECT_EQ(options->infoPath, "/x/Info.json");
  EXPECT_EQ(options->scheme, TovarinColorToken::Scheme::dark);
  EXPECT_EQ(options->position, std::make_pair(-10, 25));
  EXPECT_EQ(options->renderPath, "out.png");
  EXPECT_TRUE(options->preview);
  EXPECT_EQ(options->scale, 2);

  auto defaults = WidgetOptions::parse({}, error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->family, WidgetFamily::medium);
  EXPECT_FALSE(defaults->scheme || defaults->position || defaults->renderPath || defaults->infoPath);
}

TEST(WidgetOptionsTest, RefusesWhatItDoesNotUnderstand) {
  const std::vector<std::vector<std::string>> cases = {
      {"--family", "Small"}, {"--family"},           {"--scheme", "sepia"}, {"--position", "10"},
      {"--position", "a,b"}, {"--position", "1,2,3"}, {"--scale", "0"},      {"--scale", "1.5"},
      {"--scale", "5"},      {"family", "small"},     {"--unknown", "x"},
  };
  for (const auto& arguments : cases) {
    std::string error;
    EXPECT_FALSE(WidgetOptions::parse(arguments, error)) << arguments[0];
    EXPECT_FALSE(error.empty()) << arguments[0];
  }
}

// The first of them wins wherever it stands, even before a mistake; a word taken as an
// option's value is that value.
TEST(WidgetOptionsTest, HelpAndVersionEndTheReading) {
  using Request = WidgetOptions::Request;
  const struct {
    std::vector<std::string> arguments;
    Request request;
  } cases[] = {
      {{"--help"}, Request::help},
      {{"-h"}, Request::help},
      {{"--version"}, Request::version},
      {{"--family", "small", "--version", "--help"}, Request::version},
      {{"--help", "--frobnicate"}, Request::help},
      {{"--family", "large"}, Request::run},
  };
  for (const auto& testCase : cases) {
    std::string error;
    auto options = WidgetOptions::parse(testCase.arguments, error);
    ASSERT_TRUE(options) << testCase.arguments[0] << ": " << error;
    EXPECT_EQ(options->request, testCase.request) << testCase.arguments[0];
  }
  std::string error;
  auto valued = WidgetOptions::parse({"--info", "--help"}, error);
  ASSERT_TRUE(valued) << error;
  EXPECT_EQ(valued->request, Request::run);
  EXPECT_EQ(valued->infoPath, "--help");
}

TEST(WidgetOptionsTest, SaysWhatIsWrong) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--frobnicate", "x"}, "unknown option --frobnicate"},
      {{"-x"}, "unknown option -x"},
      {{"family", "small"}, "unexpected argument family"},
      {{"--scheme"}, "--scheme needs a value"},
      {{"--preview", "--render"}, "--render needs a value"},
  };
  for (const auto& testCase : cases) {
    std::string error;
    EXPECT_FALSE(WidgetOptions::parse(testCase.arguments, error)) << testCase.arguments[0];
    EXPECT_EQ(error, testCase.error);
  }
}

}  // namespace
}  // namespace tovarin
