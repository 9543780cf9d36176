#include "main/activity/ActivityCapture.h"

#include <cassert>
#include <chrono>
#include <cmath>

namespace tovarin {
namespace {

double secondsSince1970() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<ActivityApp> activityApp(const std::optional<RunningApplication>& app) {
  if (!app || !app->bundleId) return std::nullopt;
  return ActivityApp{*app->bundleId, app->localizedName.value_or(*app->bundleId)};
}

}  // namespace

std::shared_ptr<ActivityCapture> ActivityCapture::create(MainLoop& loop, std::shared_ptr<ActivityDesktop> desktop,
                                                         Policy policy, Sink sink, WallClock wallClock) {
  std::shared_ptr<ActivityCapture> capture(
      new ActivityCapture(loop, std::move(desktop), std::move(policy), std::move(sink), std::move(wallClock)));
  capture->desktop_->setObserver(capture);
  return capture;
}

ActivityCapture::ActivityCapture(MainLoop& loop, std::shared_ptr<ActivityDesktop> desktop, Policy policy, Sink sink,
                                 WallClock wallClock)
    : loop_(loop),
      desktop_(std::move(desktop)),
      sink_(std::move(sink)),
      wallClock_(wallClock ? std::move(wallClock) : WallClock(secondsSince1970)),
      policy_(std::move(policy)) {
  assert(loop_.isMainThread());
}

// The desktop holds the capture weakly: a capture released while running leaves
// nothing behind.
ActivityCapture::~ActivityCapture() = default;

const ActivityCapture::Policy& ActivityCapture::policy() const {
  assert(loop_.isMainThread());
  return policy_;
}

void ActivityCapture::setPolicy(Policy policy) {
  assert(loop_.isMainThread());
  policy_ = std::move(policy);
}

bool ActivityCapture::isRunning() const {
  assert(loop_.isMainThread());
  return running_;
}

void ActivityCapture::emit(const ActivityEvent& event) {
  if (sink_) sink_(event);
}

void ActivityCapture::start() {
  assert(loop_.isMainThread());
  if (running_) return;
  const double now = wallClock_();
  // No suspension from an earlier run may stay in force.
  for (SuspendReason reason : {SuspendReason::idle, SuspendReason::locked, SuspendReason::asleep, SuspendReason::noAccess}) {
    emit(ActivityEvent::resume(reason, now));
  }
  idle_ = false;
  trusted_.reset();
  lastSample_.reset();
  running_ = true;
  scheduleSample();
  frontApplicationChanged(desktop_->frontmostApplication());
}

void ActivityCapture::stop() {
  assert(loop_.isMainThread());
  sampler_.cancel();
  running_ = false;
  lastSample_.reset();
}

void ActivityCapture::sleepChanged(bool asleep) { suspendWhile(asleep, SuspendReason::asleep); }
void ActivityCapture::screenLockChanged(bool locked) { suspendWhile(locked, SuspendReason::locked); }
// Another session in front of the seat hides this one as a lock would.
void ActivityCapture::sessionActiveChanged(bool active) { suspendWhile(!active, SuspendReason::locked); }

void ActivityCapture::suspendWhile(bool suspends, SuspendReason reason) {
  assert(loop_.isMainThread());
  if (!running_) return;
  const double at = wallClock_();
  emit(suspends ? ActivityEvent::suspend(reason, at) : ActivityEvent::resume(reason, at));
}

void ActivityCapture::scheduleSample() {
  // Re-armed at each firing, which keeps the 3 s cadence without a repeating timer.
  sampler_ = loop_.postAfter(sampleInterval, [weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->scheduleSample();
      self->sample();
    }
  });
}

void ActivityCapture::frontApplicationChanged(const std::optional<RunningApplication>& app) {
  assert(loop_.isMainThread());
  if (!running_) return;
  // So that coming back to the same window emits its title again.
  lastSample_.reset();
  emit(ActivityEvent::frontmost(activityApp(app), wallClock_()));
  sample();
}

void ActivityCapture::sample() {
  if (!running_) return;
  const double now = wallClock_();
  const bool trusted = desktop_->accessibilityTrusted();
  if (trusted_ != trusted) {
    trusted_ = trusted;
    emit(trusted ? ActivityEvent::resume(SuspendReason::noAccess, now)
                 : ActivityEvent::suspend(SuspendReason::noAccess, now));
  }

  // A reading that is not a number says nothing about absence: it counts as active.
  const double idleSeconds = desktop_->secondsSinceLastInput();
  const double lastInput = now - idleSeconds;
  if (policy_.idleThreshold <= idleSeconds) {
    if (!idle_) {
      idle_ = true;
      emit(ActivityEvent::suspend(SuspendReason::idle, lastInput));
    }
    return;
  }
  if (idle_) {
    idle_ = false;
    lastSample_.reset();
    emit(ActivityEvent::resume(SuspendReason::idle, std::isfinite(lastInput) ? lastInput : now));
  }

  if (!trusted || reading_) return;
  const std::optional<RunningApplication> app = desktop_->frontmostApplication();
  if (!app || !app->bundleId) return;
  const std::string bundle = *app->bundleId;
  if (!policy_.shouldReadTitle || !policy_.shouldReadTitle(bundle)) return;
  reading_ = true;
  readQueue_.async([weak = weak_from_this(), desktop = desktop_, app = *app, bundle, &loop = loop_] {
    std::optional<std::string> title = desktop->focusedWindowTitle(app);
    loop.post([weak, bundle, title = std::move(title)]() mutable {
      if (auto self = weak.lock()) self->deliver(bundle, std::move(title));
    });
  });
}

void ActivityCapture::deliver(const std::string& bundle, std::optional<std::string> title) {
  assert(loop_.isMainThread());
  reading_ = false;
  if (!running_) return;
  const std::optional<RunningApplication> front = desktop_->frontmostApplication();
  if (!front || front->bundleId != bundle) return;
  TitleSample next{bundle, std::move(title)};
  if (lastSample_ == next) return;
  lastSample_ = next;
  // No page host is read on this desktop: the stored row keeps its place empty.
  emit(ActivityEvent::title(next.title, std::nullopt, false, wallClock_()));
}

}  // namespace tovarin
