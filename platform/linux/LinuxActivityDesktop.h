#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/MainLoop.h"
#include "main/activity/ActivityDesktop.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/LogindWatcher.h"
#include "platform/linux/X11FrontmostWatcher.h"
#include "platform/linux/X11WindowTitleReader.h"
#include "platform/linux/XScreenSaverIdle.h"

namespace tovarin {

// The activity record's desktop on Linux: the front application from the window
// manager's active window, the focused window's title and idle time over X11; sleep,
// lock and session from logind; installed applications from one index of desktop
// entries. Watching begins when the first observer is set and ends with the object;
// what the watchers' threads see reaches the observer on the main loop.
//
// Access is granted under X11. Under Wayland (or without any X server) the X server
// cannot see other applications' windows: access is refused, so that capture suspends
// for it, and nothing is read from X.
class LinuxActivityDesktop final : public ActivityDesktop {
 public:
  struct Options {
    std::string displayName;                      // empty: $DISPLAY, unless the session is Wayland
    std::string systemBusAddress;                 // empty: the system bus
    std::vector<std::string> applicationFolders;  // empty: the XDG data folders
    std::optional<std::string> locale;            // for app names; none: the environment's
    std::optional<std::string> sessionType;       // "x11", "wayland"...; none: $XDG_SESSION_TYPE
  };

  // Main loop.
  explicit LinuxActivityDesktop(MainLoop& loop, Options options = {});
  ~LinuxActivityDesktop() override;
  LinuxActivityDesktop(const LinuxActivityDesktop&) = delete;
  LinuxActivityDesktop& operator=(const LinuxActivityDesktop&) = delete;

  void setObserver(std::weak_ptr<ActivityDesktopObserver> observer) override;
  std::optional<RunningApplication> frontmostApplication() override;
  double secondsSinceLastInput() override;
  bool accessibilityTrusted() override;
  // X11 has no access to grant and Wayland no way to grant it: nothing to ask.
  void requestAccessibility() override {}
  std::optional<std::string> focusedWindowTitle(const RunningApplication& app) override;
  std::optional<std::string> installedName(const std::string& id) override;

  // The installed applications, shared with the chooser so that a reload there names
  // what is installed here too.
  const std::shared_ptr<DesktopEntryIndex>& entries() const { return entries_; }

 private:
  using Observer = std::weak_ptr<ActivityDesktopObserver>;

  void startWatching();
  // Any thread: runs tell with the observer on the main loop, if both are still there.
  void announce(std::function<void(ActivityDesktopObserver&)> tell);

  MainLoop& loop_;
  const Options options_;
  const std::shared_ptr<DesktopEntryIndex> entries_;
  // Main only; announcements in flight hold it weakly, so none outlives this object.
  const std::shared_ptr<Observer> observer_ = std::make_shared<Observer>();
  bool watching_ = false;                         // main only
  XScreenSaverIdle idle_;                         // main only
  X11WindowTitleReader titles_;                   // read queue only
  std::unique_ptr<X11FrontmostWatcher> watcher_;  // null under Wayland and until watching
  std::unique_ptr<LogindWatcher> logind_;         // null until watching
};

}  // namespace tovarin
