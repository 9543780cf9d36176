#pragma once

#include "main/page/AccessibilitySettings.h"
#include "main/page/PageHostClient.h"
#include "main/page/Window.h"

namespace tovarin {

// What owns a PageWindow: it hears its page's events from the page host, and the
// window's and the desktop's after the PageWindow has done what both windows do with
// them. All of them on the main loop.
class PageWindowOwner : public PageHostClient, public WindowClient, public AccessibilitySettingsObserver {};

}  // namespace tovarin
