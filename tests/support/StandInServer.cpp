#include "tests/support/StandInServer.h"

#include <csignal>

#include "base/ProcessEnvironment.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalPorts.h"

namespace tovarin {
namespace {

std::vector<std::string> environmentOf(const std::vector<std::string>& added) {
  ProcessEnvironment environment(added);
  if (!environment.get("PATH")) environment.set("PATH", "/usr/bin:/bin");
  return environment.snapshot();
}

}  // namespace

StandInServer::StandInServer() : StandInServer(Options{}) {}

StandInServer::StandInServer(Options options)
    : options_(std::move(options)), client_(options_.port ? options_.port : LocalPorts::unused()) {}

bool StandInServer::start(double seconds) { return launch() && waitUntilAnswering(seconds); }

bool StandInServer::launch() {
  stop();
  std::vector<std::string> arguments = {options_.script.string()};
  if (options_.arguments.empty()) {
    arguments.insert(arguments.end(), {"--port", std::to_string(port())});
  } else {
    arguments.insert(arguments.end(), options_.arguments.begin(), options_.arguments.end());
  }
  auto launched = ChildProcess::launch(ChildProcessOptions{.executable = "/usr/bin/node",
                                                           .arguments = std::move(arguments),
                                                           .workingDirectory = options_.workingDirectory.string(),
                                                           .environment = environmentOf(options_.environment),
                                                           .inheritStdin = false,
                                                           .endsWithProgram = true});
  process_ = launched.process;
  error_ = launched.error;
  return process_ != nullptr;
}

bool StandInServer::waitUntilAnswering(double seconds) {
  bool ended = false;
  const bool done = eventually(
      [&] {
        ended = !isRunning();
        return ended || client_.request("GET", "/__test/state", {}, 2).responded;
      },
      seconds, std::chrono::milliseconds(50));
  if (done && !ended) return true;
  error_ = ended ? "the stand-in server ended before it answered" : "the stand-in server did not answer in time";
  return false;
}

int StandInServer::waitForExit() { return process_ ? process_->wait() : -1; }

void StandInServer::stop() {
  if (!process_) return;
  process_->signal(SIGKILL);
  (void)process_->wait();
  process_.reset();
}

}  // namespace tovarin
