#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/UserDefaults.h"
#include "main/windows/MainWindowController.h"
#include "platform/gtk/SheetPresenter.h"
#include "tests/platform/gtk/BrowserRecordingDesktop.h"
#include "tests/support/GlibPump.h"
#include "tests/support/GtkTestEnvironment.h"
#include "tests/support/PageScript.h"
#include "tests/support/VisibleToplevels.h"
#include "tests/support/FakeAccessibilitySettings.h"
#include "tests/support/FakeServerSupervisor.h"
#include "tests/support/PageServer.h"
#include "tests/support/TempDir.h"

namespace tovarin {

// The real main window on the test's display: a WebKitGTK view in a GTK window, on a
// local page server and a foreign one (the same host on another port), the browser only
// recorded and the supervisor driven by the test. A fixture derives from it, adds its
// pages, then opens the window.
class DesktopMainWindow {
 public:
  DesktopMainWindow() : desktop_(env().loop()) {}
  ~DesktopMainWindow() { closeMainWindow(); }

  static GtkTestEnvironment& env() { return GtkTestEnvironment::instance(); }

  // What a window needs, without panels or native bridges.
  MainWindowController::Services windowServices() {
    return {{env().loop(), env().loop(), server_, desktop_, env().provider(), accessibility_}, defaults_};
  }
  // With the real panels, downloads going to `downloadsFolder`.
  MainWindowController::Services windowServicesWithPanels(const std::string& downloadsFolder) {
    auto services = windowServices();
    services.page.panelPresenter = std::make_shared<SheetPresenter>(env().loop(), SheetPresenter::Attachment::sheets);
    services.page.downloadFolders = WebPanels::Folders{downloadsFolder, dir_.path() + "/run"};
    return services;
  }
  std::shared_ptr<MainWindowController> makeMainWindow(MainWindowController::Services services, uint16_t port) {
    return MainWindowController::create(AppConfig(".", port, false), std::move(services));
  }
  // A window on the local page server, shown; it replaces the one before.
  void openMainWindow(MainWindowController::Services services) {
    controller_ = makeMainWindow(std::move(services), pages_.port());
    controller_->window()->show();
  }
  // Loads the main page and waits for its first load.
  bool loadMainPage() {
    controller_->load();
    return pumpUntil([&] { return controller_->loadedOnce(); });
  }
  // Closes the dialogs left open and the window, and lets what the window posted run.
  void closeMainWindow() {
    for (GtkWidget* dialog : visibleToplevels(GTK_TYPE_DIALOG)) gtk_widget_destroy(dialog);
    controller_.reset();
    drainReady();
  }

  // Evaluates in the page and waits for the answer.
  ScriptValue evaluate(const std::string& script) { return evaluateInPage(*controller_->webView(), script); }

  PageServer pages_;
  PageServer foreign_;
  TempDir dir_;
  UserDefaults defaults_{dir_.path() + "/defaults.json"};
  FakeAccessibilitySettings accessibility_;
  std::shared_ptr<FakeServerSupervisor> server_ = std::make_shared<FakeServerSupervisor>();
  BrowserRecordingDesktop desktop_;
  std::shared_ptr<MainWindowController> controller_;
};

}  // namespace tovarin
