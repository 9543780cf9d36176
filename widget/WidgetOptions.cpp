#include "widget/WidgetOptions.h"

#include <charconv>

namespace tovarin {

namespace {

std::optional<int> integer(std::string_view text) {
  int value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::pair<int, int>> parsePosition(std::string_view text) {
  auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto x = integer(text.substr(0, comma));
  auto y = integer(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

bool takesValue(std::string_view name) {
  for (std::string_view known : {"--family", "--info", "--scheme", "--position", "--render", "--scale"}) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

std::optional<WidgetOptions> WidgetOptions::parse(const std::vector<std::string>& arguments, std::string& error) {
  WidgetOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--help" || name == "-h" || name == "--version") {
      options.request = name == "--version" ? Request::version : Request::help;
      return options;
    }
    if (name == "--preview") {
      options.preview = true;
      continue;
    }
    if (!takesValue(name)) {
      error = (name.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") + name;
      return std::nullopt;
    }
    if (i + 1 >= arguments.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    const std::string& value = arguments[++i];
    if (name == "--family") {
      auto family = familyNamed(value);
      if (!family) return error = "unknown family " + value, std::nullopt;
      options.family = *family;
    } else if (name == "--info") {
      options.infoPath = value;
    } else if (name == "--scheme") {
      if (value != "light" && value != "dark") return error = "unknown scheme " + value, std::nullopt;
      options.scheme = value == "dark" ? TovarinColorToken::Scheme::dark : TovarinColorToken::Scheme::light;
    } else if (name == "--position") {
      options.position = parsePosition(value);
      if (!options.position) return error = "bad position " + value, std::nullopt;
    } else if (name == "--render") {
      options.renderPath = value;
    } else if (name == "--scale") {
      auto scale = integer(value);
      if (!scale || *scale < 1 || *scale > 4) return error = "bad scale " + value, std::nullopt;
      options.scale = *scale;
    }
  }
  return options;
}

std::string WidgetOptions::usage(std::string_view program) {
  std::string text = "Usage: " + std::string(program) + " [OPTION…]\n";
  text +=
      "Shows the coming days' calendar and open tasks from the local server in a window of its own.\n"
      "\n"
      "  --family small|medium|large  the widget's size (default medium)\n"
      "  --info PATH                  the Info.json that names the server's port\n"
      "                               (default: share/the-tovarin-widget/Info.json beside the program)\n"
      "  --scheme light|dark          the appearance (default: the desktop's)\n"
      "  --position X,Y               where the window stands (default: the window manager's choice)\n"
      "  --render PNG                 draw one picture to a file and exit, without a display\n"
      "  --preview                    with --render: the sample data, no network\n"
      "  --scale N                    with --render: pixels per logical pixel (1 to 4)\n"
      "  -h, --help                   show this help and exit\n"
      "  --version                    show the version and exit\n";
  return text;
}

}  // namespace tovarin
