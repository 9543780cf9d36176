#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/MainLoop.h"
#include "base/UserDefaults.h"
#include "main/page/AccessibilitySettings.h"
#include "main/page/LocalServer.h"
#include "main/page/PageHost.h"
#include "main/page/PageMessageHandler.h"
#include "main/page/WebView.h"
#include "main/page/Window.h"
#include "main/voice/VoiceBridge.h"
#include "main/windows/FrameAutosave.h"
#include "main/windows/PageWindowOwner.h"

namespace tovarin {

// One window showing a page of the local server, as both windows have it: the window,
// its page host and web view, the voice bridge, the frame remembered under a defaults
// key and the desktop's accessibility settings. The owning controller builds it step
// by step, dressing the window and adding its own handlers in between, and hears the
// window's events after the frame has been noted or kept on a screen.
//
// Lives on the main loop. Holds its owner weakly: once the owner has gone, no event
// reaches it.
class PageWindow final : public WindowClient,
                         public AccessibilitySettingsObserver,
                         public std::enable_shared_from_this<PageWindow> {
 public:
  struct Services {
    PageHost::Services page;
    UserDefaults& defaults;
    // The shared voice engine; without it, "voice" messages are dropped.
    std::shared_ptr<VoiceEngine> voice = nullptr;
  };
  using Handlers = std::vector<std::pair<std::string, PageMessageHandler::Handler>>;

  PageWindow(Services services, int64_t serverPort, std::string frameKey);

  // Makes the window; the owner dresses it before its page is hosted.
  void makeWindow(WindowStyle style, Size contentSize);
  // Makes the voice bridge (`voiceRole` names the window to the voice engine) and the
  // page host with the owner's own handlers, ahead of the voice bridge. Bridges added
  // to the host afterwards come after it.
  PageHost& hostPage(const PageHostPolicy& policy, std::string_view voiceRole, std::weak_ptr<PageWindowOwner> owner,
                     Handlers handlers);
  // Makes the web view with what the host has and puts it in the window.
  void showWebView();
  // The frame stored under the key, when it can still be reached; false: left as it is.
  bool restoreFrame();
  // From now on the window's events and the desktop's accessibility changes come here.
  void listen();

  MainLoop& loop() const { return page_.loop; }
  Desktop& desktop() const { return page_.desktop; }
  AccessibilitySettings& accessibility() const { return page_.accessibility; }
  UserDefaults& defaults() const { return defaults_; }
  const PageHost::Services& services() const { return page_; }
  const LocalServer& localServer() const { return localServer_; }
  const std::shared_ptr<Window>& window() const { return window_; }
  const std::shared_ptr<PageHost>& host() const { return host_; }
  const std::shared_ptr<WebView>& webView() const { return webView_; }
  const std::shared_ptr<VoiceBridge>& voice() const { return voice_; }

  // WindowClient
  void windowDidMoveOrResize(const Rect& frame) override;
  bool windowShouldClose() override;
  void windowScreensDidChange() override;

  // AccessibilitySettingsObserver
  void accessibilitySettingsDidChange() override;

 private:
  const LocalServer localServer_;
  const PageHost::Services page_;
  UserDefaults& defaults_;
  const std::shared_ptr<VoiceEngine> voiceEngine_;
  const std::string frameKey_;
  FrameAutosave frameAutosave_;

  // Main loop only, all of them.
  std::weak_ptr<PageWindowOwner> owner_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<PageHost> host_;
  std::shared_ptr<WebView> webView_;
  std::shared_ptr<VoiceBridge> voice_;
};

}  // namespace tovarin
