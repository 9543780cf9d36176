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

// Written by the signal handler (the signal's number) and by orderlyEndFinished (0),
// read by the watchdog's thread.
int signalPipe[2] = {-1, -1};
constexpr unsigned char kFinished = 0;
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

// The next byte written; -1 once the pipe broke.
int nextByte() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t got = ::read(signalPipe[0], &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      pollfd readable{signalPipe[0], POLLIN, 0};
      (void)::poll(&readable, 1, -1);
      continue;
    }
    return -1;
  }
}

// Whether the end reported itself finished before `deadline`; later signals are passed over.
bool finishedBefore(std::chrono::steady_clock::time_point deadline) {
  for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
    pollfd readable{signalPipe[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    if (::poll(&readable, 1, static_cast<int>(left) + 1) <= 0) continue;
    unsigned char byte = 0;
    if (::read(signalPipe[0], &byte, 1) == 1 && byte == kFinished) return true;
  }
  return false;
}

[[noreturn]] void watch(std::chrono::milliseconds grace, std::function<void(int)> requestQuit) {
  for (;;) {
    const int signal = nextByte();
    if (signal < 0) {
      // The pipe broke: nothing can ask for an end any more, and nothing is watched.
      for (;;) ::pause();
    }
    if (signal == kFinished) continue;  // an end nobody asked for by a signal
    requestQuit(signal);
    if (finishedBefore(std::chrono::steady_clock::now() + grace)) continue;
    log("quit: the orderly end did not finish within " + std::to_string(grace.count()) + " ms; ending now");
    ::_exit(128 + signal);
  }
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

void QuitWatchdog::orderlyEndFinished() {
  if (signalPipe[1] < 0) return;
  (void)!::write(signalPipe[1], &kFinished, 1);
}

bool QuitWatchdog::install(std::chrono::milliseconds grace, std::function<void(int signal)> requestQuit) {
  static const bool installed = start(grace, std::move(requestQuit));
  return installed;
}

}  // namespace tovarin
