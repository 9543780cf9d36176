#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/SerialQueue.h"
#include "base/UserDefaults.h"
#include "main/bridges/CaptureBridges.h"
#include "main/windows/MainWindowController.h"
#include "platform/gtk/SheetPresenter.h"
#include "tests/platform/gtk/BrowserRecordingDesktop.h"
#include "tests/support/FakeAccessibilitySettings.h"
#include "tests/support/FakeServerSupervisor.h"
#include "tests/support/FakeSystemNotifier.h"
#include "tests/support/FakeTextRecognizer.h"
#include "tests/support/FakeWallClockAlarm.h"
#include "tests/support/GlibPump.h"
#include "tests/support/GtkTestEnvironment.h"
#include "tests/support/PageServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/VisibleToplevels.h"

namespace tovarin {

// The real main window with its real panels and page bridges, on a local page server
// and a foreign one (the same host on another port), for the attacks of hostile frames.
// A test fixture derives from it, adds its pages, then calls startMainWindow().
class HostedMainWindow {
 public:
  HostedMainWindow() : desktop_(env().loop()) {}
  ~HostedMainWindow() {
    for (GtkWidget* dialog : visibleToplevels(GTK_TYPE_DIALOG)) gtk_widget_destroy(dialog);
    controller_.reset();
    drainReady();
    recognizer_->release();
  }

  static GtkTestEnvironment& env() { return GtkTestEnvironment::instance(); }

  // Shows the main window on the local server's index page and waits for its first load.
  void startMainWindow(const std::string& downloadsFolder) {
    scheduler_.start();
    MainWindowController::Services services{
        {env().loop(), env().loop(), server_, desktop_, env().provider(), accessibility_}, defaults_};
    services.page.panelPresenter = std::make_shared<SheetPresenter>(env().loop(), SheetPresenter::Attachment::sheets);
    services.page.downloadFolders = WebPanels::Folders{downloadsFolder, dir_.path() + "/run"};
    services.capture = capture_;
    controller_ = MainWindowController::create(AppConfig(".", pages_.port(), false), services);
    controller_->window()->show();
    controller_->load();
    EXPECT_TRUE(pumpUntil([&] { return controller_->loadedOnce(); }));
  }

  PageServer pages_;
  PageServer foreign_;
  TempDir dir_;
  UserDefaults defaults_{dir_.path() + "/defaults.json"};
  FakeAccessibilitySettings accessibility_;
  std::shared_ptr<FakeServerSupervisor> server_ = std::make_shared<FakeServerSupervisor>();
  BrowserRecordingDesktop desktop_;
  std::shared_ptr<FakeTextRecognizer> recognizer_ = std::make_shared<FakeTextRecognizer>();
  SerialQueue queue_{"ocr-test"};
  OcrService ocr_{env().loop(), queue_, recognizer_};
  FakeSystemNotifier notifier_;
  FakeWallClockAlarm clock_{1.9e9};
  ReminderScheduler scheduler_{dir_.path() + "/reminders.json", notifier_, clock_, env().loop(), queue_};
  std::shared_ptr<CaptureBridges> capture_ = std::make_shared<CaptureBridges>(
      CaptureBridges::Services{env().loop(), queue_, ocr_, notifier_, scheduler_, clock_,
                               [] { return *Calendar::gregorian("UTC"); }, [] { return int64_t{0}; }},
      pages_.port());
  std::shared_ptr<MainWindowController> controller_;
};

}  // namespace tovarin
