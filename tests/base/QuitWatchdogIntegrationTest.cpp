// A program told to end by a signal ends within its grace whatever its threads are
// doing, after the orderly end was asked for; an orderly end that finishes is its own.
// Each case runs in a process of its own, forked, since the watchdog is one per process.

#include "base/QuitWatchdog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "tests/support/Eventually.h"

namespace tovarin {
namespace {

using namespace std::chrono_literals;

enum class MainThread { heldForGood, endsWhenAsked };

struct Ended {
  int status = 0;
  bool askedToQuit = false;  // the orderly end was asked for, with the signal sent
};

// Forks a process that installs the watchdog, tells the test it did, and then does what
// `main` says; sends `signal` and waits (at most `seconds`) for the end.
std::optional<Ended> runAndSignal(MainThread main, std::chrono::milliseconds grace, int signal, double seconds) {
  int ready[2], asked[2];
  if (::pipe(ready) != 0 || ::pipe(asked) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(ready[0]);
    ::close(asked[0]);
    int wake[2];
    if (::pipe(wake) != 0) ::_exit(90);
    const bool installed = QuitWatchdog::install(grace, [&](int received) {
      const unsigned char number = static_cast<unsigned char>(received);
      (void)!::write(asked[1], &number, 1);
      if (main == MainThread::endsWhenAsked) (void)!::write(wake[1], "q", 1);
    });
    if (!installed) ::_exit(91);
    (void)!::write(ready[1], "r", 1);
    char byte = 0;
    // Held for good: nothing ever writes to `wake` then.
    while (::read(wake[0], &byte, 1) != 1) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(asked[1]);
  char byte = 0;
  const bool started = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  std::optional<Ended> ended;
  if (started && ::kill(child, signal) == 0) {
    Ended result;
    if (eventually([&] { return ::waitpid(child, &result.status, WNOHANG) == child; }, seconds, 20ms)) {
      unsigned char number = 0;
      result.askedToQuit = ::read(asked[0], &number, 1) == 1 && number == signal;
      ended = result;
    }
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  ::close(asked[0]);
  return ended;
}

TEST(QuitWatchdogTest, ASignalAsksForTheOrderlyEndAndEndsAProcessThatCannotFinish) {
  struct Case {
    const char* name;
    MainThread main;
    std::chrono::milliseconds grace;
    int signal;
    int exitStatus;
  };
  const std::vector<Case> cases = {
      {"held main thread, SIGTERM", MainThread::heldForGood, 300ms, SIGTERM, 128 + SIGTERM},
      {"held main thread, SIGINT", MainThread::heldForGood, 300ms, SIGINT, 128 + SIGINT},
      {"held main thread, SIGHUP", MainThread::heldForGood, 300ms, SIGHUP, 128 + SIGHUP},
      // A grace far longer than the wait: the end the program made itself is what is seen.
      {"orderly end", MainThread::endsWhenAsked, 3600s, SIGTERM, 0},
  };
  for (const auto& c : cases) {
    const auto ended = runAndSignal(c.main, c.grace, c.signal, 30);
    ASSERT_TRUE(ended) << c.name << ": the process did not end";
    EXPECT_TRUE(ended->askedToQuit) << c.name;
    EXPECT_TRUE(WIFEXITED(ended->status)) << c.name << ": " << ended->status;
    EXPECT_EQ(WEXITSTATUS(ended->status), c.exitStatus) << c.name;
  }
}

}  // namespace
}  // namespace tovarin
