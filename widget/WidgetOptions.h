#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/TovarinColorToken.h"
#include "widget/WidgetFamily.h"

namespace tovarin {

// The widget program's command line; usage() lists the options.
struct WidgetOptions {
  // What the command line asks for: the first of --help, -h and --version wins, and
  // the rest of the line is not read.
  enum class Request { run, help, version };

  Request request = Request::run;
  WidgetFamily family = WidgetFamily::medium;
  std::optional<std::string> infoPath;
  std::optional<TovarinColorToken::Scheme> scheme;
  std::optional<std::pair<int, int>> position;
  std::optional<std::string> renderPath;
  bool preview = false;
  double scale = 1;

  // nullopt with `error` set, one line, for anything it does not understand.
  [[nodiscard]] static std::optional<WidgetOptions> parse(const std::vector<std::string>& arguments,
                                                          std::string& error);
  // What --help prints.
  [[nodiscard]] static std::string usage(std::string_view program);
};

}  // namespace tovarin
