// The command lines of both staged programs, TheTovarin and TheTovarinWidgetExtension,
// which answer help, version and a mistake alike: help and the version on standard
// output with status 0, a mistake as one line and a hint to --help on standard error
// with status 2. Run without a display or a bus, which none of these answers may need.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/ChildProcess.h"
#include "main/config/Bundle.h"
#include "main/desktop/AppIdentity.h"
#include "tests/support/FileContents.h"
#include "tests/support/TempDir.h"

namespace tovarin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct ProgramRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

class AppCommandLineTest : public ::testing::Test {
 protected:
  ProgramRun run(const std::string& program, const std::string& argument) {
    const fs::path errors = fs::path(root_.path()) / "errors.txt";
    const std::string executable = std::string(TOVARIN_STAGE_DIR) + "/bin/" + program;
    auto launch = ChildProcess::launch(
        ChildProcessOptions{"/bin/sh",
                            {"-c", "exec \"$0\" \"$1\" 2>\"$2\"", executable, argument, errors.string()},
                            root_.path(),
                            {"PATH=/usr/bin:/bin", "HOME=" + root_.path(), "XDG_RUNTIME_DIR=" + root_.path()},
                            false,
                            true});
    if (!launch.process) return {-1, "", "not started: " + launch.error};
    ProgramRun result;
    result.output = launch.process->readAllOutput();
    const int status = launch.process->wait();
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.errors = readFile(errors);
    return result;
  }

 private:
  TempDir root_;
};

constexpr const char* kPrograms[] = {"TheTovarin", "TheTovarinWidgetExtension"};

TEST_F(AppCommandLineTest, HelpShowsTheUsageAndWhatTheArgumentsDo) {
  struct Case {
    const char* program;
    std::vector<const char*> mentions;
  };
  const Case cases[] = {
      {"TheTovarin", {"the-tovarin://", "chat", "--version", "--help"}},
      {"TheTovarinWidgetExtension", {"--family small|medium|large", "--render", "--info", "--version", "--help"}},
  };
  for (const Case& testCase : cases) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(testCase.program) + " " + flag);
      const ProgramRun help = run(testCase.program, flag);
      EXPECT_EQ(help.exitCode, 0) << help.errors;
      EXPECT_EQ(help.errors, "");
      EXPECT_THAT(help.output, StartsWith("Usage:"));
      EXPECT_THAT(help.output, HasSubstr(testCase.program));
      for (const char* mention : testCase.mentions) EXPECT_THAT(help.output, HasSubstr(mention));
    }
  }
}

// The version is the project's; the application's is also the one its About window reads
// from the bundle.
TEST_F(AppCommandLineTest, VersionIsTheBuildsOwn) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const ProgramRun version = run(program, "--version");
    EXPECT_EQ(version.exitCode, 0) << version.errors;
    EXPECT_EQ(version.errors, "");
    EXPECT_EQ(version.output, std::string(program) + " " + TOVARIN_VERSION + "\n");
  }
  const Bundle staged = Bundle::forProgram(std::string(TOVARIN_STAGE_DIR) + "/bin/TheTovarin");
  ASSERT_FALSE(staged.resourcePath().empty());
  EXPECT_EQ(staged.infoString("CFBundleShortVersionString"), TOVARIN_VERSION);
  EXPECT_EQ(AppIdentity::version(staged), TOVARIN_VERSION);
}

TEST_F(AppCommandLineTest, AnUnknownFlagIsOneLineAndAHintToHelp) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const ProgramRun refused = run(program, "--frobnicate");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.output, "");
    const std::string hint = std::string("Try '") + program + " --help' for more information.\n";
    ASSERT_THAT(refused.errors, HasSubstr(hint));
    const std::string reason = refused.errors.substr(0, refused.errors.find(hint));
    EXPECT_THAT(reason, HasSubstr("--frobnicate"));
    EXPECT_EQ(reason.find('\n'), reason.size() - 1) << "one line: " << reason;
    EXPECT_EQ(refused.errors.size(), reason.size() + hint.size()) << refused.errors;
  }
}

}  // namespace
}  // namespace tovarin
