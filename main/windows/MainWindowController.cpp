#include "main/windows/MainWindowController.h"

#include <cassert>

#include "base/IdentifierRule.h"
#include "base/Log.h"
#include "main/bridges/DropProtocol.h"
#include "main/page/PageDelivery.h"
#include "main/page/PageObject.h"
#include "main/page/WebViewFactory.h"
#include "main/windows/FrameGuard.h"
#include "main/windows/MainWindowChrome.h"

namespace tovarin {
namespace {

// Trigger texts: the diagnosis quotes them to say what made the window look again.
constexpr std::string_view firstShowingTrigger = "打开窗口时核验本机服务";
constexpr std::string_view laterShowingTrigger = "本机服务中途停了";
constexpr std::string_view retryTrigger = "点了「重试」";
constexpr std::string_view menuReconnectTrigger = "从「显示」菜单重新连接";
constexpr std::string_view webContentEndedTrigger = "窗口内容进程中断";
constexpr std::string_view extraWaitTrigger = "接着又等了 30 秒";

constexpr std::string_view toastReady = "本机服务已连接。窗口内容已保留，可以继续或重试刚才的操作。";
constexpr std::string_view toastNotReady = "本机服务暂未连接。窗口内容已保留，可从显示菜单重新连接。";

// The page receives its arguments as one JSON text (the engine refuses other argument
// kinds); the toast's text is therefore never part of the script itself.
std::string toastScript() {
  return "var message = JSON.parse(argumentsJson).message;\nvar ctx = " +
         PageObject::holderOf({"__calendar", "ctx"}, "toast") + ";\nif (ctx) ctx.toast(message);";
}

constexpr PageHostPolicy hostPolicy{
    .transparent = false,
    .rootClass = MainWindowController::rootClass,
    .pageObject = "__calendar",
    .page = "index.html",
    .missingBridgeLine = "no bridge in this window yet",
    // Refused and logged like every other window a page opens by itself.
    .quietAboutNewWindowsWithoutAddress = false,
    // The main window is where the main page is shown: another copy goes to the browser.
    .bareMainPageShowsMainWindow = false,
};

std::string chatFocusScript() {
  return "(function (bus) { if (bus) bus.emit('chat:focus', {}); })(" +
         PageObject::holderOf({"__calendar", "ctx", "bus"}, "emit") + ")";
}

// A page command name goes into script text; only plain identifiers may.
bool isCommandName(std::string_view name) {
  return IdentifierRule{.maxLength = 128, .punctuation = "._-:"}.admits(name);
}

}  // namespace

const PageHostPolicy& MainWindowController::pagePolicy() { return hostPolicy; }

std::shared_ptr<MainWindowController> MainWindowController::create(AppConfig config, Services services) {
  auto controller = std::make_shared<MainWindowController>(CreateKey{}, std::move(config), std::move(services));
  controller->build();
  return controller;
}

MainWindowController::MainWindowController(CreateKey, AppConfig config, Services services)
    : config_(std::move(config)),
      nativeBridges_(std::move(services.nativeBridges)),
      hosted_(std::make_shared<PageWindow>(
          PageWindow::Services{std::move(services.page), services.defaults, std::move(services.voice)}, config_.port,
          std::string(frameKey))) {}

void MainWindowController::build() {
  assert(loop().isMainThread());
  hosted_->makeWindow(WindowStyle::titled, contentSize);
  window()->setTitle(config_.bundle.infoString("CFBundleDisplayName").value_or(std::string(defaultTitle)));
  applyNativeGround();
  window()->setMinimumSize(minimumSize);

  PageHost& host = hosted_->hostPage(
      hostPolicy, "main", weak_from_this(),
      {{"mainWindow", [this](const ScriptMessage& message) { handleChromeMessage(message); }}});
  host.addBridge(std::string(OcrBridge::handlerName), nativeBridges_ ? nativeBridges_->ocr() : nullptr);
  host.addBridge(std::string(NotifyBridge::handlerName), nativeBridges_ ? nativeBridges_->notify() : nullptr);
  hosted_->showWebView();
  hosted_->listen();
  if (!hosted_->restoreFrame()) window()->center();

  if (nativeBridges_) {
    nativeBridges_->attach(webView(), [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->show();
    });
  }
  webView()->loadHtml(WebViewFactory::startingHTML(), "");
}

// Operations for the application -------------------------------------------------------

void MainWindowController::show() {
  assert(loop().isMainThread());
  prepareForShow();
  FrameGuard::nudgeOnScreen(*window(), hosted_->desktop().screens());
  window()->show();
  hosted_->desktop().activateApplication();
}

void MainWindowController::load(bool force) {
  assert(loop().isMainThread());
  if (pageHost()->showsPage() && !force) return;
  loadMainPage();
}

void MainWindowController::reload() {
  assert(loop().isMainThread());
  pageHost()->recover({.trigger = std::string(menuReconnectTrigger),
                  .preservePage = pageHost()->showsPage(),
                  .asker = ServiceRecovery::Asker::user});
}

void MainWindowController::openConversation() {
  assert(loop().isMainThread());
  show();
  runCommand("open-ai-chat", defaultRetries, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->webView()->evaluate(chatFocusScript(), nullptr);
  });
}

void MainWindowController::importMaterials() {
  assert(loop().isMainThread());
  show();
  if (!hosted_->services().panelPresenter || !nativeBridges_) {
    log("import: this window has no import panel");
    return;
  }
  OpenPanel panel;
  panel.title = "整理材料";
  panel.message = "选择截图、照片、文本、Markdown、CSV 或 TSV。先在本机提取文字，确认后才记录。";
  panel.prompt = "整理";
  panel.canChooseFiles = true;
  panel.canChooseDirectories = false;
  panel.allowsMultipleSelection = true;
  panel.allowedExtensions = DropProtocol::extensions();
  hosted_->services().panelPresenter->runOpenPanel(std::move(panel), window(),
                                [weak = weak_from_this()](std::optional<std::vector<std::string>> paths) {
                                  auto self = weak.lock();
                                  if (!self || !paths) return;
                                  std::vector<std::string> accepted;
                                  for (auto& path : *paths) {
                                    if (DropProtocol::accepts(path)) accepted.push_back(std::move(path));
                                  }
                                  self->nativeBridges_->drop().accept(accepted);
                                });
}

void MainWindowController::runCommand(const std::string& name, int retries, std::function<void()> completion) {
  assert(loop().isMainThread());
  if (!isCommandName(name)) {
    log("command refused: not a command name: " + name);
    return;
  }
  const std::string script = "(function (ctx) { return ctx ? ctx.runCommand('" + name + "') : null; })(" +
                             PageObject::holderOf({"__calendar", "ctx"}, "runCommand") + ")";
  PageDelivery::offer(loop(),
                      {.attempt = evaluateWhileAlive(script),
                       .acknowledged = PageDelivery::answeredBoolean,
                       .onAcknowledged =
                           [name, completion = std::move(completion)](const ScriptValue& registered) {
                             if (!registered.boolean) {
                               log("command " + name + " is not registered in the page");
                             } else if (completion) {
                               completion();
                             }
                           },
                       .onGivenUp = [name] { log("command " + name + " dropped: page never became ready"); }},
                      retries);
}

// Every attempt holds the controller weakly: once it has gone, nothing more is tried or said.
std::function<void(std::function<void(ScriptValue)>)> MainWindowController::evaluateWhileAlive(std::string script) {
  return [weak = weak_from_this(), script = std::move(script)](std::function<void(ScriptValue)> answered) {
    auto self = weak.lock();
    if (!self) return;
    self->webView()->evaluate(script, [weak, answered = std::move(answered)](ScriptValue answer) {
      if (weak.lock()) answered(std::move(answer));
    });
  };
}

void MainWindowController::navigate(const std::map<std::string, std::string>& target, int retries) {
  assert(loop().isMainThread());
  Json payload = Json::object();
  for (const auto& [key, value] : target) payload[key] = value;
  // The payload is JSON text, which is a script literal: no page text is concatenated.
  const std::string script = "(function (page) { return page ? page.__tovarinNavigate(" + toJsonText(payload) +
                             ") : null; })(" + PageObject::holderOf({}, "__tovarinNavigate") + ")";
  PageDelivery::offer(loop(), {.attempt = evaluateWhileAlive(script), .acknowledged = PageDelivery::answeredAnyValue},
                      retries);
}

void MainWindowController::showOffline(const StartupNotice& notice) {
  assert(loop().isMainThread());
  pageChrome_.reset();
  applyNativeGround();
  webView()->loadHtml(WebViewFactory::offlineHTML(notice, false), "");
  if (notice.cause != ServerStartupFailure::startingSlowly || waitingAfterNotice_ || pageHost()->showsPage()) return;
  waitingAfterNotice_ = true;
  hosted_->services().server->waitUntilReady(extraWaitAfterNotice, [weak = weak_from_this()](bool ready) {
    if (auto self = weak.lock()) self->finishExtraWait(ready);
  });
}

void MainWindowController::finishExtraWait(bool ready) {
  assert(loop().isMainThread());
  waitingAfterNotice_ = false;
  if (pageHost()->showsPage()) return;
  if (ready) {
    loadMainPage();
  } else {
    pageHost()->diagnose(std::string(extraWaitTrigger), false);
  }
}

void MainWindowController::loadMainPage() {
  assert(loop().isMainThread());
  loadUnderWay_ = true;
  webView()->loadUrl(config_.mainURL(), mainPageTimeout);
}

void MainWindowController::afterLoadSettles(std::function<void()> then) {
  assert(loop().isMainThread());
  if (!loadUnderWay_) return then();
  afterLoad_.push_back(std::move(then));
}

void MainWindowController::loadSettled() {
  loadUnderWay_ = false;
  for (auto& then : std::exchange(afterLoad_, {})) then();
}

// Recovery -------------------------------------------------------------------------------

void MainWindowController::prepareForShow() {
  assert(loop().isMainThread());
  if (!pageHost()->showsPage()) {
    startRecovery(std::string(firstShowingTrigger));
    return;
  }
  // A loaded page is only disturbed when two checks in a row find the server unusable.
  hosted_->services().server->checkHealth([weak = weak_from_this(), &loop = loop()](bool usable) {
    if (usable) return;
    loop.post([weak] {
      auto self = weak.lock();
      if (!self) return;
      const auto& host = self->pageHost();
      host->recover({.trigger = std::string(laterShowingTrigger), .preservePage = host->showsPage()});
    });
  });
}

// A recovery that replaces whatever the window shows, and ends in the offline page when
// the server stays out.
void MainWindowController::startRecovery(std::string trigger) {
  pageHost()->recover({.trigger = std::move(trigger)});
}

void MainWindowController::pageRecoveryEnded(bool ready) {
  assert(loop().isMainThread());
  webView()->callAsync(toastScript(), Json{{"message", ready ? toastReady : toastNotReady}},
                      [](ScriptValue) {});
}

void MainWindowController::pageShouldLoad() { loadMainPage(); }

void MainWindowController::pageShouldShowOffline(const StartupNotice& notice) { showOffline(notice); }

// Page events ------------------------------------------------------------------------------

void MainWindowController::handleChromeMessage(const ScriptMessage& message) {
  if (!message.source.fromKnownMainFrame()) return;
  auto color = MainWindowChrome::background(message.body);
  if (!color) return;
  pageChrome_ = color;
  window()->setBackgroundColor(*color);
}

void MainWindowController::pageFinishedLoading() {
  assert(loop().isMainThread());
  if (nativeBridges_) nativeBridges_->pageFinishedLoading();
}

void MainWindowController::pageLoadSettled() {
  assert(loop().isMainThread());
  loadSettled();
}

void MainWindowController::pageLostServer(const PageLoadFailure& failure) {
  assert(loop().isMainThread());
  if (failure.committed) {
    startRecovery("页面加载中断：" + failure.error);
  } else {
    startRecovery("连不上本机服务（端口 " + std::to_string(config_.port) + "）");
  }
}

void MainWindowController::pageContentProcessEnded() {
  assert(loop().isMainThread());
  loadSettled();
  pageHost()->forgetPage();
  startRecovery(std::string(webContentEndedTrigger));
}

void MainWindowController::pageAskedToRetry() {
  assert(loop().isMainThread());
  pageHost()->recover({.trigger = std::string(retryTrigger), .retried = true, .asker = ServiceRecovery::Asker::user});
}

// Window events -----------------------------------------------------------------------------

bool MainWindowController::windowShouldClose() {
  assert(loop().isMainThread());
  if (const auto& voice = voiceBridge()) voice->release("window-closed");
  window()->hide();
  return false;
}

void MainWindowController::accessibilitySettingsDidChange() {
  if (!pageChrome_) applyNativeGround();
}

void MainWindowController::applyNativeGround() {
  window()->setBackgroundColor(MainWindowChrome::nativeGround(hosted_->accessibility().prefersDarkAppearance()));
}

}  // namespace tovarin
