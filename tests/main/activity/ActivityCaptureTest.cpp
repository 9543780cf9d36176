#include "main/activity/ActivityCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/support/ActivityEventText.h"
#include "tests/support/FakeActivityDesktop.h"
#include "tests/support/ManualLoop.h"

namespace tovarin {
namespace {

constexpr double epoch = 1'700'000'000;

RunningApplication app(std::int32_t pid, std::optional<std::string> id, std::uint64_t window,
                       std::optional<std::string> name = std::nullopt) {
  return RunningApplication{pid, std::move(id), std::move(name), window};
}

class ActivityCaptureTest : public testing::Test {
 protected:
  ActivityCaptureTest() {
    desktop_->frontmost = app(10, "org.gnome.TextEditor", 100, "Text Editor");
    desktop_->setTitle(100, "notes.txt");
  }
  ~ActivityCaptureTest() override {
    desktop_->releaseAll();
    capture_.reset();
  }

  ActivityCapture::Policy readingPolicy(double idleThreshold = 300) {
    return {[this](const std::string& id) {
              titleQuestions_.push_back(id);
              return allowTitles_;
            },
            idleThreshold};
  }

  std::shared_ptr<ActivityCapture> make(double idleThreshold = 300) {
    capture_ = ActivityCapture::create(
        loop_, desktop_, readingPolicy(idleThreshold),
        [this](const ActivityEvent& event) { events_.push_back(activityEventText(event, origin_)); },
        [this] { return epoch + loop_.now(); });
    return capture_;
  }

  std::vector<std::string> take() { return std::exchange(events_, {}); }
  // Waits for the read queue's delivery to come back through the main loop.
  bool waitForEvents(size_t count) {
    return loop_.waitFor([&] { return events_.size() >= count; });
  }

  ManualLoop loop_;
  const double origin_ = epoch + loop_.now();
  std::shared_ptr<FakeActivityDesktop> desktop_ = std::make_shared<FakeActivityDesktop>();
  std::vector<std::string> events_;
  std::vector<std::string> titleQuestions_;
  bool allowTitles_ = true;
  std::shared_ptr<ActivityCapture> capture_;
};

TEST_F(ActivityCaptureTest, StartResumesEveryCaptureSuspensionThenReportsTheFrontAppAndItsTitle) {
  make()->start();
  EXPECT_TRUE(capture_->isRunning());
  ASSERT_TRUE(waitForEvents(7));
  EXPECT_EQ(take(), (std::vector<std::string>{"resume(idle)@0ms", "resume(locked)@0ms", "resume(asleep)@0ms",
                                              "resume(noAccess)@0ms", "frontmost(org.gnome.TextEditor/Text Editor)@0ms",
                                              "resume(noAccess)@0ms", "title(notes.txt,<none>,normal)@0ms"}));
}

TEST_F(ActivityCaptureTest, StartingTwiceInstallsNothingTwice) {
  make()->start();
  ASSERT_TRUE(waitForEvents(7));
  take();
  capture_->start();
  loop_.runUntilIdle();
  EXPECT_EQ(take(), std::vector<std::string>{});
  EXPECT_EQ(desktop_->observersSet, 1);
  EXPECT_EQ(loop_.pendingTimers(), 1u);
}

TEST_F(ActivityCaptureTest, StopSilencesAnnouncementsAndSamplerAndARestartReportsAfresh) {
  make()->start();
  ASSERT_TRUE(waitForEvents(7));
  capture_->stop();
  take();
  EXPECT_FALSE(capture_->isRunning());
  EXPECT_EQ(loop_.pendingTimers(), 0u);
  desktop_->announceSleep(true);
  desktop_->announceLock(true);
  desktop_->announceSessionActive(false);
  desktop_->bringToFront(app(20, "org.gnome.Terminal", 200, "Terminal"));
  desktop_->frontmost = app(10, "org.gnome.TextEditor", 100, "Text Editor");
  desktop_->setTitle(100, "other.txt");
  loop_.advance(30);
  EXPECT_EQ(take(), std::vector<std::string>{});
  EXPECT_EQ(desktop_->reads().size(), 1u);

  capture_->start();
  ASSERT_TRUE(waitForEvents(7));
  EXPECT_EQ(take(), (std::vector<std::string>{"resume(idle)@30000ms", "resume(locked)@30000ms",
                                              "resume(asleep)@30000ms", "resume(noAccess)@30000ms",
                                              "frontmost(org.gnome.TextEditor/Text Editor)@30000ms",
                                              "resume(noAccess)@30000ms", "title(other.txt,<none>,normal)@30000ms"}));
}

TEST_F(ActivityCaptureTest, DesktopNotificationsBecomeSuspensionsAndResumptions) {
  struct Case {
    std::string announcement;
    std::function<void(FakeActivityDesktop&)> announce;
    std::string event;
  };
  const Case cases[] = {
      {"will sleep", [](FakeActivityDesktop& d) { d.announceSleep(true); }, "suspend(asleep)@0ms"},
      {"did wake", [](FakeActivityDesktop& d) { d.announceSleep(false); }, "resume(asleep)@0ms"},
      {"session inactive", [](FakeActivityDesktop& d) { d.announceSessionActive(false); }, "suspend(locked)@0ms"},
      {"session active", [](FakeActivityDesktop& d) { d.announceSessionActive(true); }, "resume(locked)@0ms"},
      {"screen locked", [](FakeActivityDesktop& d) { d.announceLock(true); }, "suspend(locked)@0ms"},
      {"screen unlocked", [](FakeActivityDesktop& d) { d.announceLock(false); }, "resume(locked)@0ms"},
  };
  make()->start();
  ASSERT_TRUE(waitForEvents(7));
  take();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announcement);
    c.announce(*desktop_);
    EXPECT_EQ(take(), std::vector<std::string>{c.event});
  }
}

TEST_F(ActivityCaptureTest, ActivationReportsTheAppAndReEmitsATitleSeenBefore) {
  make()->start();
  ASSERT_TRUE(waitForEvents(7));
  take();
  const RunningApplication terminal = app(20, "org.gnome.Terminal", 200, "Terminal");
  desktop_->setTitle(200, "~");
  desktop_->bringToFront(terminal);
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(take(), (std::vector<std::string>{"frontmost(org.gnome.Terminal/Terminal)@0ms", "title(~,<none>,normal)@0ms"}));

  // The same app again, as when its notification repeats: its title is sent again.
  desktop_->announceFront();
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(take(), (std::vector<std::string>{"frontmost(org.gnome.Terminal/Terminal)@0ms", "title(~,<none>,normal)@0ms"}));

  loop_.advance(1);
  desktop_->bringToFront(app(10, "org.gnome.TextEditor", 100, "Text Editor"));
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(take(), (std::vector<std::string>{"frontmost(org.gnome.TextEditor/Text Editor)@1000ms",
                                              "title(notes.txt,<none>,normal)@1000ms"}));
}

TEST_F(ActivityCaptureTest, AnAppWithoutIdIsReportedAsNoAppAndNotRead) {
  make()->start();
  ASSERT_TRUE(waitForEvents(7));
  take();
  const size_t readsBefore = desktop_->reads().size();
  desktop_->bringToFront(app(30, std::nullopt, 300));
  desktop_->bringToFront(std::nullopt);
  loop_.advance(3);
  EXPECT_EQ(take(), (std::vector<std::string>{"frontmost(none)@0ms", "frontmost(none)@0ms"}));
  EXPECT_EQ(desktop_->reads().size(), readsBefore);
}

TEST_F(ActivityCaptureTest, AnAppWithoutNameIsNamedByItsId) {
  desktop_->frontmost = app(10, "org.example.Tool", 100);
  make()->start();
  ASSERT_TRUE(waitForEvents(7));
  EXPECT_EQ(take()[4], "frontmost(org.example.Tool/org.example.Tool)@0ms");
}

TEST_F(ActivityCaptureTest, TheSamplerReadsEveryThreeSecondsAndEmitsOnlyChanges) {
  make()->start();
  ASSERT_TRUE(waitForEvents(7));
  take();
  loop_.advance(2.999);
  EXPECT_EQ(desktop_->reads().size(), 1u);
  loop_.advance(0.001);
  ASSERT_TRUE(loop_.waitFor([&] { return desktop_->reads().size() == 2u; }));
  loop_.runUntilIdle();
  EXPECT_EQ(take(), std::vector<std::string>{}) << "the same title is not emitted again";

  desktop_->setTitle(100, "todo.txt");
  loop_.advance(3);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(take(), std::vector<std::string>{"title(todo.txt,<none>,normal)@6000ms"});

  desktop_->setTitle(100, std::nullopt);
  loop_.advance(3);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(take(), std::vector<std::string>{"title(<none>,<none>,normal)@9000ms"});
}

TEST_F(ActivityCaptureTest, IdleIsDatedAtTheLastInputAndComingBackReEmitsTheTitle) {
  make(300)->start();
  ASSERT_TRUE(waitForEvents(7));
  take();
  const size_t readsBefore = desktop_->reads().size();

  desktop_->idleSeconds = 299.9;
  loop_.advance(3);
  ASSERT_TRUE(loop_.waitFor([&] { return desktop_->reads().size() == readsBefore + 1; }));
  loop_.runUntilIdle();
  EXPECT_EQ(take(), std::vector<std::string>{}) << "below the threshold the user is active";

  desktop_->idleSeconds = 302;
  loop_.advance(3);
  EXPECT_EQ(take(), std::vector<std::string>{"suspend(idle)@-296000ms"});
  desktop_->idleSeconds = 305;
  loop_.advance(3);
  EXPECT_EQ(take(), std::vector<std::string>{}) << "idleness begins once";
  EXPECT_EQ(desktop_->reads().size(), readsBefore + 1) << "nothing is read while idle";

  desktop_->idleSeconds = 1;
  loop_.advance(3);
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(take(), (std::vector<std::string>{"resume(idle)@11000ms", "title(notes.txt,<none>,normal)@12000ms"}));
}

TEST_F(ActivityCaptureTest, AnIdleReadingThatIsNotANumberCountsAsActive) {
  desktop_->idleSeconds = std::nan("");
  make(60)->start();
  ASSERT_TRUE(waitForEvents(7));
  EXPECT_EQ(take().back(), "title(notes.txt,<none>,normal)@0ms");
  loop_.advance(3);
  loop_.runUntilIdle();
  EXPECT_EQ(take(), std::vector<std::string>{});
}

TEST_F(ActivityCaptureTest, WithoutAccessItSuspendsOnceReadsNothingAndResumesWhenAccessReturns) {
  desktop_->trusted = false;
  make()->start();
  loop_.advance(9);
  EXPECT_EQ(take(), (std::vector<std::string>{"resume(idle)@0ms", "resume(locked)@0ms", "resume(asleep)@0ms",
                                              "resume(noAccess)@0ms", "frontmost(org.gnome.TextEditor/Text Editor)@0ms",
                                              "suspend(noAccess)@0ms"}));
  EXPECT_TRUE(desktop_->reads().empty());

  desktop_->trusted = true;
  loop_.advance(3);
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(take(), (std::vector<std::string>{"resume(noAccess)@12000ms", "title(notes.txt,<none>,normal)@12000ms"}));
}

TEST_F(ActivityCaptureTest, APolicyThatRefusesTheTitleReadsNothingAndANewPolicyAppliesAtTheNextSample) {
  allowTitles_ = false;
  make()->start();
  loop_.advance(3);
  EXPECT_EQ(take().size(), 6u) << "no title event";
  EXPECT_TRUE(desktop_->reads().empty());
  EXPECT_EQ(titleQuestions_, (std::vector<std::string>{"org.gnome.TextEditor", "org.gnome.TextEditor"}));

  capture_->setPolicy({[](const std::string&) { return true; }, 300});
  loop_.advance(3);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(take(), std::vector<std::string>{"title(notes.txt,<none>,normal)@6000ms"});
}

TEST_F(ActivityCaptureTest, OneReadAtATime) {
  desktop_->holdReads();
  make()->start();
  ASSERT_TRUE(loop_.waitFor([&] { return desktop_->reads().size() == 1u; }));
  loop_.advance(9);
  desktop_->releaseAll();
  ASSERT_TRUE(waitForEvents(7));
  // Samples while a read was in flight queued no other: none runs after it either.
  loop_.waitFor([&] { return desktop_->reads().size() > 1u; }, 0.3);
  EXPECT_EQ(desktop_->reads().size(), 1u);
  EXPECT_EQ(desktop_->maxInFlight(), 1);
  loop_.advance(3);
  EXPECT_TRUE(loop_.waitFor([&] { return desktop_->reads().size() == 2u; }));
}

TEST_F(ActivityCaptureTest, AReadForAnAppNoLongerInFrontIsDropped) {
  desktop_->holdReads();
  make()->start();
  ASSERT_TRUE(loop_.waitFor([&] { return desktop_->reads().size() == 1u; }));
  // Another app came to the front without its notification having arrived yet.
  desktop_->frontmost = app(20, "org.gnome.Terminal", 200, "Terminal");
  desktop_->releaseOne();
  ASSERT_TRUE(loop_.waitFor([&] { return loop_.pendingTimers() == 1u && events_.size() >= 6; }));
  loop_.waitFor([] { return false; }, 0.2);
  EXPECT_EQ(take().size(), 6u) << "no title event";

  desktop_->releaseAll();
  desktop_->setTitle(200, "~");
  loop_.advance(3);
  ASSERT_TRUE(waitForEvents(1)) << "the reading flag was cleared by the dropped read";
  EXPECT_EQ(take(), std::vector<std::string>{"title(~,<none>,normal)@3000ms"});
}

TEST_F(ActivityCaptureTest, AReadFinishingAfterStopOrAfterTheCaptureIsGoneDeliversNothing) {
  desktop_->holdReads();
  make()->start();
  ASSERT_TRUE(loop_.waitFor([&] { return desktop_->reads().size() == 1u; }));
  capture_->stop();
  take();
  desktop_->releaseOne();
  loop_.waitFor([] { return false; }, 0.2);
  EXPECT_EQ(take(), std::vector<std::string>{});

  capture_->start();
  ASSERT_TRUE(loop_.waitFor([&] { return desktop_->reads().size() == 2u; }));
  take();
  std::weak_ptr<ActivityCapture> weak = capture_;
  desktop_->releaseOne();
  capture_.reset();  // joins the read queue: the read finishes first
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(desktop_->hasObserver()) << "the desktop held the capture weakly";
  desktop_->announceLock(true);
  loop_.runUntilIdle();
  loop_.advance(10);
  EXPECT_EQ(take(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tovarin
