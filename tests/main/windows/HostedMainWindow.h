#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/SerialQueue.h"
#include "main/bridges/NativeBridges.h"
#include "tests/main/windows/DesktopMainWindow.h"
#include "tests/support/FakeSystemNotifier.h"
#include "tests/support/FakeTextRecognizer.h"
#include "tests/support/FakeWallClockAlarm.h"

namespace tovarin {

// The real main window with its real panels and page bridges, for the attacks of hostile
// frames. A test fixture derives from it, adds its pages, then calls startMainWindow().
class HostedMainWindow : public DesktopMainWindow {
 public:
  ~HostedMainWindow() {
    // The window goes first: it holds the bridges, which use the services below.
    closeMainWindow();
    recognizer_->release();
  }

  // Shows the main window on the local server's index page and waits for its first load.
  void startMainWindow(const std::string& downloadsFolder) {
    scheduler_.start();
    auto services = windowServicesWithPanels(downloadsFolder);
    services.nativeBridges = nativeBridges_;
    openMainWindow(std::move(services));
    EXPECT_TRUE(loadMainPage());
  }

  std::shared_ptr<FakeTextRecognizer> recognizer_ = std::make_shared<FakeTextRecognizer>();
  SerialQueue queue_{"ocr-test"};
  OcrService ocr_{env().loop(), queue_, recognizer_};
  FakeSystemNotifier notifier_;
  FakeWallClockAlarm clock_{1.9e9};
  ReminderScheduler scheduler_{dir_.path() + "/reminders.json", notifier_, clock_, env().loop(), queue_};
  std::shared_ptr<NativeBridges> nativeBridges_ = std::make_shared<NativeBridges>(
      NativeBridges::Services{env().loop(), queue_, ocr_, notifier_, scheduler_, clock_,
                              [] { return *Calendar::gregorian("UTC"); }, [] { return int64_t{0}; }},
      pages_.port());
};

}  // namespace tovarin
