#pragma once

#include <optional>

#include "main/activity/RunningApplication.h"

namespace tovarin {

// What the desktop announces to the activity capture. Every call comes on the main loop.
class ActivityDesktopObserver {
 public:
  virtual ~ActivityDesktopObserver() = default;

  // Another application came to the front; none when nothing names one.
  virtual void frontApplicationChanged(const std::optional<RunningApplication>& app) = 0;
  // The machine is about to sleep (true) or has woken (false).
  virtual void sleepChanged(bool asleep) = 0;
  // The session's screen was locked (true) or unlocked (false).
  virtual void screenLockChanged(bool locked) = 0;
  // The session became the active one on its seat (true) or gave way to another (false).
  virtual void sessionActiveChanged(bool active) = 0;
};

}  // namespace tovarin
