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
#include <vector>

#include "tests/support/Eventually.h"

namespace tovarin {
namespace {

using namespace std::chrono_literals;

enum class MainThread {
  heldForGood,
  endsWhenAsked,
  // Reports the first end finished (as a program that runs again would), then is held.
  finishesFirstEndThenHeld,
};

struct Ended {
  int status = 0;
  std::vector<int> askedToQuit;  // the signal of each orderly end asked for, in order
};

bool readByte(int fd, char& byte) { return ::read(fd, &byte, 1) == 1; }

[[noreturn]] void runChild(MainThread main, std::chrono::milliseconds grace, int ready, int asked) {
  int wake[2];
  if (::pipe(wake) != 0) ::_exit(90);
  const bool installed = QuitWatchdog::install(grace, [=](int received) {
    const char number = static_cast<char>(received);
    (void)!::write(asked, &number, 1);
    (void)!::write(wake[1], "q", 1);
  });
  if (!installed) ::_exit(91);
  (void)!::write(ready, "r", 1);
  char byte = 0;
  if (main == MainThread::heldForGood) {
    for (;;) ::pause();
  }
  while (!readByte(wake[0], byte)) {
  }
  if (main == MainThread::endsWhenAsked) ::_exit(0);
  QuitWatchdog::orderlyEndFinished();
  (void)!::write(ready, "f", 1);
  for (;;) ::pause();
}

// Forks a process that installs the watchdog and then does what `main` says; sends it
// `signals` one after the other (after the first end reported finished, where it does)
// and waits (at most `seconds`) for its end.
std::optional<Ended> runAndSignal(MainThread main, std::chrono::milliseconds grace, const std::vector<int>& signals,
                                  double seconds) {
  int ready[2], asked[2];
  if (::pipe(ready) != 0 || ::pipe(asked) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(ready[0]);
    ::close(asked[0]);
    runChild(main, grace, ready[1], asked[1]);
  }
  ::close(ready[1]);
  ::close(asked[1]);
  char byte = 0;
  bool sent = readByte(ready[0], byte);
  for (size_t i = 0; sent && i < signals.size(); ++i) {
    if (i > 0 && main == MainThread::finishesFirstEndThenHeld) sent = readByte(ready[0], byte) && byte == 'f';
    sent = sent && ::kill(child, signals[i]) == 0;
  }
  std::optional<Ended> ended;
  Ended result;
  if (sent && eventually([&] { return ::waitpid(child, &result.status, WNOHANG) == child; }, seconds, 20ms)) {
    while (readByte(asked[0], byte)) result.askedToQuit.push_back(static_cast<unsigned char>(byte));
    ended = result;
  } else {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  ::close(ready[0]);
  ::close(asked[0]);
  return ended;
}

TEST(QuitWatchdogTest, ASignalAsksForTheOrderlyEndAndEndsAProcessWhoseEndDoesNotFinish) {
  struct Case {
    const char* name;
    MainThread main;
    std::chrono::milliseconds grace;
    std::vector<int> signals;
    std::vector<int> asked;
    int exitStatus;
  };
  const std::vector<Case> cases = {
      {"held main thread, SIGTERM", MainThread::heldForGood, 300ms, {SIGTERM}, {SIGTERM}, 128 + SIGTERM},
      {"held main thread, SIGINT", MainThread::heldForGood, 300ms, {SIGINT}, {SIGINT}, 128 + SIGINT},
      {"held main thread, SIGHUP", MainThread::heldForGood, 300ms, {SIGHUP}, {SIGHUP}, 128 + SIGHUP},
      // A grace far longer than the wait: the end the program made itself is what is seen.
      {"orderly end", MainThread::endsWhenAsked, 3600s, {SIGTERM}, {SIGTERM}, 0},
      // The first end finished, so its signal ends nothing; the second end is asked for
      // and, not finishing, ends the process with its own signal.
      {"finished end, then another", MainThread::finishesFirstEndThenHeld, 300ms, {SIGTERM, SIGINT},
       {SIGTERM, SIGINT}, 128 + SIGINT},
  };
  for (const auto& c : cases) {
    const auto ended = runAndSignal(c.main, c.grace, c.signals, 30);
    ASSERT_TRUE(ended) << c.name << ": the process did not end";
    EXPECT_EQ(ended->askedToQuit, c.asked) << c.name;
    EXPECT_TRUE(WIFEXITED(ended->status)) << c.name << ": " << ended->status;
    EXPECT_EQ(WEXITSTATUS(ended->status), c.exitStatus) << c.name;
  }
}

}  // namespace
}  // namespace tovarin
