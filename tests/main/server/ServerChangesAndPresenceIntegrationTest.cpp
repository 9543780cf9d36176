// The change watcher and the presence reporter against the stand-in local server
// (tools/server.mjs run by node as a real child), over real sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/BeastEventStream.h"
#include "base/BeastHttpClient.h"
#include "base/Json.h"
#include "base/SerialQueue.h"
#include "main/changes/ChangeWatcher.h"
#include "main/presence/PresenceReporter.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakePresenceProbe.h"
#include "tests/support/FakeWidgetTimelines.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/ManualLoop.h"
#include "tests/support/StandInServer.h"

namespace tovarin {
namespace {

// The version the program would have started the server with.
constexpr const char* kServerVersion = "VORN_APP_VERSION=0.2.0";

bool waitForStreamClients(StandInServer& server, int64_t count) {
  return eventually([&] { return jsonInteger(server.client().state(), "streamClients") == count; }, 20);
}

// The real client, counting answers delivered, so that a test can let every request
// finish before its queue goes away.
class SettlingHttpClient final : public HttpClient {
 public:
  void send(HttpRequest request, TaskRunner& completionQueue, std::function<void(HttpResponse)> completion) override {
    ++sent_;
    real_.send(std::move(request), completionQueue, [this, completion = std::move(completion)](HttpResponse response) {
      completion(std::move(response));
      ++settled_;
    });
  }
  bool allSettled() const { return sent_.load() == settled_.load(); }

 private:
  BeastHttpClient real_;
  std::atomic<int> sent_{0};
  std::atomic<int> settled_{0};
};

TEST(StandInServerTest, AChangeOnTheServerReachesTheWidgetAndTheMainLoopOnce) {
  StandInServer server({.environment = {kServerVersion}});
  ASSERT_TRUE(server.start()) << server.error();
  ManualLoop mainLoop;
  SerialQueue queue(ChangeWatcher::queueLabel);
  FakeWidgetTimelines widgets(queue);
  BeastEventStream stream;
  auto watcher = ChangeWatcher::create(server.port(), stream, widgets, queue, mainLoop);
  std::atomic<int> changes{0};
  watcher->setOnChange([&] {
    EXPECT_TRUE(mainLoop.isMainThread());
    ++changes;
  });
  watcher->start();
  ASSERT_TRUE(waitForStreamClients(server, 1));
  EXPECT_EQ(changes.load(), 0);  // the server's greeting is a comment

  ASSERT_TRUE(server.client().post("/__test/change", Json::object()));
  ASSERT_TRUE(mainLoop.waitFor([&] { return changes.load() == 1; }, 20));
  mainLoop.waitFor([] { return false; }, 0.3);
  EXPECT_EQ(changes.load(), 1);
  EXPECT_EQ(widgets.reloads().size(), 1u);

  watcher->stop();
  EXPECT_TRUE(waitForStreamClients(server, 0));
  queue.sync([] {});
}

TEST(StandInServerTest, ARefusedStreamIsLoggedAndRetriedAfterFiveMinutes) {
  StandInServer server({.environment = {kServerVersion, "TOVARIN_TEST_REFUSE_STREAM=1"}});
  ASSERT_TRUE(server.start()) << server.error();
  LogRecorder logs;
  ManualLoop loop;  // the watcher's queue too: virtual time for its timers
  FakeWidgetTimelines widgets(loop);
  BeastEventStream stream;
  auto watcher = ChangeWatcher::create(server.port(), stream, widgets, loop, loop);
  watcher->start();
  ASSERT_TRUE(loop.waitFor([&] { return loop.pendingTimers() == 1; }, 20));
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{"[orvik] stream refused: HTTP 503"}));
  const auto requestsBefore = jsonInteger(server.client().state(), "requests").value_or(-1);
  loop.advance(299.999);
  loop.waitFor([] { return false; }, 0.3);
  // Only this test's own state query reached the server in between.
  EXPECT_EQ(jsonInteger(server.client().state(), "requests"), requestsBefore + 1);
  loop.advance(0.001);
  ASSERT_TRUE(loop.waitFor([&] { return logs.lines().size() == 2; }, 20));
  watcher->stop();
}

TEST(StandInServerTest, AServerThatGoesAwayIsFollowedAgainWhenItComesBack) {
  StandInServer server({.environment = {kServerVersion}});
  ASSERT_TRUE(server.start()) << server.error();
  ManualLoop loop;
  FakeWidgetTimelines widgets(loop);
  BeastEventStream stream;
  auto watcher = ChangeWatcher::create(server.port(), stream, widgets, loop, loop);
  int changes = 0;
  watcher->setOnChange([&] { ++changes; });
  watcher->start();
  ASSERT_TRUE(waitForStreamClients(server, 1));

  server.stop();  // killed: the stream drops
  ASSERT_TRUE(loop.waitFor([&] { return loop.pendingTimers() == 1; }, 20));
  ASSERT_TRUE(server.start()) << server.error();  // on the same port
  EXPECT_TRUE(waitForStreamClients(server, 0));
  loop.advance(3.0);
  ASSERT_TRUE(waitForStreamClients(server, 1));
  ASSERT_TRUE(server.client().post("/__test/change", Json::object()));
  EXPECT_TRUE(loop.waitFor([&] { return changes == 1; }, 20));
  watcher->stop();
}

TEST(StandInServerTest, ThePresentUserIsReportedOnTheFirstTick) {
  StandInServer server({.environment = {kServerVersion}});
  ASSERT_TRUE(server.start()) << server.error();
  SettlingHttpClient http;
  FakePresenceProbe probe;
  SerialQueue queue(PresenceReporter::queueLabel);
  auto reporter = PresenceReporter::create(PresenceBeacon(server.port(), http), probe, queue);
  reporter->start();
  ManualLoop waiter;
  ASSERT_TRUE(waiter.waitFor([&] { return jsonInteger(server.client().state(), "presenceCount") == 1; }, 20));
  const Json state = server.client().state();
  EXPECT_EQ(state["lastPresence"]["body"], (Json{{"surface", "mac"}}));
  reporter->stop();
  ASSERT_TRUE(waiter.waitFor([&] { return http.allSettled(); }, 20));
  queue.sync([] {});
  EXPECT_EQ(jsonInteger(server.client().state(), "presenceCount"), 1);
}

}  // namespace
}  // namespace tovarin
