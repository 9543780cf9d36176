#pragma once

#include <chrono>
#include <functional>

namespace tovarin {

// Ends a program that was asked to end and cannot finish by itself. Once SIGTERM, SIGINT
// or SIGHUP arrives, `requestQuit` is called with the signal, on the watchdog's own
// thread, to start the orderly end (saving state, stopping children); when the process
// is still there `grace` later (its main thread held by a file, or its end waiting for
// a worker that is), it ends with _exit(128 + signal). A child ended that way sees its
// parent go as it would at a crash (PR_SET_PDEATHSIG).
class QuitWatchdog final {
 public:
  // Once per process: a later call changes nothing and answers as the first did. False
  // when the signals could not be taken.
  [[nodiscard]] static bool install(std::chrono::milliseconds grace, std::function<void(int signal)> requestQuit);
};

}  // namespace tovarin
