// The resources the program ships beside itself: the status item's mark and the desktop
// entries that register the program's URL scheme, staged and installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/ChildProcess.h"
#include "tests/support/FileContents.h"
#include "tests/support/TempDir.h"
#include "tokens/TovarinColors.h"
#include "tokens/TovarinMark.h"

namespace tovarin {
namespace {

TEST(AppResourcesTest, BundledMarkIsTheTokensMarkInTheBrandColour) {
  const std::string svg = readFile(std::string(TOVARIN_SOURCE_DIR) + "/resources/bundle/TheTovarinMark.svg");
  ASSERT_FALSE(svg.empty());
  EXPECT_NE(svg.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_NE(svg.find("viewBox=\"0 0 64 64\""), std::string::npos);
  EXPECT_NE(svg.find("d=\"" + std::string(TovarinMark::path) + "\""), std::string::npos);
  EXPECT_NE(svg.find("fill=\"" + TovarinBrand::mark.lightCSS() + "\""), std::string::npos);
  // The staged bundle carries the same file.
  EXPECT_EQ(readFile(std::string(TOVARIN_STAGE_DIR) + "/share/the-tovarin/TheTovarinMark.svg"), svg);
}

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

struct ToolRun {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

ToolRun run(const std::string& executable, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment) {
  std::vector<std::string> shellArguments = {"-c", "exec \"$0\" \"$@\" 2>&1", executable};
  shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
  auto launch = ChildProcess::launch(ChildProcessOptions{"/bin/sh", shellArguments, {}, environment, false, true});
  if (!launch.process) return {-1, "not started: " + launch.error};
  ToolRun result;
  result.output = launch.process->readAllOutput();
  const int status = launch.process->wait();
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// desktop-file-validate's complaints; empty when the entry is valid.
std::string complaintsAbout(const fs::path& entry) {
  const ToolRun validator = run("/usr/bin/desktop-file-validate", {entry.string()}, {"PATH=/usr/bin:/bin"});
  if (validator.exitCode == 0 && validator.output.empty()) return {};
  return "exit " + std::to_string(validator.exitCode) + ": " + validator.output;
}

// The value of the key in the entry's [Desktop Entry] group; nullopt without the key.
std::optional<std::string> keyOf(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  std::string line;
  bool inMainGroup = false;
  while (std::getline(lines, line)) {
    if (line.rfind('[', 0) == 0) inMainGroup = line == "[Desktop Entry]";
    if (inMainGroup && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

// The two entries the package installs, with their program and its arguments.
struct EntryCase {
  const char* file;
  const char* program;
  const char* arguments;  // after the program on the Exec line
};
constexpr EntryCase kEntries[] = {
    {"com.orvik.TheTovarin.desktop", "TheTovarin", " %u"},
    {"com.orvik.TheTovarinWidget.desktop", "TheTovarinWidgetExtension", " --family medium"},
};

TEST(AppResourcesTest, StagedDesktopEntryIsValidAndClaimsTheScheme) {
  const std::string path = std::string(TOVARIN_STAGE_DIR) + "/share/applications/com.orvik.TheTovarin.desktop";
  const std::string entry = readFile(path);
  ASSERT_FALSE(entry.empty()) << path;
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/the-tovarin;\n"), std::string::npos);
  EXPECT_NE(entry.find("\nExec=" + std::string(TOVARIN_STAGE_DIR) + "/bin/TheTovarin %u\n"), std::string::npos);
  EXPECT_EQ(complaintsAbout(path), "");
}

// A menu shows each entry by its name in the user's language; the widget's must not read
// like a second copy of the program in any of them.
TEST(AppResourcesTest, StagedWidgetEntryIsValidAndNamedApartFromTheProgram) {
  const fs::path applications = fs::path(TOVARIN_STAGE_DIR) / "share" / "applications";
  const std::string program = readFile(applications / "com.orvik.TheTovarin.desktop");
  const std::string widget = readFile(applications / "com.orvik.TheTovarinWidget.desktop");
  ASSERT_FALSE(widget.empty());
  EXPECT_EQ(keyOf(widget, "Exec"), std::string(TOVARIN_STAGE_DIR) + "/bin/TheTovarinWidgetExtension --family medium");
  EXPECT_EQ(complaintsAbout(applications / "com.orvik.TheTovarinWidget.desktop"), "");
  for (const char* name : {"Name", "Name[zh_CN]"}) {
    ASSERT_TRUE(keyOf(widget, name)) << name;
    EXPECT_NE(keyOf(widget, name), keyOf(program, name)) << name;
  }
}

// `cmake --install` of this build's desktop entries (the "desktop" component: entries,
// icon, handler cache), as a packager (DESTDIR) or a user (a prefix of their own) runs it.
class DesktopInstallTest : public ::testing::Test {
 protected:
  ToolRun install(const fs::path& prefix, const fs::path& destdir = {}) {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + root_.path()};
    if (!destdir.empty()) environment.push_back("DESTDIR=" + destdir.string());
    return run(TOVARIN_CMAKE_COMMAND,
               {"--install", TOVARIN_BINARY_DIR, "--component", "desktop", "--prefix", prefix.string()}, environment);
  }

  // The install manifest's paths, one a line.
  static std::vector<std::string> manifest() {
    std::istringstream lines(readFile(fs::path(TOVARIN_BINARY_DIR) / "install_manifest_desktop.txt"));
    std::vector<std::string> paths;
    for (std::string line; std::getline(lines, line);) paths.push_back(line);
    return paths;
  }

  // Every file named mimeinfo.cache under the directory.
  static std::vector<fs::path> handlerCachesUnder(const fs::path& directory) {
    std::vector<fs::path> found;
    for (const auto& file : fs::recursive_directory_iterator(directory)) {
      if (file.path().filename() == "mimeinfo.cache") found.push_back(file.path());
    }
    return found;
  }

  const fs::path root() const { return root_.path(); }

 private:
  TempDir root_;
};

TEST_F(DesktopInstallTest, AStagedPackageNamesItsOwnPrefixAndLeavesTheHandlerCacheToTheSystem) {
  const fs::path destdir = root() / "package";
  const ToolRun installed = install("/usr", destdir);
  ASSERT_EQ(installed.exitCode, 0) << installed.output;

  const std::vector<std::string> listed = manifest();
  for (const EntryCase& entryCase : kEntries) {
    SCOPED_TRACE(entryCase.file);
    const fs::path path = destdir / "usr/share/applications" / entryCase.file;
    const std::string entry = readFile(path);
    ASSERT_FALSE(entry.empty()) << installed.output;
    const std::string program = std::string("/usr/bin/") + entryCase.program;
    EXPECT_EQ(keyOf(entry, "Exec"), program + entryCase.arguments);
    EXPECT_EQ(keyOf(entry, "TryExec"), program);
    EXPECT_EQ(complaintsAbout(path), "");
    EXPECT_THAT(listed, Contains(std::string("/usr/share/applications/") + entryCase.file));
  }
  EXPECT_EQ(handlerCachesUnder(destdir), std::vector<fs::path>{});
  EXPECT_THAT(listed, Not(Contains(HasSubstr("mimeinfo.cache"))));
}

// The prefix holds a space, which the Exec key must quote and TryExec must not.
TEST_F(DesktopInstallTest, ADirectInstallIntoAnotherPrefixRegistersTheSchemeForTheProgramThere) {
  const fs::path prefix = root() / "my apps";
  const ToolRun installed = install(prefix);
  ASSERT_EQ(installed.exitCode, 0) << installed.output;

  for (const EntryCase& entryCase : kEntries) {
    SCOPED_TRACE(entryCase.file);
    const fs::path path = prefix / "share/applications" / entryCase.file;
    const std::string entry = readFile(path);
    ASSERT_FALSE(entry.empty()) << installed.output;
    const std::string program = (prefix / "bin" / entryCase.program).string();
    EXPECT_EQ(keyOf(entry, "Exec"), "\"" + program + "\"" + entryCase.arguments);
    EXPECT_EQ(keyOf(entry, "TryExec"), program);
    EXPECT_EQ(complaintsAbout(path), "");
  }
  const std::string cache = readFile(prefix / "share/applications/mimeinfo.cache");
  EXPECT_NE(cache.find("\nx-scheme-handler/the-tovarin=com.orvik.TheTovarin.desktop;\n"), std::string::npos)
      << cache << installed.output;

  // The desktop hands the scheme to the entry only while its TryExec program is there:
  // an executable stands in for the installed program.
  fs::create_directories(prefix / "bin");
  std::ofstream(prefix / "bin" / "TheTovarin") << "#!/bin/sh\nexit 0\n";
  fs::permissions(prefix / "bin" / "TheTovarin", fs::perms::owner_all);
  fs::create_directories(root() / "empty");
  const std::string empty = (root() / "empty").string();
  const ToolRun handlers =
      run("/usr/bin/gio", {"mime", "x-scheme-handler/the-tovarin"},
          {"PATH=/usr/bin:/bin", "HOME=" + empty, "XDG_DATA_HOME=" + empty,
           "XDG_DATA_DIRS=" + (prefix / "share").string(), "XDG_CONFIG_HOME=" + empty, "XDG_CONFIG_DIRS=" + empty});
  EXPECT_NE(handlers.output.find("Registered applications:\n\tcom.orvik.TheTovarin.desktop\n"), std::string::npos)
      << handlers.output;
}

}  // namespace
}  // namespace tovarin
