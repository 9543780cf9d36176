#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/ChildProcess.h"
#include "tests/support/StandInClient.h"

namespace tovarin {

// The stand-in local server (tools/server.mjs) run by node as a child of the test on a
// loopback port, and the requests to it. The child is killed and reaped with this
// object, and ends with the test program however that ends, so none is left behind.
class StandInServer final {
 public:
  struct Options {
    // The child's environment; PATH=/usr/bin:/bin unless it names a PATH of its own.
    std::vector<std::string> environment = {};
    // 0 picks one nobody listens on.
    uint16_t port = 0;
    // A bundle's copy, for a program that must take the server for its own.
    std::filesystem::path script = std::filesystem::path(TOVARIN_SOURCE_DIR) / "tools" / "server.mjs";
    // Where a data file named by a relative path lands; empty: this process's folder.
    std::filesystem::path workingDirectory = {};
    // Instead of "--port <port>", for the tests of the command line itself.
    std::vector<std::string> arguments = {};
  };

  StandInServer();
  explicit StandInServer(Options options);
  ~StandInServer() { stop(); }
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  // Starts the child and waits until it answers; error() says why it did not.
  bool start(double seconds = 30);
  // Starts the child without waiting: a slow start, a command line it refuses.
  bool launch();
  // False when the time ran out or the child ended first.
  bool waitUntilAnswering(double seconds = 30);
  // The child's wait status once it has ended (-1 when none was started).
  int waitForExit();
  bool isRunning() { return process_ && process_->isRunning(); }
  // Kills and reaps the child: its port is free again and its streams dropped.
  void stop();

  uint16_t port() const { return client_.port(); }
  std::string origin() const { return client_.origin(); }
  StandInClient& client() { return client_; }
  const std::string& error() const { return error_; }

 private:
  const Options options_;
  StandInClient client_;
  std::shared_ptr<ChildProcess> process_;
  std::string error_;
};

}  // namespace tovarin
