#include "main/server/NodeRuntimeSearch.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace tovarin::NodeRuntimeSearch {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNames[] = {"node", "nodejs"};

bool isExecutableFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> onPath(const std::string& pathVariable) {
  const std::vector<std::string> folders = searchFolders(pathVariable);
  for (const char* name : kNames) {
    for (const std::string& folder : folders) {
      std::string candidate = (fs::path(folder) / name).string();
      if (isExecutableFile(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::string nvmFolder(const std::string& home) { return (fs::path(home) / ".nvm" / "versions" / "node").string(); }

// Plain string order, as documented: "v9..." sorts after "v20...". Only the last is tried.
std::optional<std::string> newestNvm(const std::string& home) {
  const fs::path versions = nvmFolder(home);
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator it(versions, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  if (error || names.empty()) return std::nullopt;
  std::string node = (versions / *std::max_element(names.begin(), names.end()) / "bin" / "node").string();
  if (!isExecutableFile(node)) return std::nullopt;
  return node;
}

}  // namespace

std::vector<std::string> searchFolders(const std::string& pathVariable) {
  std::vector<std::string> folders;
  size_t start = 0;
  while (start <= pathVariable.size()) {
    size_t end = pathVariable.find(':', start);
    if (end == std::string::npos) end = pathVariable.size();
    std::string folder = pathVariable.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') folders.push_back(std::move(folder));
    start = end + 1;
  }
  return folders;
}

std::optional<std::string> find(const Places& places) {
  if (places.bundledNode) return places.bundledNode;
  if (auto found = onPath(places.pathVariable)) return found;
  for (const std::string& path : places.fixedPaths) {
    if (isExecutableFile(path)) return path;
  }
  if (places.homeDirectory.empty()) return std::nullopt;
  return newestNvm(places.homeDirectory);
}

std::string placesLooked(const Places& places) {
  std::vector<std::string> parts;
  if (!places.bundleRuntimeFolder.empty()) parts.push_back("node-arm64 and node in " + places.bundleRuntimeFolder);
  const std::vector<std::string> folders = searchFolders(places.pathVariable);
  std::string path;
  for (const std::string& folder : folders) path += (path.empty() ? "" : ":") + folder;
  parts.push_back("node and nodejs on PATH (" + (path.empty() ? std::string("no folders") : path) + ")");
  for (const std::string& fixed : places.fixedPaths) parts.push_back(fixed);
  if (!places.homeDirectory.empty()) parts.push_back(nvmFolder(places.homeDirectory));
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : ", ") + parts[i];
  return text;
}

}  // namespace tovarin::NodeRuntimeSearch
