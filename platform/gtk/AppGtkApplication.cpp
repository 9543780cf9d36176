#include "platform/gtk/AppGtkApplication.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "base/Log.h"
#include "base/QuitWatchdog.h"

namespace tovarin {

struct AppGtkApplication::State {
  GtkApplication* application = nullptr;
  Events events;
  std::string version;
  bool commandLineRefused = false;
  bool launched = false;
  bool held = false;
  guint activityCheck = 0;

  void launchOnce() {
    if (launched) return;
    launched = true;
    // Hidden windows must not end the program, nor the lack of any.
    g_application_hold(G_APPLICATION(application));
    held = true;
    if (events.launch) events.launch();
  }
};

namespace {

// Long enough for the termination steps (the server child is given 2.5 s to end),
// short enough that a program told to end is gone within a few seconds.
constexpr std::chrono::seconds kQuitGrace{6};

// The application a quit signal ends; cleared when it goes. Main thread only.
AppGtkApplication::State* quitTarget = nullptr;

gboolean quitOnMainThread(gpointer) {
  if (quitTarget) g_application_quit(G_APPLICATION(quitTarget->application));
  return G_SOURCE_REMOVE;
}

// On the watchdog's thread: the loop quits when it next runs, and when it cannot, the
// watchdog ends the process.
void requestQuit(int) { g_idle_add_full(G_PRIORITY_HIGH, quitOnMainThread, nullptr, nullptr); }

void onActivate(GApplication*, gpointer data) {
  auto* state = static_cast<AppGtkApplication::State*>(data);
  if (!state->launched) {
    state->launchOnce();
  } else if (state->events.reopen) {
    state->events.reopen();
  }
}

void onOpen(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  auto* state = static_cast<AppGtkApplication::State*>(data);
  std::vector<std::string> urls;
  for (gint i = 0; i < count; ++i) {
    g_autofree char* uri = g_file_get_uri(files[i]);
    if (uri) urls.emplace_back(uri);
  }
  // A URL that starts the program is held by the delegate and routed last in the launch.
  if (state->events.open) state->events.open(urls);
  state->launchOnce();
}

// Focus moves between our own windows through a moment when none is active, so the
// check waits for the loop to settle.
gboolean checkStillActive(gpointer data) {
  auto* state = static_cast<AppGtkApplication::State*>(data);
  state->activityCheck = 0;
  for (GList* window = gtk_application_get_windows(state->application); window; window = window->next) {
    if (gtk_window_is_active(GTK_WINDOW(window->data))) return G_SOURCE_REMOVE;
  }
  if (state->launched && state->events.resignActive) state->events.resignActive();
  return G_SOURCE_REMOVE;
}

void onWindowActivity(GObject* window, GParamSpec*, gpointer data) {
  auto* state = static_cast<AppGtkApplication::State*>(data);
  if (gtk_window_is_active(GTK_WINDOW(window)) || state->activityCheck != 0) return;
  state->activityCheck = g_timeout_add(100, checkStillActive, state);
}

void onWindowAdded(GtkApplication*, GtkWindow* window, gpointer data) {
  g_signal_connect(window, "notify::is-active", G_CALLBACK(onWindowActivity), data);
}

// GLib has printed its own one-line reason by the time run() returns.
void onCommandLineRefused(GOptionContext*, GOptionGroup*, gpointer data, GError**) {
  static_cast<AppGtkApplication::State*>(data)->commandLineRefused = true;
}

gint onLocalOptions(GApplication*, GVariantDict* options, gpointer data) {
  auto* state = static_cast<AppGtkApplication::State*>(data);
  if (!g_variant_dict_contains(options, "version")) return -1;
  std::printf("%s %s\n", g_get_prgname(), state->version.c_str());
  return 0;
}

// Our options go in GLib's own option context, beside those of GLib and GTK, so that
// every option that works reaches whoever reads it. The error hook belongs to a group
// without options, which --help does not list: GLib calls every group's hook when it
// refuses a command line.
void offerOptions(GApplication* application, const AppGtkApplication::Usage& usage, AppGtkApplication::State* state) {
  g_application_set_option_context_parameter_string(application, usage.arguments.c_str());
  g_application_set_option_context_summary(application, usage.summary.c_str());
  g_application_add_main_option(application, "version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                "Show the program's version", nullptr);
  GOptionGroup* refusals = g_option_group_new("tovarin-refusals", "", "", state, nullptr);
  g_option_group_set_error_hook(refusals, onCommandLineRefused);
  g_application_add_option_group(application, refusals);
  g_signal_connect(application, "handle-local-options", G_CALLBACK(onLocalOptions), state);
}

void onShutdown(GApplication*, gpointer data) {
  auto* state = static_cast<AppGtkApplication::State*>(data);
  if (state->launched && state->events.terminate) state->events.terminate();
}

}  // namespace

AppGtkApplication::AppGtkApplication(std::string applicationId, const Usage& usage) : state_(new State) {
  state_->application = gtk_application_new(applicationId.c_str(), G_APPLICATION_HANDLES_OPEN);
  state_->version = usage.version;
  offerOptions(G_APPLICATION(state_->application), usage, state_);
  g_signal_connect(state_->application, "activate", G_CALLBACK(onActivate), state_);
  g_signal_connect(state_->application, "open", G_CALLBACK(onOpen), state_);
  g_signal_connect(state_->application, "shutdown", G_CALLBACK(onShutdown), state_);
  g_signal_connect(state_->application, "window-added", G_CALLBACK(onWindowAdded), state_);
}

AppGtkApplication::~AppGtkApplication() {
  if (quitTarget == state_) quitTarget = nullptr;
  // The program's own end (its parts went before the application) is over: a signal
  // that asked for it need not end the process.
  QuitWatchdog::orderlyEndFinished();
  if (state_->activityCheck != 0) g_source_remove(state_->activityCheck);
  for (GList* window = gtk_application_get_windows(state_->application); window; window = window->next) {
    g_signal_handlers_disconnect_by_data(window->data, state_);
  }
  g_signal_handlers_disconnect_by_data(state_->application, state_);
  g_object_unref(state_->application);
  delete state_;
}

int AppGtkApplication::run(int argc, char** argv, Events events) {
  state_->events = std::move(events);
  quitTarget = state_;
  if (!QuitWatchdog::install(kQuitGrace, requestQuit)) log("quit signals cannot be taken; they end the program at once");
  const int status = g_application_run(G_APPLICATION(state_->application), argc, argv);
  if (state_->held) {
    state_->held = false;
    g_application_release(G_APPLICATION(state_->application));
  }
  if (state_->commandLineRefused) {
    std::fprintf(stderr, "Try '%s --help' for more information.\n", g_get_prgname());
    return 2;
  }
  return status;
}

void AppGtkApplication::quit() { g_application_quit(G_APPLICATION(state_->application)); }

void* AppGtkApplication::nativeApplication() const { return state_->application; }

}  // namespace tovarin
