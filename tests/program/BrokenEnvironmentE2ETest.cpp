// The installed program started as a new user would, in environments that are broken in
// the ways a real machine is: no home, a read-only home, Node.js somewhere only PATH
// knows, no Node.js at all, and an install that lost its server script, started from a
// folder where somebody else left one. Each gets a plain word in the log and nothing worse.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>

#include "tests/support/Eventually.h"
#include "tests/support/FileContents.h"
#include "tests/support/PrivateDbus.h"
#include "tests/support/StagedProgram.h"

namespace tovarin {
namespace {
namespace fs = std::filesystem;

constexpr double kGenerous = 60;

size_t count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

// Why this machine cannot make a private mount for the program; nothing when it can.
std::optional<std::string> privateMountsUnavailable() {
  if (::geteuid() != 0) return "private mounts need root";
  if (std::system("/usr/bin/unshare --mount /bin/true 2>/dev/null") != 0) return "unshare --mount is refused here";
  return std::nullopt;
}

// The program under a mount namespace of its own in which `setup` (shell) has run first.
std::vector<std::string> inPrivateMounts(const std::string& setup) {
  return {"/usr/bin/unshare", "--mount", "--", "/bin/sh", "-c", setup + " && exec \"$@\"", "private-mounts"};
}

uid_t uidWithoutPasswdEntry() {
  for (uid_t uid = 47000; uid < 48000; ++uid) {
    if (::getpwuid(uid) == nullptr) return uid;
  }
  return 0;
}

void writeExecutable(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  ::chmod(path.c_str(), 0755);
}

struct BrokenEnvironment {
  const char* name;
  // Breaks the staged program's environment; a reason when this machine cannot.
  std::function<std::optional<std::string>(StagedProgram&)> breakIt;
  // The line that shows the program met the broken part (waited for).
  std::function<std::string(const StagedProgram&)> awaited;
  // Set: the program ends by itself with this status. Unset: it runs on until ended.
  std::optional<int> exitStatus;
  // Asked after the awaited line and after the program ended; each returns what is wrong.
  std::function<std::string(StagedProgram&)> alsoTrue = [](StagedProgram&) { return std::string(); };
};

class BrokenEnvironmentE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "run under xvfb-run";
    ASSERT_FALSE(bus_.address().empty()) << bus_.error();
  }

  // The program's exit status, once it has ended by itself; nothing when it is still
  // running after a generous wait (it is then killed).
  static std::optional<int> exitOf(const std::shared_ptr<ChildProcess>& program) {
    std::future<int> exited = std::async(std::launch::async, [&] { return program->wait(); });
    if (exited.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return exited.get();
    program->signal(SIGKILL);
    (void)exited.get();
    return std::nullopt;
  }

  PrivateDbus bus_;
};

TEST_F(BrokenEnvironmentE2ETest, EachBrokenEnvironmentIsNamedPlainly) {
  const BrokenEnvironment cases[] = {
      {"no home directory: HOME unset, and a uid the password database does not know",
       [](StagedProgram& staged) -> std::optional<std::string> {
         if (::geteuid() != 0) return "running as a uid without a passwd entry needs root";
         const uid_t uid = uidWithoutPasswdEntry();
         if (uid == 0) return "no free uid";
         // That uid must reach the program; everything else of the test stays closed.
         for (fs::path folder = staged.programPath().parent_path(); folder != fs::path(staged.root()).parent_path();
              folder = folder.parent_path()) {
           fs::permissions(folder, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
         }
         const std::string id = std::to_string(uid);
         staged.launchThrough({"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--",
                               "/usr/bin/env", "-u", "HOME"});
         return std::nullopt;
       },
       [](const StagedProgram&) { return std::string("[orvik] no home directory: cannot place the data directory"); },
       1},
      {"read-only home",
       [](StagedProgram& staged) -> std::optional<std::string> {
         if (auto reason = privateMountsUnavailable()) return reason;
         // Everything the program keeps goes under the home, as it does for most users.
         for (const char* name : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME="}) staged.addEnvironment(name);
         staged.launchThrough(inPrivateMounts(R"(mount --bind "$HOME" "$HOME" && mount -o remount,bind,ro "$HOME")"));
         return std::nullopt;
       },
       [](const StagedProgram& staged) {
         return "[orvik] cannot create the data directory " + staged.root() +
                "/home/.local/share/TheTovarin: Read-only file system";
       },
       std::nullopt,
       [](StagedProgram& staged) {
         // Its menus and windows came up all the same; what could not be kept was said once.
         if (!eventually([&] { return staged.logHas("[orvik] launch: projectRoot="); }, kGenerous)) {
           return std::string("the program never launched");
         }
         if (!staged.process()->signal(SIGTERM) || exitOf(staged.process()) == std::nullopt) {
           return std::string("the program did not end when asked");
         }
         const std::string log = staged.log();
         if (count(log, "cannot create the data directory") != 1) return "the data directory said not once: " + log;
         if (count(log, "defaults: cannot create " + staged.root() + "/home/.config/TheTovarin: Read-only file system") != 1) {
           return "the settings folder said not once: " + log;
         }
         if (log.find("cannot save") != std::string::npos) return "a save still failed later: " + log;
         return std::string();
       }},
      {"Node.js only on PATH, in a folder of its own",
       [](StagedProgram& staged) -> std::optional<std::string> {
         const fs::path bin = fs::path(staged.root()) / "node-bin";
         writeExecutable(bin / "node", "#!/bin/sh\necho \"$@\" >> '" + staged.root() + "/node-on-path-ran'\n"
                                       "exec /usr/bin/node \"$@\"\n");
         staged.addEnvironment("PATH=" + bin.string() + ":/usr/bin:/bin");
         return std::nullopt;
       },
       [](const StagedProgram&) { return std::string("[orvik] server started (data="); },
       std::nullopt,
       [](StagedProgram& staged) {
         if (!eventually([&] { return staged.get("/__test/process").has_value(); }, kGenerous)) {
           return "the server never answered: " + staged.log();
         }
         const std::string ran = readFile(fs::path(staged.root()) / "node-on-path-ran");
         if (ran.find("tools/server.mjs") == std::string::npos) return std::string("the server ran on another node");
         return std::string();
       }},
      {"no Node.js anywhere",
       [](StagedProgram& staged) -> std::optional<std::string> {
         if (auto reason = privateMountsUnavailable()) return reason;
         if (!fs::is_regular_file("/usr/bin/node")) return "this machine keeps no node at /usr/bin/node to hide";
         // /usr/bin/nodejs leads to the same file.
         staged.launchThrough(inPrivateMounts("mount --bind /dev/null /usr/bin/node"));
         return std::nullopt;
       },
       [](const StagedProgram&) { return std::string("[orvik] server not started: no Node.js runtime; looked for "); },
       std::nullopt,
       [](StagedProgram& staged) {
         const std::string log = staged.log();
         for (const std::string& place :
              {std::string("node and nodejs on PATH (/usr/bin:/bin)"), std::string("/usr/bin/node"),
               staged.root() + "/home/.nvm/versions/node"}) {
           if (log.find(place) == std::string::npos) return "the line leaves out " + place + ": " + log;
         }
         return std::string();
       }},
      {"an installed bundle without its server script, started from a folder that holds one",
       [](StagedProgram& staged) -> std::optional<std::string> {
         fs::remove(staged.programPath().parent_path().parent_path() / "share" / "the-tovarin" / "tools" / "server.mjs");
         // The program starts in the test's root; this one must never run.
         writeExecutable(fs::path(staged.root()) / "tools" / "server.mjs",
                         "import { writeFileSync } from 'node:fs';\n"
                         "writeFileSync(new URL('../planted-script-ran', import.meta.url), 'ran');\n");
         return std::nullopt;
       },
       [](const StagedProgram& staged) {
         return "[orvik] server not started: no server script; the bundle " +
                (staged.programPath().parent_path().parent_path() / "share" / "the-tovarin").string() +
                " has no tools/server.mjs and its config.json names no projectRoot";
       },
       std::nullopt,
       [](StagedProgram& staged) {
         if (fs::exists(fs::path(staged.root()) / "planted-script-ran")) return std::string("the planted script ran");
         return std::string();
       }},
  };
  std::string skipped;
  for (const BrokenEnvironment& broken : cases) {
    SCOPED_TRACE(broken.name);
    // The stand-in server answers its test routes only when asked to.
    StagedProgram staged{{.busAddress = bus_.address(), .environment = {"TOVARIN_TEST_INTROSPECT=1"}}};
    if (auto reason = broken.breakIt(staged)) {
      skipped += std::string(skipped.empty() ? "" : "; ") + broken.name + ": " + *reason;
      continue;
    }
    ASSERT_TRUE(staged.start()) << staged.error();
    const std::string awaited = broken.awaited(staged);
    EXPECT_TRUE(eventually([&] { return staged.logHas(awaited); }, kGenerous)) << awaited << "\n" << staged.log();
    if (broken.exitStatus) {
      const std::optional<int> status = exitOf(staged.process());
      ASSERT_TRUE(status) << "still running";
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == *broken.exitStatus)
          << "wait status " << *status << "\n" << staged.log();
    }
    EXPECT_EQ(broken.alsoTrue(staged), "");
  }
  // The rows this machine could not break ran nowhere: the whole test says so.
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace tovarin
