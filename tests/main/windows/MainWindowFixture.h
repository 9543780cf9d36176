#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "main/windows/MainWindowController.h"
#include "tests/main/windows/FakePageWindowFixture.h"
#include "tests/support/LogRecorder.h"

namespace tovarin {

// A main window on fakes and virtual time.
class MainWindowFixture : public FakePageWindowFixture {
 protected:
  static constexpr const char* mainPage = "http://127.0.0.1:4173/index.html";

  void create(AppConfig config = AppConfig(".", 4173, true)) {
    controller_ = MainWindowController::create(std::move(config), {pageServices(), defaults_});
    takeViewAndWindow();
  }

  // The main page finished loading: the page counts as loaded from now on.
  void finishMainPage() { view_->finishNavigation(mainPage); }

  size_t urlLoads() const {
    size_t count = 0;
    for (const auto& load : view_->loads()) count += load.kind == FakeWebView::Load::Kind::url ? 1 : 0;
    return count;
  }
  bool lastLoadIsMainPage() const {
    const auto* load = view_->lastLoad();
    return load && load->kind == FakeWebView::Load::Kind::url && load->url == mainPage;
  }
  bool lastLoadIsOfflinePage() const { return lastHtml().find("data-offline-headline") != std::string::npos; }

  std::vector<std::string> logLines() const { return logs_.lines(); }
  size_t logCount(const std::string& line) const { return logs_.count("[orvik] " + line); }

  // Facts that the diagnosis reads as a server still starting.
  static ServerStartupFacts slowFacts() {
    ServerStartupFacts facts;
    facts.port = 4173;
    facts.autoStartEnabled = true;
    facts.nodeFound = true;
    facts.childAlive = true;
    return facts;
  }
  // Facts of a server that may not be started at all.
  static ServerStartupFacts disabledFacts() {
    ServerStartupFacts facts;
    facts.port = 4173;
    return facts;
  }

  std::shared_ptr<MainWindowController> controller_;

 private:
  LogRecorder logs_;  // last: stops recording before the window goes
};

}  // namespace tovarin
