#include "main/windows/StickyWindowController.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "base/IdentifierRule.h"
#include "base/Log.h"
#include "base/Text.h"
#include "main/page/PageObject.h"
#include "main/page/WebViewFactory.h"
#include "main/windows/FrameGuard.h"
#include "main/windows/MainWindowChrome.h"
#include "main/windows/StickyGeometry.h"

namespace tovarin {
namespace {

constexpr std::string_view floatingWindowKey = "floatingWindow";
constexpr std::string_view levelSettingKey = "stickyLevel";
constexpr std::string_view spaceScopeSettingKey = "stickySpaceScope";

constexpr PageHostPolicy hostPolicy{
    .transparent = true,
    .rootClass = StickyWindowController::rootClass,
    .pageObject = "__widget",
    .page = "widget.html",
    .missingBridgeLine = "no bridge in the sticky window yet",
    .quietAboutNewWindowsWithoutAddress = true,
    // A link to the main page brings up the main window rather than a browser copy.
    .bareMainPageShowsMainWindow = true,
};

std::string boolText(bool value) { return value ? "true" : "false"; }

// A card id is 1 to 160 ASCII letters, digits, underscores and hyphens.
bool isCardId(const std::string& id) { return IdentifierRule{.maxLength = 160, .punctuation = "_-"}.admits(id); }

}  // namespace

const PageHostPolicy& StickyWindowController::pagePolicy() { return hostPolicy; }

const std::vector<std::string>& StickyWindowController::navigationSurfaces() {
  static const std::vector<std::string> surfaces = {"account", "settings", "calendar", "tasks",
                                                    "chat",    "memory",   "daily"};
  return surfaces;
}

std::shared_ptr<StickyWindowController> StickyWindowController::create(AppConfig config, Services services) {
  auto controller = std::make_shared<StickyWindowController>(CreateKey{}, std::move(config), std::move(services));
  controller->build();
  return controller;
}

StickyWindowController::StickyWindowController(CreateKey, AppConfig config, Services services)
    : config_(std::move(config)),
      hosted_(std::make_shared<PageWindow>(
          PageWindow::Services{std::move(services.page), services.defaults, std::move(services.voice)}, config_.port,
          std::string(frameKey))),
      chromeSurfaces_(services.chromeSurfaces) {}

void StickyWindowController::build() {
  assert(loop().isMainThread());
  hosted_->makeWindow(WindowStyle::borderless, StickyGeometry::defaultSize);
  window()->setMinimumSize(StickyGeometry::minSize);
  window()->setMaximumSize(StickyGeometry::maxSize);
  applyWindowPolicy();
  applyTransparencyPolicy();

  hosted_->hostPage(hostPolicy, "sticky", weak_from_this(),
                    {{"hover", [this](const ScriptMessage& message) { handleHoverMessage(message); }},
                     {"windowState", [this](const ScriptMessage& message) { handleWindowStateMessage(message); }},
                     {"navigation", [this](const ScriptMessage& message) { handleNavigationMessage(message); }}});
  hosted_->showWebView();

  surface_ = chromeSurfaces_.attach(*window(), *webView());
  chrome_ = StickyChrome::create(loop(), window(), surface_, [&desktop = hosted_->desktop()] { return desktop.screens(); });
  chrome_->onPointerMoved = [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->reapplyHover();
  };
  chrome_->onPointerPressed = [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->reapplyHover();
  };
  chrome_->onPointerChanged = [weak = weak_from_this()](bool inside, StickyZone zone) {
    if (auto self = weak.lock()) self->pointerChanged(inside, zone);
  };

  placeWindow();
  clampSize();
  lastFrame_ = window()->frame();
  hosted_->listen();
  // Nothing is loaded yet: a page would start the view's web process, and at launch the
  // main page's first paint needs the machine more than a window nobody sees.
}

// The stored frame when it can still be reached; else the first placement, inset from
// the top-right corner of the primary screen.
void StickyWindowController::placeWindow() {
  if (hosted_->restoreFrame()) return;
  const auto screens = hosted_->desktop().screens();
  if (screens.empty()) return;
  const Rect visible = screens.front().visibleFrame;
  const Rect frame = window()->frame();
  window()->setFrame({visible.maxX() - frame.width - defaultInset, visible.maxY() - frame.height - defaultInset,
                     frame.width, frame.height});
}

void StickyWindowController::clampSize() {
  const Rect frame = window()->frame();
  const Size size = StickyGeometry::clamp({frame.width, frame.height}, StickyGeometry::screen(frame, hosted_->desktop().screens()));
  if (std::abs(size.width - frame.width) <= 0.5 && std::abs(size.height - frame.height) <= 0.5) return;
  // The top-left corner stays where it is.
  window()->setFrame({frame.x, frame.maxY() - size.height, size.width, size.height});
}

// Showing and hiding ---------------------------------------------------------------------

void StickyWindowController::show() {
  assert(loop().isMainThread());
  const bool wasVisible = window()->isVisible();
  setSetting(std::string(floatingWindowKey), "true", boolText(wasVisible));
  present();
  if (level() != StickyLevel::desktop) window()->show();
}

void StickyWindowController::hide() {
  assert(loop().isMainThread());
  const bool wasVisible = window()->isVisible();
  setSetting(std::string(floatingWindowKey), "false", boolText(wasVisible));
  dismiss();
}

bool StickyWindowController::isVisible() const { return window()->isVisible(); }

void StickyWindowController::present() {
  assert(loop().isMainThread());
  if (!anyPageRequested_) {
    anyPageRequested_ = true;
    webView()->loadHtml(WebViewFactory::startingHTML(), "");
  }
  if (!pageHost()->showsPage() && !widgetPageRequested_) recoverQuietly();
  if (window()->isVisible()) return;
  FrameGuard::nudgeOnScreen(*window(), hosted_->desktop().screens());
  window()->orderFrontQuietly();
  announceVisibility(false);
}

void StickyWindowController::dismiss() {
  assert(loop().isMainThread());
  const bool wasVisible = window()->isVisible();
  if (const auto& voice = voiceBridge()) voice->release("sticky-dismissed");
  chrome_->resetPointerState();
  window()->hide();
  announceVisibility(wasVisible);
}

void StickyWindowController::announceVisibility(bool wasVisible) {
  if (window()->isVisible() != wasVisible && onVisibilityChanged) onVisibilityChanged();
}

// Level, scope and opacity ---------------------------------------------------------------

StickyLevel StickyWindowController::level() const {
  return stickyLevelFromRaw(defaults().integer(std::string(levelKey))).value_or(StickyLevel::floating);
}

void StickyWindowController::updateLevel(StickyLevel level) {
  assert(loop().isMainThread());
  defaults().setInteger(std::string(levelKey), rawValue(level));
  applyWindowPolicy();
  if (onLevelChanged) onLevelChanged();
}

void StickyWindowController::setLevel(StickyLevel level) {
  assert(loop().isMainThread());
  const StickyLevel previous = this->level();
  updateLevel(level);
  setSetting(std::string(levelSettingKey), std::string(settingName(level)), std::string(settingName(previous)));
}

StickySpaceScope StickyWindowController::spaceScope() const {
  return stickySpaceScopeFromRaw(defaults().integer(std::string(spaceScopeKey))).value_or(StickySpaceScope::current);
}

void StickyWindowController::updateSpaceScope(StickySpaceScope scope) {
  assert(loop().isMainThread());
  defaults().setInteger(std::string(spaceScopeKey), rawValue(scope));
  applyWindowPolicy();
  if (onLevelChanged) onLevelChanged();
}

void StickyWindowController::setSpaceScope(StickySpaceScope scope) {
  assert(loop().isMainThread());
  const StickySpaceScope previous = spaceScope();
  updateSpaceScope(scope);
  setSetting(std::string(spaceScopeSettingKey), std::string(settingName(scope)), std::string(settingName(previous)));
}

double StickyWindowController::opacity() const { return defaults().number(std::string(opacityKey)); }

void StickyWindowController::setOpacity(double opacity) {
  assert(loop().isMainThread());
  defaults().setNumber(std::string(opacityKey), opacity);
  applyTransparencyPolicy();
  if (onLevelChanged) onLevelChanged();
}

double StickyWindowController::effectiveOpacity() const {
  if (hosted_->accessibility().reduceTransparency()) return 1.0;
  const double stored = opacity();
  // Below the minimum (or absent) reads as opaque; the window cannot be more than opaque.
  if (!(stored >= minimumOpacity) || stored > 1.0) return 1.0;
  return stored;
}

void StickyWindowController::applyWindowPolicy() {
  window()->setStacking(windowStacking(level()));
  window()->setOnAllWorkspaces(isOnAllWorkspaces(spaceScope()));
}

// There is no translucent material behind the page on this desktop: the window's own
// ground is always drawn, and the window as a whole takes the opacity.
void StickyWindowController::applyTransparencyPolicy() {
  window()->setBackgroundColor(MainWindowChrome::nativeGround(hosted_->accessibility().prefersDarkAppearance()));
  window()->setOpacity(effectiveOpacity());
}

void StickyWindowController::setSetting(const std::string& key, const std::string& value, const std::string& fallback) {
  if (auto exchange = settingsExchange_.lock()) exchange->settingChanged(key, value, fallback);
}

void StickyWindowController::syncFromServer() {
  assert(loop().isMainThread());
  if (auto exchange = settingsExchange_.lock()) exchange->syncFromServer();
}

// Pages -------------------------------------------------------------------------------------

void StickyWindowController::load() {
  assert(loop().isMainThread());
  // The window may have been shown first and have its page, or be loading it: a second
  // load would replace the page under whatever it was just asked to do.
  if (pageHost()->showsPage() || widgetPageRequested_) return;
  loadWidgetPage();
}

void StickyWindowController::loadWidgetPage() {
  assert(loop().isMainThread());
  anyPageRequested_ = true;
  widgetPageRequested_ = true;
  webView()->loadUrl(config_.widgetURL(), widgetPageTimeout);
}

void StickyWindowController::showOffline(const StartupNotice& notice) {
  loop().post([weak = weak_from_this(), page = WebViewFactory::offlineHTML(notice, true)] {
    auto self = weak.lock();
    if (!self) return;
    self->anyPageRequested_ = true;
    self->widgetPageRequested_ = false;
    self->webView()->loadHtml(page, "");
  });
}

// Recovery ------------------------------------------------------------------------------------

// A recovery the window looked for itself: a server that stays out leaves the window as
// it is, without an offline page.
void StickyWindowController::recoverQuietly() { pageHost()->recover({.trigger = {}, .showFailure = false}); }

void StickyWindowController::pageShouldLoad() { loadWidgetPage(); }

void StickyWindowController::pageShouldShowOffline(const StartupNotice& notice) { showOffline(notice); }

// Page messages ----------------------------------------------------------------------------

void StickyWindowController::handleNavigationMessage(const ScriptMessage& message) {
  if (!hosted_->localServer().isMainFrameOf(message.source)) return;
  if (!message.body.is_object()) return;
  std::map<std::string, std::string> body;
  for (const auto& [key, value] : message.body.items()) {
    if (!value.is_string()) return;
    body[key] = value.get<std::string>();
  }
  auto target = body.find("surface");
  if (target == body.end()) target = body.find("panel");
  if (target == body.end()) return;
  const auto& surfaces = navigationSurfaces();
  if (std::find(surfaces.begin(), surfaces.end(), target->second) == surfaces.end()) return;
  for (const auto& [key, value] : body) {
    if (text::graphemeCount(value) > maximumNavigationValueLength) return;
  }
  if (const auto card = body.find("cardId"); card != body.end()) {
    if (target->second != "chat" || !isCardId(card->second)) return;
  }
  if (onNavigate) onNavigate(body);
}

void StickyWindowController::handleHoverMessage(const ScriptMessage& message) {
  hoverInteractive_ = jsonBool(message.body).value_or(false);
  chrome_->setOverInteractive(hoverInteractive_);
  chrome_->setGrabbable(!hoverInteractive_);
}

void StickyWindowController::handleWindowStateMessage(const ScriptMessage& message) {
  if (!hosted_->localServer().isMainFrameOf(message.source)) return;
  if (!message.body.is_object()) return;
  pageReported_ = true;
  syncFromServer();
}

// Pointer ---------------------------------------------------------------------------------------

void StickyWindowController::reapplyHover() { chrome_->setOverInteractive(hoverInteractive_); }

void StickyWindowController::pointerChanged(bool inside, StickyZone zone) {
  assert(loop().isMainThread());
  if (inside != ringEmphasized_) {
    ringEmphasized_ = inside;
    surface_->setRingEmphasized(inside);
  }
  if (!pageHost()->showsPage()) return;
  // The zone names are our own constants; nothing from outside enters the script.
  const std::string script = "(function (page) { if (page) page.__stickyPointer({ inside: " + boolText(inside) +
                             ", zone: '" + std::string(name(zone)) + "' }); })(" +
                             PageObject::holderOf({}, "__stickyPointer") + ")";
  webView()->evaluate(script, nullptr);
}

// Page loads -----------------------------------------------------------------------------------

void StickyWindowController::pageLoadSettled() {
  assert(loop().isMainThread());
  widgetPageRequested_ = false;
}

// An outage the window did not look for shows no failure: the page stays as it is until
// the server is back.
void StickyWindowController::pageLostServer(const PageLoadFailure&) {
  assert(loop().isMainThread());
  recoverQuietly();
}

void StickyWindowController::pageAskedToRetry() {
  assert(loop().isMainThread());
  // The sticky window's notices always say a retry was made.
  pageHost()->recover({.trigger = std::string(retryTrigger),
                  .retried = true,
                  .showFailure = true,
                  .asker = ServiceRecovery::Asker::user});
}

void StickyWindowController::pageOpensMainWindow() {
  assert(loop().isMainThread());
  if (onShowMain) onShowMain();
}

// Window events -----------------------------------------------------------------------------------

void StickyWindowController::windowDidMoveOrResize(const Rect& frame) {
  assert(loop().isMainThread());
  const bool moved = (frame.x != lastFrame_.x || frame.y != lastFrame_.y) && frame.width == lastFrame_.width &&
                     frame.height == lastFrame_.height;
  lastFrame_ = frame;
  // A move with the button held is the window manager dragging the window.
  if (moved && !chrome_->isResizing() && surface_->primaryButtonDown()) chrome_->beginWindowDrag();
}

bool StickyWindowController::windowShouldClose() {
  assert(loop().isMainThread());
  // Closing through the window manager is the same as hiding from the menu.
  hide();
  return false;
}

void StickyWindowController::windowScreensDidChange() {
  assert(loop().isMainThread());
  clampSize();
}

void StickyWindowController::accessibilitySettingsDidChange() { applyTransparencyPolicy(); }


}  // namespace tovarin
