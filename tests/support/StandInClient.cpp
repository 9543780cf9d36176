#include "tests/support/StandInClient.h"

#include <future>

namespace tovarin {
namespace {

std::optional<Json> jsonOf(const HttpResponse& response) {
  return response.responded && response.status == 200 ? parseJson(response.body) : std::nullopt;
}

}  // namespace

std::string StandInClient::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

HttpResponse StandInClient::request(const std::string& method, const std::string& path, const std::string& jsonBody,
                                    double timeoutSeconds) {
  HttpHeaders headers;
  if (!jsonBody.empty()) headers.emplace_back("Content-Type", "application/json");
  std::promise<HttpResponse> answer;
  http_.send(HttpRequest{method, origin() + path, headers, jsonBody, timeoutSeconds}, queue_,
             [&](HttpResponse response) { answer.set_value(std::move(response)); });
  return answer.get_future().get();
}

std::optional<Json> StandInClient::get(const std::string& path) { return jsonOf(request("GET", path)); }

std::optional<Json> StandInClient::post(const std::string& path, const Json& body) {
  return jsonOf(request("POST", path, body.is_null() ? std::string() : toJsonText(body)));
}

Json StandInClient::state() { return get("/__test/state").value_or(Json()); }

}  // namespace tovarin
