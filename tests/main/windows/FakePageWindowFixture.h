#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/UserDefaults.h"
#include "main/page/PageHost.h"
#include "tests/support/FakeAccessibilitySettings.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/FakeServerSupervisor.h"
#include "tests/support/FakeWebViewProvider.h"
#include "tests/support/ManualLoop.h"
#include "tests/support/TempDir.h"

namespace tovarin {

// What either window is made on in tests: fakes and virtual time. The background runner
// that gathers start-up facts is the same ManualLoop, so its work runs when the test
// advances. A fixture derives from it, makes its window, then takes its view and window.
class FakePageWindowFixture : public testing::Test {
 protected:
  PageHost::Services pageServices() { return {loop_, loop_, server_, desktop_, webViews_, accessibility_}; }
  // The web view and window made last, which the test then drives.
  void takeViewAndWindow() {
    view_ = webViews_.last();
    window_ = desktop_.lastWindow();
  }

  // The HTML of the last load, or "" when the last load was a URL.
  std::string lastHtml() const {
    const auto* load = view_->lastLoad();
    return load && load->kind == FakeWebView::Load::Kind::html ? load->html : std::string();
  }

  ManualLoop loop_;  // first: built first, destroyed last
  TempDir dir_;
  FakeDesktop desktop_;  // one 1440 x 900 screen, visible 1440 x 875
  FakeWebViewProvider webViews_;
  FakeAccessibilitySettings accessibility_;
  UserDefaults defaults_{dir_.path() + "/defaults.json"};
  std::shared_ptr<FakeServerSupervisor> server_ = std::make_shared<FakeServerSupervisor>();
  std::shared_ptr<FakeWebView> view_;
  std::shared_ptr<FakeWindow> window_;
};

}  // namespace tovarin
