#pragma once

#include <chrono>
#include <functional>

namespace tovarin {

// Ends a program that was asked to end and cannot finish by itself. When SIGTERM, SIGINT
// or SIGHUP arrives, `requestQuit` is called with the signal, on the watchdog's own
// thread, to start the orderly end (saving state, stopping children); unless that end
// reports itself finished within `grace` (its main thread held by a file, or its end
// waiting for a worker that is), the process ends with _exit(128 + signal). A child
// ended that way sees its parent go as it would at a crash (PR_SET_PDEATHSIG). Signals
// while an end is under way change nothing; one after a finished end starts another.
class QuitWatchdog final {
 public:
  // Once per process: a later call changes nothing and answers as the first did. False
  // when the signals could not be taken.
  [[nodiscard]] static bool install(std::chrono::milliseconds grace, std::function<void(int signal)> requestQuit);
  // The orderly end asked for has finished: the process is not ended for it. Any thread;
  // nothing happens when no end was asked for.
  static void orderlyEndFinished();
};

}  // namespace tovarin
