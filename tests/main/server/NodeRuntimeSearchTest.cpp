#include "main/server/NodeRuntimeSearch.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempDir.h"

namespace tovarin {
namespace {
namespace fs = std::filesystem;

// A folder of candidate runtimes: each named file made executable, or not.
class NodeRuntimeSearchTest : public ::testing::Test {
 protected:
  std::string place(const std::string& relative, bool executable = true) {
    const fs::path path = fs::path(root_.path()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path.string();
  }
  std::string at(const std::string& relative) const { return root_.path() + "/" + relative; }

  TempDir root_;
};

TEST(NodeRuntimeSearchOrderTest, TheFirstRuntimeInOrderWins) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> files;  // relative path, executable
    std::string path;                                 // PATH, with @ for the case's root
    std::optional<std::string> expected;              // relative to the root
  } cases[] = {
      {"PATH comes before the fixed places", {{"a/node", true}, {"fixed/node", true}}, "@/a", "a/node"},
      {"PATH folders in order", {{"a/node", true}, {"b/node", true}}, "@/a:@/b", "a/node"},
      {"node anywhere on PATH before nodejs", {{"a/nodejs", true}, {"b/node", true}}, "@/a:@/b", "b/node"},
      {"nodejs when no node", {{"b/nodejs", true}}, "@/a:@/b", "b/nodejs"},
      {"a file that is not executable is passed over", {{"a/node", false}, {"fixed/node", true}}, "@/a", "fixed/node"},
      {"a folder named node is passed over", {{"a/node/x", true}, {"fixed/node", true}}, "@/a", "fixed/node"},
      // A relative or empty entry means the working folder, which may be anyone's.
      {"relative and empty entries are not searched",
       {{"a/node", true}, {"node", true}, {"fixed/node", true}}, "a::.", "fixed/node"},
      {"nothing anywhere", {}, "@/a", std::nullopt},
  };
  const fs::path workingFolder = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    for (const auto& [file, executable] : c.files) {
      const fs::path path = fs::path(root.path()) / file;
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "#!/bin/sh\n";
      ::chmod(path.c_str(), executable ? 0755 : 0644);
    }
    std::string path = c.path;
    for (size_t found; (found = path.find('@')) != std::string::npos;) path.replace(found, 1, root.path());
    NodeRuntimeSearch::Places places{.pathVariable = path, .fixedPaths = {root.path() + "/fixed/node"}};
    fs::current_path(root.path());
    const auto found = NodeRuntimeSearch::find(places);
    fs::current_path(workingFolder);
    EXPECT_EQ(found, c.expected ? std::optional(root.path() + "/" + *c.expected) : std::nullopt);
  }
}

TEST_F(NodeRuntimeSearchTest, TheBundlesRuntimeComesFirstAndNvmLast) {
  const std::string onPath = place("bin/node");
  NodeRuntimeSearch::Places places{.bundledNode = at("bundle/runtime/node"),
                                   .pathVariable = root_.path() + "/bin",
                                   .homeDirectory = root_.path() + "/home"};
  EXPECT_EQ(NodeRuntimeSearch::find(places), at("bundle/runtime/node"));

  places.bundledNode.reset();
  const std::string nvm = place("home/.nvm/versions/node/v20.11.1/bin/node");
  EXPECT_EQ(NodeRuntimeSearch::find(places), onPath);
  places.pathVariable = "";
  EXPECT_EQ(NodeRuntimeSearch::find(places), nvm);
}

TEST_F(NodeRuntimeSearchTest, PlacesLookedNameEveryPlaceInOrder) {
  NodeRuntimeSearch::Places places{.bundleRuntimeFolder = "/opt/x/share/the-tovarin/runtime",
                                   .pathVariable = "/home/u/.volta/bin:relative::/usr/bin",
                                   .fixedPaths = {"/usr/local/bin/node", "/usr/bin/node"},
                                   .homeDirectory = "/home/u"};
  EXPECT_EQ(NodeRuntimeSearch::placesLooked(places),
            "node-arm64 and node in /opt/x/share/the-tovarin/runtime, "
            "node and nodejs on PATH (/home/u/.volta/bin:/usr/bin), /usr/local/bin/node, /usr/bin/node, "
            "/home/u/.nvm/versions/node");
  EXPECT_EQ(NodeRuntimeSearch::placesLooked({.pathVariable = "", .fixedPaths = {"/usr/bin/node"}}),
            "node and nodejs on PATH (no folders), /usr/bin/node");
}

}  // namespace
}  // namespace tovarin
