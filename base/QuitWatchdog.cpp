#include "base/QuitWatchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "base/Log.h"

namespace tovarin {
namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the signal handler, read by the watchdog's thread.
int signalPipe[2] = {-1, -1};
// A child between fork and exec still runs this handler; its signals are its own.
pid_t watchedProcess = 0;

void onQuitSignal(int signal) {
  const int saved = errno;
  if (::getpid() == watchedProcess) {
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(signalPipe[1], &number, 1);
  }
  errno = saved;
}

int nextSignal() {
  for (;;) {
    unsigned char number = 0;
    const ssize_t got = ::read(signalPipe[0], &number, 1);
    if (got == 1) return number;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      pollfd readable{signalPipe[0], POLLIN, 0};
      (void)::poll(&readable, 1, -1);
      continue;
    }
    return 0;
  }
}

[[noreturn]] void watch(std::chrono::milliseconds grace, std::function<void(int)> requestQuit) {
  const int signal = nextSignal();
  if (signal == 0) {
    // The pipe broke: nothing can ask for an end any more, and nothing is watched.
    for (;;) ::pause();
  }
  requestQuit(signal);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  // Later signals change nothing: the orderly end is under way, and the deadline stands.
  for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
    pollfd readable{signalPipe[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    if (::poll(&readable, 1, static_cast<int>(left) + 1) > 0) {
      unsigned char drained = 0;
      (void)!::read(signalPipe[0], &drained, 1);
    }
  }
  log("quit: the orderly end did not finish within " + std::to_string(grace.count()) + " ms; ending now");
  ::_exit(128 + signal);
}

bool start(std::chrono::milliseconds grace, std::function<void(int)> requestQuit) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  watchedProcess = ::getpid();
  try {
    // Never joined: it lives as long as the process, and ends it when it must.
    std::thread(watch, grace, std::move(requestQuit)).detach();
  } catch (const std::system_error&) {
    return false;
  }
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigfillset(&action.sa_mask);
  // Restarted calls keep the signal from surfacing as EINTR in code that never expects it.
  action.sa_flags = SA_RESTART;
  bool taken = true;
  for (int signal : kQuitSignals) taken = ::sigaction(signal, &action, nullptr) == 0 && taken;
  return taken;
}

}  // namespace

bool QuitWatchdog::install(std::chrono::milliseconds grace, std::function<void(int signal)> requestQuit) {
  static const bool installed = start(grace, std::move(requestQuit));
  return installed;
}

}  // namespace tovarin
