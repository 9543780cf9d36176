#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/MainLoop.h"
#include "base/SerialQueue.h"
#include "main/activity/ActivityDesktop.h"
#include "main/activity/ActivityDesktopObserver.h"
#include "main/activity_core/ActivityEvent.h"

namespace tovarin {

// Watches what the user works in and hands it to the sink as activity events: the
// application in front, its window title, idle time, screen lock, session changes and
// sleep. It decides nothing about what is kept; its Policy says which titles may be
// read and when the user counts as away.
//
// Lives on the main loop: construction, start, stop, the policy, the desktop's
// announcements, the sampler and every call of the sink. Title reads run on readQueue_,
// one at a time.
class ActivityCapture final : public ActivityDesktopObserver, public std::enable_shared_from_this<ActivityCapture> {
 public:
  struct Policy {
    std::function<bool(const std::string& bundleId)> shouldReadTitle;
    double idleThreshold = 300;
  };
  using Sink = std::function<void(const ActivityEvent&)>;
  using WallClock = std::function<double()>;  // seconds since 1970

  static constexpr double sampleInterval = 3.0;
  static constexpr double sampleTolerance = 1.0;
  static constexpr const char* readQueueLabel = "com.orvik.thetovarin.activity.read";

  // Becomes the desktop's observer at once; what it announces counts only while running.
  [[nodiscard]] static std::shared_ptr<ActivityCapture> create(MainLoop& loop, std::shared_ptr<ActivityDesktop> desktop,
                                                               Policy policy, Sink sink, WallClock wallClock = nullptr);
  ~ActivityCapture() override;
  ActivityCapture(const ActivityCapture&) = delete;
  ActivityCapture& operator=(const ActivityCapture&) = delete;

  [[nodiscard]] const Policy& policy() const;
  void setPolicy(Policy policy);
  [[nodiscard]] bool isRunning() const;
  void start();
  void stop();

 private:
  // The last title sample delivered to the sink.
  struct TitleSample {
    std::string bundle;
    std::optional<std::string> title;
    bool operator==(const TitleSample&) const = default;
  };

  ActivityCapture(MainLoop& loop, std::shared_ptr<ActivityDesktop> desktop, Policy policy, Sink sink,
                  WallClock wallClock);

  void frontApplicationChanged(const std::optional<RunningApplication>& app) override;
  void sleepChanged(bool asleep) override;
  void screenLockChanged(bool locked) override;
  void sessionActiveChanged(bool active) override;

  void suspendWhile(bool suspends, SuspendReason reason);
  void scheduleSample();
  void sample();
  void emit(const ActivityEvent& event);
  void deliver(const std::string& bundle, std::optional<std::string> title);

  MainLoop& loop_;
  const std::shared_ptr<ActivityDesktop> desktop_;
  const Sink sink_;
  const WallClock wallClock_;
  Policy policy_;                          // main only
  TimerHandle sampler_;                    // main only
  bool running_ = false;                   // main only
  bool idle_ = false;                      // main only
  std::optional<bool> trusted_;            // main only
  std::optional<TitleSample> lastSample_;  // main only
  bool reading_ = false;                   // main only
  // Last: destroyed first, so a read still running finishes before the rest goes.
  SerialQueue readQueue_{readQueueLabel};
};

}  // namespace tovarin
