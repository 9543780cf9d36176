#pragma once

#include <memory>
#include <optional>
#include <string>

#include "main/activity/ActivityDesktopObserver.h"
#include "main/activity/RunningApplication.h"

namespace tovarin {

// What the activity record needs from the desktop it runs on: announcements of the
// front application, sleep, lock and session to one observer, and the queries the
// capture and the settings window make.
class ActivityDesktop {
 public:
  virtual ~ActivityDesktop() = default;

  // Main loop. Announcements go to this observer from now on, while it lives; a desktop
  // may begin watching only at the first call.
  virtual void setObserver(std::weak_ptr<ActivityDesktopObserver> observer) = 0;

  // Main loop; must not block. The application that owns the focused window.
  [[nodiscard]] virtual std::optional<RunningApplication> frontmostApplication() = 0;
  // Main loop; must not block. Seconds since the last input event of the session; NaN
  // when the desktop cannot tell.
  [[nodiscard]] virtual double secondsSinceLastInput() = 0;
  // Any thread. Whether this process may see other applications' windows.
  [[nodiscard]] virtual bool accessibilityTrusted() = 0;
  // Main loop. Asks the desktop to grant that access, where it has a way to ask.
  virtual void requestAccessibility() = 0;
  // The capture's read queue; may block briefly. The title of app's focused window;
  // nothing when it cannot be read.
  [[nodiscard]] virtual std::optional<std::string> focusedWindowTitle(const RunningApplication& app) = 0;
  // Main loop. The name of the application installed under this id; none when nothing is.
  [[nodiscard]] virtual std::optional<std::string> installedName(const std::string& id) = 0;
};

}  // namespace tovarin
