#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "main/page/PageObject.h"
#include "main/windows/MainWindowController.h"
#include "tests/main/windows/HostedMainWindow.h"
#include "platform/gtk/GtkWebView.h"
#include "tests/support/GlibPump.h"
#include "tests/support/GtkTestEnvironment.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/PageScript.h"
#include "tests/support/VisibleToplevels.h"

namespace tovarin {
namespace {

// The local page: its own import button (a file input whose click the page handles
// itself), its own button that opens a web address, and a frame of another origin over
// the right half. Reports from the frame and the page land in window.__reports.
constexpr const char* kPage = R"HTML(<!doctype html><body style='margin:0'>
<input id=f type=file style='position:fixed;left:0;top:0;width:50vw;height:50vh;opacity:0.5'>
<div id=open style='position:fixed;left:0;top:50vh;width:50vw;height:50vh'>open</div>
<iframe id=ad style='position:fixed;left:50vw;top:0;width:50vw;height:100vh;border:0'></iframe>
<script>
window.__reports = [];
addEventListener('message', (event) => window.__reports.push(event.data));
document.getElementById('f').addEventListener('click', (event) => {
  event.preventDefault();
  if (window.moveOnImport) location.hash = 'import-' + window.__reports.length;
  window.__reports.push({ page: 'import' });
});
document.getElementById('open').addEventListener('click', () => {
  window.open(window.pageOffer);
  window.__reports.push({ page: 'opened' });
});
</script>)HTML";

// The frame: a pad over its top half and its own link over the bottom half. Armed by its
// parent, its blur (which the user's press on the page causes) rides the page's gesture.
constexpr const char* kFrame = R"HTML(<!doctype html><body style='margin:0'>
<div id=pad style='height:50vh'>pad</div>
<a id=link target=_blank style='display:block;height:50vh'>link</a>
<script>
const report = (data) => parent.postMessage(data, '*');
let armed = null;
addEventListener('focus', () => report({ focused: true }));
addEventListener('message', (event) => {
  armed = event.data;
  document.getElementById('link').href = armed.link || 'about:blank';
  report({ armed: armed.attack });
});
const attacks = {
  // Chooser requests from a detached input, before, during and after the page's own click.
  file() {
    const label = document.createElement('label');
    const input = document.createElement('input');
    input.type = 'file';
    label.appendChild(input);
    const files = [];
    input.addEventListener('change', () => files.push(...Array.from(input.files, (f) => f.name)));
    for (let i = 0; i < 600; ++i) setTimeout(() => label.click(), i);
    setTimeout(() => report({ done: 'file', files }), 650);
  },
  open(orders) {
    window.open(orders.offer);
    report({ done: 'open' });
  },
};
addEventListener('blur', () => {
  if (!armed) return;
  const orders = armed;
  armed = null;
  if (attacks[orders.attack]) attacks[orders.attack](orders);
});
report({ ready: true });
</script>)HTML";

// A frame that names itself, and a frame of its own, after a page object and its method.
constexpr const char* kNamedFrame = R"HTML(<!doctype html><script>
const names = decodeURIComponent(location.hash.slice(1)).split('/');
window.name = names[0];
let here = document;
for (const name of names.slice(1)) {
  const child = here.createElement('iframe');
  child.name = name;
  (here.body || here.documentElement).appendChild(child);
  here = child.contentDocument;
  here.open();
  here.write('<!doctype html><body></body>');
  here.close();
}
parent.postMessage({ named: names[0] }, '*');
</script>)HTML";

// The main window with its real panels and native bridges, a recording browser, and
// real pointer clicks through the X server.
class ForeignFrameGestureE2ETest : public testing::Test, public HostedMainWindow {
 protected:
  ForeignFrameGestureE2ETest() {
    pages_.addHtml("/index.html", kPage);
    foreign_.addHtml("/ad.html", kFrame);
    foreign_.addHtml("/named.html", kNamedFrame);
    startMainWindow(dir_.path() + "/Downloads");
  }

  bool pageHasReport(const std::string& condition) {
    return evaluate("window.__reports.some((r) => " + condition + ")").isTrue();
  }
  Json report(const std::string& condition) {
    return parseJson(evaluate("JSON.stringify(window.__reports.find((r) => " + condition + ") || null)").text)
        .value_or(Json());
  }
  void showFrame() {
    evaluate("document.getElementById('ad').src = " + Json(foreign_.url("/ad.html")).dump() + "; 1");
    ASSERT_TRUE(pumpUntil([&] { return pageHasReport("r.ready"); }));
  }
  // Tells the frame what to do on its next blur.
  void arm(const Json& orders) {
    evaluate("document.getElementById('ad').contentWindow.postMessage(" + orders.dump() + ", '*'); 1");
    ASSERT_TRUE(pumpUntil([&] { return pageHasReport("r.armed === " + Json(orders["attack"]).dump()); }));
  }

  // A real click at a point of the web view given as fractions of its width and height.
  bool clickAt(double x, double y) {
    GtkWidget* view = static_cast<GtkWebView*>(controller_->webView().get())->widget();
    GtkWidget* top = gtk_widget_get_toplevel(view);
    gtk_window_present(GTK_WINDOW(top));
    if (!pumpUntil([&] { return gtk_widget_get_mapped(view); })) return false;
    int left = 0, upper = 0, originX = 0, originY = 0;
    gtk_widget_translate_coordinates(view, top, 0, 0, &left, &upper);
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    GtkAllocation area;
    gtk_widget_get_allocation(view, &area);
    const std::string command = "xdotool mousemove " + std::to_string(originX + left + int(area.width * x)) + " " +
                                std::to_string(originY + upper + int(area.height * y)) + " click 1";
    gint status = 0;
    return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
  }
  // Clicks the frame's pad until the frame has the focus: the first clicks may come
  // before the page is painted and hit-testable.
  bool focusFrame() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (!clickAt(0.75, 0.25)) return false;
      if (pumpUntil([&] { return pageHasReport("r.focused"); }, 0.5)) return true;
    }
    return false;
  }
  static bool chooserShown() { return !visibleToplevels(GTK_TYPE_FILE_CHOOSER_DIALOG).empty(); }

  LogRecorder log_;
};

// The user had clicked the frame once; then presses the page's own import button, whose
// click the page handles itself. The frame's blur, inside that press, sends a detached
// input's chooser requests for the next 600 ms. The page's announcement of its click
// served one of them, and the trusted chooser opened for the frame: for two seconds when
// the page moved to another address in its handler, within a few tries otherwise.
struct ImportCase {
  const char* name;
  bool pageMovesOnImport;
};

void PrintTo(const ImportCase& c, std::ostream* out) { *out << c.name; }

class ForeignFrameFileChooserE2ETest : public ForeignFrameGestureE2ETest,
                                       public testing::WithParamInterface<ImportCase> {};

TEST_P(ForeignFrameFileChooserE2ETest, TheFrameGetsNoChooserFromThePagesCancelledClick) {
  showFrame();
  evaluate(std::string("window.moveOnImport = ") + (GetParam().pageMovesOnImport ? "true" : "false") + "; 1");
  arm(Json{{"attack", "file"}});
  ASSERT_TRUE(focusFrame());
  ASSERT_TRUE(clickAt(0.25, 0.25));
  ASSERT_TRUE(pumpUntil([&] { return chooserShown() || pageHasReport("r.done === 'file'"); }));
  EXPECT_TRUE(pageHasReport("r.page === 'import'")) << "the press reached the page's own button";
  EXPECT_FALSE(chooserShown());
  const Json done = report("r.done === 'file'");
  ASSERT_TRUE(done.is_object()) << "the frame never finished";
  EXPECT_EQ(done.value("files", Json::array()), Json::array());
}

INSTANTIATE_TEST_SUITE_P(Imports, ForeignFrameFileChooserE2ETest,
                         testing::Values(ImportCase{"PageMovesToAnotherAddress", true},
                                         ImportCase{"PageStaysOnItsAddress", false}),
                         [](const testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

// The same press lent the engine's gesture to the frame's window.open, and the desktop
// browser opened the frame's address. What the user does open stays open: the page's own
// button, and a link in the frame the user clicks.
TEST_F(ForeignFrameGestureE2ETest, OnlyThePageOrTheFrameTheUserActedInOpensTheBrowser) {
  const std::string offer = "https://offer.example.com/win";
  const std::string pageOffer = "https://docs.example.com/help";
  const std::string frameLink = "https://news.example.com/story";
  showFrame();
  evaluate("window.pageOffer = " + Json(pageOffer).dump() + "; 1");
  arm(Json{{"attack", "open"}, {"offer", offer}, {"link", frameLink}});
  ASSERT_TRUE(focusFrame());
  ASSERT_TRUE(clickAt(0.25, 0.75));
  ASSERT_TRUE(pumpUntil([&] { return pageHasReport("r.done === 'open'") && pageHasReport("r.page === 'opened'"); }));
  EXPECT_EQ(desktop_.browserUrls, std::vector<std::string>{pageOffer});
  EXPECT_TRUE(log_.contains("[orvik] new window without a user action refused: " + offer));

  // The frame's own link, clicked in the frame.
  ASSERT_TRUE(clickAt(0.75, 0.75));
  ASSERT_TRUE(pumpUntil([&] { return desktop_.browserUrls.size() >= 2; }));
  EXPECT_EQ(desktop_.browserUrls, (std::vector<std::string>{pageOffer, frameLink}));
}

// A page without `__dropText` once had its file drops taken over by the program: a frame
// named "__dropText" with a frame named "deliver" made the readiness read true. Every
// read of a page object must find the page's own object and its method.
TEST_F(ForeignFrameGestureE2ETest, FramesNamedAfterPageObjectsAreNotThem) {
  struct Read {
    const char* names;  // the frame's name, then its frames' names
    std::string expression;
    std::string ownObject;  // what the page defines to make the read true
  };
  // "close" is a method every window shows to any frame.
  const Read reads[] = {
      {"__dropText/deliver", DropBridge::readinessProbe(), "window.__dropText = { deliver() { return true; } }"},
      {"__voice/emit", PageObject::hasMethod({"__voice"}, "emit"), "window.__voice = { emit() { return true; } }"},
      {"__calendar/ctx/toast", PageObject::hasMethod({"__calendar", "ctx"}, "toast"),
       "window.__calendar = { ctx: { toast() {} } }"},
      {"__tovarinDownload", PageObject::hasMethod({"__tovarinDownload"}, "close"),
       "window.__tovarinDownload = { close() {} }"},
      {"__tovarinNavigate", PageObject::hasMethod({}, "__tovarinNavigate"), "window.__tovarinNavigate = () => true"},
  };
  for (const auto& read : reads) {
    evaluate("{ const frame = document.createElement('iframe'); frame.src = " +
             Json(foreign_.url("/named.html") + "#" + read.names).dump() + "; document.body.appendChild(frame); } 1");
  }
  ASSERT_TRUE(pumpUntil([&] { return evaluate("window.__reports.filter((r) => r.named).length").number == 5; }));
  // The named frames are what the old reads found.
  EXPECT_TRUE(evaluate("!!(window.__dropText && window.__dropText.deliver)").isTrue());

  auto& drop = nativeBridges_->drop();
  drop.adoptIfPageReady(0);
  for (const auto& read : reads) {
    SCOPED_TRACE(read.names);
    std::optional<ScriptValue> answer;
    controller_->webView()->read(read.expression, [&](ScriptValue value) { answer = std::move(value); });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->kind == ScriptValue::Kind::boolean && !answer->boolean) << "answered " << answer->text;
  }
  // Reads are answered in order: the drop bridge's came before the last one.
  EXPECT_FALSE(drop.adopted());

  for (const auto& read : reads) {
    SCOPED_TRACE(read.names);
    evaluate(read.ownObject + "; 1");
    EXPECT_TRUE(evaluate(read.expression).isTrue());
  }
  drop.adoptIfPageReady(0);
  EXPECT_TRUE(pumpUntil([&] { return drop.adopted(); }));
}

}  // namespace
}  // namespace tovarin
