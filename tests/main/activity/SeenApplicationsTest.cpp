#include "main/activity/SeenApplications.h"

#include <gtest/gtest.h>

namespace tovarin {
namespace {

TEST(SeenApplicationsTest, EachFrontApplicationOnceInTheOrderFirstSeenWithItsLatestName) {
  SeenApplications seen;
  const ActivityEvent events[] = {
      ActivityEvent::frontmost(ActivityApp{"org.example.Viewer", "Viewer"}, 1),
      ActivityEvent::title(std::string("Café menu"), std::nullopt, false, 2),
      ActivityEvent::frontmost(std::nullopt, 3),
      ActivityEvent::suspend(SuspendReason::locked, 4),
      ActivityEvent::frontmost(ActivityApp{"org.example.Editor", "Editor"}, 5),
      ActivityEvent::frontmost(ActivityApp{"org.example.Viewer", "看图"}, 6),
  };
  for (const ActivityEvent& event : events) seen.remember(event);
  EXPECT_EQ(seen.list(),
            (std::vector<SeenApplication>{{"org.example.Viewer", "看图"}, {"org.example.Editor", "Editor"}}));
}

}  // namespace
}  // namespace tovarin
