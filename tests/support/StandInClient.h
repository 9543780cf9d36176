#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/BeastHttpClient.h"
#include "base/Json.h"
#include "base/SerialQueue.h"

namespace tovarin {

// Requests to the stand-in server at a loopback port, its test routes (/__test/...)
// above all. Each call blocks until the answer or its timeout, so it may be made from
// any thread and needs no loop of the caller's.
class StandInClient final {
 public:
  explicit StandInClient(uint16_t port) : port_(port) {}
  StandInClient(const StandInClient&) = delete;
  StandInClient& operator=(const StandInClient&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>", what a page of the server is loaded from.
  std::string origin() const;

  // The answer to one request; a non-empty body is sent as JSON.
  HttpResponse request(const std::string& method, const std::string& path, const std::string& jsonBody = {},
                       double timeoutSeconds = 5);
  // The answer as JSON when it was 200; nothing otherwise. A null body sends none.
  std::optional<Json> get(const std::string& path);
  std::optional<Json> post(const std::string& path, const Json& body = Json());
  // The server's record of what reached it (GET /__test/state); null when it did not answer.
  Json state();

 private:
  const uint16_t port_;
  BeastHttpClient http_;
  SerialQueue queue_{"stand-in-http"};
};

}  // namespace tovarin
