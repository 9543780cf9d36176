#pragma once

#include <vector>

#include "main/activity/SeenApplication.h"
#include "main/activity_core/ActivityEvent.h"

namespace tovarin {

// The applications captured in front during this run, each once, in the order first
// seen and named as capture last named them. Used from one thread at a time.
class SeenApplications final {
 public:
  // Takes note of a front application change; any other event is ignored.
  void remember(const ActivityEvent& event);
  [[nodiscard]] const std::vector<SeenApplication>& list() const { return seen_; }

 private:
  std::vector<SeenApplication> seen_;
};

}  // namespace tovarin
