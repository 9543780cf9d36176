#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "main/windows/StickyWindowController.h"
#include "tests/main/windows/FakePageWindowFixture.h"
#include "tests/support/FakeStickyChromeSurface.h"

namespace tovarin {

// Records what the sticky window hands to the settings exchange.
class RecordingSettingsExchange final : public StickySettingsExchange {
 public:
  using Change = std::tuple<std::string, std::string, std::string>;  // key, value, fallback
  void settingChanged(const std::string& key, const std::string& value, const std::string& fallback) override {
    changes.emplace_back(key, value, fallback);
  }
  void syncFromServer() override { ++syncs; }

  std::vector<Change> changes;
  int syncs = 0;
};

// A sticky window on fakes and virtual time.
class StickyWindowFixture : public FakePageWindowFixture {
 protected:
  static constexpr const char* widgetPage = "http://127.0.0.1:4173/widget.html";

  void create(AppConfig config = AppConfig(".", 4173, true)) {
    controller_ = StickyWindowController::create(std::move(config), {pageServices(), defaults_, surfaces_});
    controller_->setSettingsExchange(exchange_);
    controller_->onLevelChanged = [this] { ++levelChanges_; };
    controller_->onNavigate = [this](const std::map<std::string, std::string>& body) { navigations_.push_back(body); };
    controller_->onShowMain = [this] { ++showMains_; };
    takeViewAndWindow();
    surface_ = surfaces_.last();
  }

  // The widget page finished loading: the real page counts as loaded from now on.
  void finishWidgetPage() { view_->finishNavigation(widgetPage); }

  size_t widgetLoads() const {
    size_t count = 0;
    for (const auto& load : view_->loads()) {
      count += load.kind == FakeWebView::Load::Kind::url && load.url == widgetPage ? 1 : 0;
    }
    return count;
  }

  FakeStickyChromeSurfaceProvider surfaces_;
  std::shared_ptr<RecordingSettingsExchange> exchange_ = std::make_shared<RecordingSettingsExchange>();
  std::shared_ptr<StickyWindowController> controller_;
  std::shared_ptr<FakeStickyChromeSurface> surface_;
  int levelChanges_ = 0;
  int showMains_ = 0;
  std::vector<std::map<std::string, std::string>> navigations_;
};

}  // namespace tovarin
