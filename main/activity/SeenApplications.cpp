#include "main/activity/SeenApplications.h"

#include <algorithm>
#include <variant>

namespace tovarin {

void SeenApplications::remember(const ActivityEvent& event) {
  const auto* front = std::get_if<ActivityEvent::Frontmost>(&event.payload());
  if (!front || !front->app) return;
  auto found = std::find_if(seen_.begin(), seen_.end(), [&](const auto& app) { return app.id == front->app->bundleId; });
  if (found == seen_.end()) {
    seen_.push_back({front->app->bundleId, front->app->name});
  } else {
    found->name = front->app->name;
  }
}

}  // namespace tovarin
