#include <gtest/gtest.h>

#include "tests/main/page/PageHostFixture.h"

namespace tovarin {
namespace {

class PageHostRoutingTest : public PageHostFixture {};

// A new window the page itself asks for on the user's action.
NavigationAction pagesNewWindow(std::string url) {
  return NavigationAction{.url = std::move(url), .targetsMainFrame = false, .userGesture = true,
                          .opensNewWindow = true, .initiator = FakeWebView::mainFrameSource(4173)};
}

// Both windows keep only the local server's pages inside and send web links out.
TEST_F(PageHostRoutingTest, NavigationKeepsOnlyTheLocalServerInsideAndSendsWebLinksOut) {
  struct Case {
    const char* what;
    NavigationAction action;
    NavigationDecision decision;
    bool toBrowser;
  };
  auto click = [](std::string url) { return NavigationAction{std::move(url), true, true, false}; };
  const Case cases[] = {
      {"main page", click("http://127.0.0.1:4173/index.html#tasks"), NavigationDecision::allow, false},
      {"widget page", click("http://127.0.0.1:4173/widget.html"), NavigationDecision::allow, false},
      {"any local page", click("http://127.0.0.1:4173/a/b?c#d"), NavigationDecision::allow, false},
      {"local page by script", {"http://127.0.0.1:4173/other.html", true, false, false}, NavigationDecision::allow, false},
      {"about:blank of our own HTML", {"about:blank", true, false, false, true}, NavigationDecision::allow, false},
      {"about:blank asked for by a page", click("about:blank"), NavigationDecision::cancel, false},
      {"no URL", {"", true, false, false}, NavigationDecision::allow, false},
      {"sub-frame anywhere", {"https://maps.example.com/embed", false, false, false}, NavigationDecision::allow, false},
      {"sub-frame blank", {"about:blank", false, false, false}, NavigationDecision::allow, false},
      {"sub-frame data", {"data:text/html,hi", false, false, false}, NavigationDecision::allow, false},
      {"script to mail, said to be a sub-frame", {"mailto:a@example.com", false, false, false}, NavigationDecision::cancel,
       false},
      {"script to our scheme, said to be a sub-frame", {"the-tovarin://tasks", false, false, false},
       NavigationDecision::cancel, false},
      {"script to an unknown scheme, said to be a sub-frame", {"foo:bar", false, false, false}, NavigationDecision::cancel,
       false},
      {"loopback on another port", click("http://127.0.0.1:8080/"), NavigationDecision::cancel, true},
      {"widget page on another port", click("http://127.0.0.1:4174/widget.html"), NavigationDecision::cancel, true},
      {"loopback without a port", click("http://127.0.0.1/index.html"), NavigationDecision::cancel, true},
      {"loopback over https", click("https://127.0.0.1:4173/index.html"), NavigationDecision::cancel, true},
      {"localhost by name", click("http://localhost:4173/index.html"), NavigationDecision::cancel, true},
      {"outside site by click", click("https://example.com/a?b=c"), NavigationDecision::cancel, true},
      {"outside site by script", {"http://example.com/", true, false, false}, NavigationDecision::cancel, true},
      {"upper-case scheme", click("HTTPS://example.com/"), NavigationDecision::cancel, true},
      {"capitals of the local scheme are compared exactly", click("HTTP://127.0.0.1:4173/index.html"),
       NavigationDecision::cancel, true},
      {"mail link", click("mailto:someone@example.com"), NavigationDecision::cancel, false},
      {"file", click("file:///etc/passwd"), NavigationDecision::cancel, false},
      {"own URL scheme", click("the-tovarin://open?view=chat"), NavigationDecision::cancel, false},
      {"javascript", click("javascript:alert(1)"), NavigationDecision::cancel, false},
      {"not a URL", click("http://exa mple.com/"), NavigationDecision::cancel, false},
      {"new window, outside site", {"https://example.com/", false, true, true}, NavigationDecision::cancel, true},
      {"new window, local page", {"http://127.0.0.1:4173/print.html", false, true, true}, NavigationDecision::allow,
       false},
  };
  for (const auto& window : hostedWindows()) {
    host(window.policy);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(window.name) + ": " + c.what);
      const size_t before = desktop_.browserUrls().size();
      EXPECT_EQ(view_->decideNavigation(c.action), c.decision);
      ASSERT_EQ(desktop_.browserUrls().size(), before + (c.toBrowser ? 1 : 0));
      if (c.toBrowser) {
        EXPECT_EQ(desktop_.browserUrls().back(), c.action.url);
      }
    }
    EXPECT_TRUE(client_->calls.empty());
  }
}

enum class Opens { browser, mainWindow, nothing };

// A new window never opens. Web addresses go to the browser, except that the sticky
// window brings up the main window for the bare main page.
TEST_F(PageHostRoutingTest, NewWindowsOpenWebAddressesInTheBrowserAndTheStickyOpensTheMainPageInTheMainWindow) {
  struct Case {
    std::string url;
    Opens main;
    Opens sticky;
  };
  const Case cases[] = {
      {"http://127.0.0.1:4173/index.html", Opens::browser, Opens::mainWindow},
      {"HTTP://127.0.0.1:4173/index.html", Opens::browser, Opens::mainWindow},
      {"http://localhost:4173/index.html", Opens::browser, Opens::browser},
      {"http://127.0.0.1:4173/index.html?view=tasks", Opens::browser, Opens::browser},
      {"http://127.0.0.1:4173/index.html?", Opens::browser, Opens::browser},
      {"http://127.0.0.1:4173/index.html#today", Opens::browser, Opens::browser},
      {"http://127.0.0.1:4173/widget.html", Opens::browser, Opens::browser},
      {"http://127.0.0.1:4173/", Opens::browser, Opens::browser},
      {"http://127.0.0.1:4173/%69ndex.html", Opens::browser, Opens::browser},
      {"http://127.0.0.1:4174/index.html", Opens::browser, Opens::browser},
      {"http://127.0.0.1/index.html", Opens::browser, Opens::browser},
      {"http://user@127.0.0.1:4173/index.html", Opens::browser, Opens::browser},
      {"http://user:secret@127.0.0.1:4173/index.html", Opens::browser, Opens::browser},
      {"https://127.0.0.1:4173/index.html", Opens::browser, Opens::browser},
      {"https://example.com/docs", Opens::browser, Opens::browser},
      {"https://example.com/a?b=c#d", Opens::browser, Opens::browser},
      {"HTTPS://EXAMPLE.COM/", Opens::browser, Opens::browser},
      {"HTTP://example.com/", Opens::browser, Opens::browser},
      {"mailto:someone@example.com", Opens::nothing, Opens::nothing},
      {"file:///home/user/.ssh/id_rsa", Opens::nothing, Opens::nothing},
      {"javascript:alert(1)", Opens::nothing, Opens::nothing},
      {"the-tovarin://open?view=chat", Opens::nothing, Opens::nothing},
      {"/index.html", Opens::nothing, Opens::nothing},
      {"", Opens::nothing, Opens::nothing},
      {"http://exa mple.com/", Opens::nothing, Opens::nothing},
      {"http://127.0.0.1:99999/index.html", Opens::nothing, Opens::nothing},
  };
  const auto windows = hostedWindows();
  for (size_t w = 0; w < windows.size(); ++w) {
    host(windows[w].policy);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(windows[w].name) + ": " + c.url);
      const Opens expected = w == 0 ? c.main : c.sticky;
      client_->calls.clear();
      const size_t before = desktop_.browserUrls().size();
      view_->requestNewWindow(pagesNewWindow(c.url));
      const bool toBrowser = desktop_.browserUrls().size() > before;
      EXPECT_EQ(toBrowser, expected == Opens::browser);
      if (toBrowser) {
        EXPECT_EQ(desktop_.browserUrls().back(), c.url) << "the address goes out unchanged";
      }
      EXPECT_EQ(client_->calls,
                expected == Opens::mainWindow ? std::vector<std::string>{"main window"} : std::vector<std::string>{});
    }
  }
  EXPECT_EQ(webViews_.made().size(), windows.size());
}

TEST_F(PageHostRoutingTest, TheBareMainPageIsTheServersOnItsOwnPort) {
  host(StickyWindowController::pagePolicy(), 5000);
  auto onPort5000 = pagesNewWindow("http://127.0.0.1:5000/index.html");
  onPort5000.initiator = FakeWebView::mainFrameSource(5000);
  view_->requestNewWindow(onPort5000);
  auto onPort4173 = pagesNewWindow("http://127.0.0.1:4173/index.html");
  onPort4173.initiator = FakeWebView::mainFrameSource(5000);
  view_->requestNewWindow(onPort4173);
  EXPECT_EQ(client_->calls, std::vector<std::string>{"main window"});
  EXPECT_EQ(desktop_.browserUrls(), std::vector<std::string>{"http://127.0.0.1:4173/index.html"});
}

// A frame's window.open by itself (no click) once opened the browser, or raised the
// main window, each time.
TEST_F(PageHostRoutingTest, NewWindowsWithoutAUserActionOpenNothingAndAreLoggedOnceASecond) {
  for (const auto& window : hostedWindows()) {
    SCOPED_TRACE(window.name);
    host(window.policy);
    LogRecorder log;
    for (const char* url : {"https://example.com/ad", "http://127.0.0.1:4173/index.html"}) {
      view_->requestNewWindow({url, false, false, true});
    }
    EXPECT_TRUE(desktop_.browserUrls().empty());
    EXPECT_TRUE(client_->calls.empty());
    EXPECT_EQ(log.matching("[orvik] new window without a user action refused: ").size(), 1u);
    // One without an address: the sticky window lets it pass without a word.
    loop_.advance(1.0);
    view_->requestNewWindow({"", false, false, true});
    EXPECT_EQ(log.count("[orvik] new window without a user action refused: "),
              window.policy.quietAboutNewWindowsWithoutAddress ? 0u : 1u);
  }
}

// The engine's gesture is the page's: a frame whose script ran while the user pressed on
// the page (its blur handler) once opened the browser with it. Only a frame the panels
// trust, or the frame the user acted in, may.
TEST_F(PageHostRoutingTest, ANewWindowLeavesOnlyForATrustedFrameOrTheFrameTheUserActedIn) {
  MessageSource foreign{true, false, "https://ads.example.com/frame.html", "https://ads.example.com"};
  MessageSource ownFrame{true, false, "http://127.0.0.1:4173/panel.html", "http://127.0.0.1:4173"};
  struct Case {
    const char* what;
    MessageSource initiator;
    bool activated;
    bool toBrowser;
  } cases[] = {
      {"the page", FakeWebView::mainFrameSource(4173), false, true},
      {"a frame of the server", ownFrame, false, true},
      {"a foreign frame riding the page's gesture", foreign, false, false},
      {"a foreign frame the user clicked in", foreign, true, true},
      {"nobody announced it", MessageSource{}, false, false},
  };
  for (const auto& window : hostedWindows()) {
    host(window.policy);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(window.name) + ": " + c.what);
      LogRecorder log;
      auto action = pagesNewWindow("https://example.com/offer");
      action.initiator = c.initiator;
      action.initiatorActivated = c.activated;
      const size_t before = desktop_.browserUrls().size();
      view_->requestNewWindow(action);
      EXPECT_EQ(desktop_.browserUrls().size(), before + (c.toBrowser ? 1 : 0));
      EXPECT_EQ(log.contains("[orvik] new window without a user action refused: https://example.com/offer"),
                !c.toBrowser);
      loop_.advance(1.0);  // past the refusal log's limit
    }
  }
}

TEST_F(PageHostRoutingTest, ResponsesMeantForSavingDownloadOnlyFromTheLocalServerAndThePageStays) {
  struct Case {
    const char* what;
    const char* url;
    bool attachment, canShow;
    NavigationDecision decision;
  } cases[] = {
      {"a page", "http://127.0.0.1:4173/export.csv", false, true, NavigationDecision::allow},
      {"an attachment", "http://127.0.0.1:4173/export.ics", true, true, NavigationDecision::download},
      {"a type the view cannot show", "http://127.0.0.1:4173/export.csv", false, false, NavigationDecision::download},
      {"a foreign attachment", "https://files.example.com/x.csv", true, true, NavigationDecision::cancel},
      {"another port", "http://127.0.0.1:9/x.bin", false, false, NavigationDecision::cancel},
  };
  for (const auto& window : hostedWindows()) {
    host(window.policy);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(window.name) + ": " + c.what);
      NavigationResponse response;
      response.url = c.url;
      response.isAttachment = c.attachment;
      response.canShowMimeType = c.canShow;
      EXPECT_EQ(view_->decideResponse(response), c.decision);
    }
    // Refusing keeps the page: nothing failed, so nothing is recovered.
    EXPECT_TRUE(view_->loads().empty());
    EXPECT_TRUE(client_->calls.empty());
  }
}

}  // namespace
}  // namespace tovarin
