#include "platform/glib/LoopQuit.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <future>
#include <thread>

namespace tovarin {
namespace {

class LoopQuitTest : public ::testing::Test {
 protected:
  ~LoopQuitTest() override {
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
};

// The case a plain g_main_loop_quit() loses: the quit comes before the loop runs.
TEST_F(LoopQuitTest, AQuitAskedBeforeTheLoopRunsEndsItOnceItRuns) {
  quitLoopFromAnotherThread(loop_);
  std::thread runner([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
  runner.join();
  EXPECT_FALSE(g_main_loop_is_running(loop_));
  EXPECT_FALSE(g_main_context_pending(context_)) << "the quit's source must be gone once it has run";
}

TEST_F(LoopQuitTest, AQuitFromAnotherThreadEndsARunningLoop) {
  std::promise<void> running;
  std::thread runner([this, &running] {
    g_main_context_push_thread_default(context_);
    GSource* started = g_idle_source_new();
    g_source_set_callback(
        started,
        [](gpointer promise) {
          static_cast<std::promise<void>*>(promise)->set_value();
          return G_SOURCE_REMOVE;
        },
        &running, nullptr);
    g_source_attach(started, context_);
    g_source_unref(started);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
  running.get_future().wait();
  quitLoopFromAnotherThread(loop_);
  runner.join();
  EXPECT_FALSE(g_main_loop_is_running(loop_));
}

}  // namespace
}  // namespace tovarin
