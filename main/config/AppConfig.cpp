#include "main/config/AppConfig.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/DataFile.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/ProcessEnvironment.h"

namespace tovarin {
namespace fs = std::filesystem;

namespace {

bool isExecutableFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// A FIFO or anything else that is not a regular file gives the defaults too, never a
// launch that hangs on it.
std::optional<std::string> readFile(const std::string& path) {
  DataFile file = DataFile::read(path, DataFile::Links::followed);
  if (file.kind != DataFile::Kind::text) return std::nullopt;
  return std::move(file.text);
}

}  // namespace

AppConfig AppConfig::load(const Bundle& bundle, const std::string& currentDirectory) {
  AppConfig config;
  config.projectRoot = currentDirectory;
  config.projectRootOrigin = ProjectRootOrigin::workingFolder;
  config.bundle = bundle;
  auto path = bundle.resource("config", "json");
  if (!path) return config;
  auto text = readFile(*path);
  if (!text) return config;
  auto json = parseJson(*text);
  if (!json || !json->is_object()) return config;
  if (auto root = jsonString(*json, "projectRoot")) {
    config.projectRoot = *root;
    config.projectRootOrigin = ProjectRootOrigin::named;
  }
  if (auto port = jsonInteger(*json, "port")) config.port = *port;
  if (auto autoStart = jsonBool(*json, "autoStartServer")) config.autoStartServer = *autoStart;
  return config;
}

AppConfig AppConfig::load() {
  std::error_code error;
  fs::path current = fs::current_path(error);
  return load(Bundle::main(), error ? std::string(".") : current.string());
}

std::optional<std::string> AppConfig::serverScript() const {
  if (auto script = bundle.resource("server", "mjs", "tools")) return script;
  // A developer runs the staged program from the source tree, which holds the script.
  if (projectRootOrigin == ProjectRootOrigin::named || bundle.isBuildTree()) return projectRoot + "/tools/server.mjs";
  return std::nullopt;
}

std::string AppConfig::serverRoot() const {
  if (bundle.resource("server", "mjs", "tools") && !bundle.resourcePath().empty()) return bundle.resourcePath();
  return projectRoot;
}

std::optional<std::string> AppConfig::bundledNode() const {
  for (const char* name : {"node-arm64", "node"}) {
    auto path = bundle.resource(name, "", "runtime");
    if (path && isExecutableFile(*path)) return path;
  }
  return std::nullopt;
}

std::string AppConfig::standardDataHome() {
  auto xdg = ProcessEnvironment::shared().get("XDG_DATA_HOME");
  if (xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg;
  std::string home = ProcessEnvironment::shared().homeDirectory();
  // The program refuses to start without a home (prepareStandardDataDirectory), so
  // getting here without one is a broken invariant; carrying on would scatter the data.
  if (home.empty()) std::abort();
  return home + "/.local/share";
}

std::string AppConfig::dataDirectory() const {
  fs::path directory = fs::path(dataHome.empty() ? standardDataHome() : dataHome) / "TheTovarin";
  std::error_code ignored;
  fs::create_directories(directory, ignored);
  return directory.string();
}

bool AppConfig::prepareStandardDataDirectory() {
  // Settings, caches and the web views' data are placed under the home too, whatever
  // $XDG_DATA_HOME says.
  if (ProcessEnvironment::shared().homeDirectory().empty()) {
    log("no home directory: cannot place the data directory");
    return false;
  }
  const fs::path directory = fs::path(standardDataHome()) / "TheTovarin";
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) log("cannot create the data directory " + directory.string() + ": " + error.message());
  return true;
}

}  // namespace tovarin
