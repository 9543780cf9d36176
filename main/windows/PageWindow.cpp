#include "main/windows/PageWindow.h"

#include <cassert>

#include "main/page/AccessibilityDisplayBridge.h"
#include "main/windows/FrameGuard.h"

namespace tovarin {

PageWindow::PageWindow(Services services, int64_t serverPort, std::string frameKey)
    : localServer_(serverPort),
      page_(std::move(services.page)),
      defaults_(services.defaults),
      voiceEngine_(std::move(services.voice)),
      frameKey_(std::move(frameKey)),
      frameAutosave_(page_.loop, defaults_, frameKey_, defaults_.string(frameKey_).value_or("")) {}

void PageWindow::makeWindow(WindowStyle style, Size contentSize) {
  assert(loop().isMainThread());
  window_ = desktop().makeWindow(style, contentSize);
}

PageHost& PageWindow::hostPage(const PageHostPolicy& policy, std::string_view voiceRole,
                               std::weak_ptr<PageWindowOwner> owner, Handlers handlers) {
  assert(loop().isMainThread());
  owner_ = owner;
  if (voiceEngine_) voice_ = VoiceBridge::create(loop(), voiceEngine_, &defaults_, std::string(voiceRole), localServer_);
  host_ = PageHost::create(page_, localServer_, policy, std::move(owner));
  for (auto& [name, handler] : handlers) host_->addHandler(std::move(name), std::move(handler));
  host_->addBridge(std::string(VoiceBridge::handlerName), voice_);
  return *host_;
}

void PageWindow::showWebView() {
  assert(loop().isMainThread());
  webView_ = host_->makeWebView(window_);
  window_->setContent(webView_);
  if (voice_) voice_->attach(webView_);
}

bool PageWindow::restoreFrame() { return FrameGuard::restore(*window_, defaults_.string(frameKey_), desktop().screens()); }

void PageWindow::listen() {
  assert(loop().isMainThread());
  window_->setClient(weak_from_this());
  AccessibilityDisplayBridge::observe(accessibility(), weak_from_this());
}

// Window events -------------------------------------------------------------------------

void PageWindow::windowDidMoveOrResize(const Rect& frame) {
  assert(loop().isMainThread());
  frameAutosave_.note(frame);
  if (auto owner = owner_.lock()) owner->windowDidMoveOrResize(frame);
}

bool PageWindow::windowShouldClose() {
  assert(loop().isMainThread());
  auto owner = owner_.lock();
  return !owner || owner->windowShouldClose();
}

void PageWindow::windowScreensDidChange() {
  assert(loop().isMainThread());
  FrameGuard::nudgeOnScreen(*window_, desktop().screens());
  if (auto owner = owner_.lock()) owner->windowScreensDidChange();
}

void PageWindow::accessibilitySettingsDidChange() {
  loop().post([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    self->host_->applyAccessibility();
    if (auto owner = self->owner_.lock()) owner->accessibilitySettingsDidChange();
  });
}

}  // namespace tovarin
