#include "platform/glib/LoopQuit.h"

#include <glib.h>

namespace tovarin {

void quitLoopFromAnotherThread(GMainLoop* loop) {
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer data) {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      g_main_loop_ref(loop), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
  g_source_attach(quit, g_main_loop_get_context(loop));
  g_source_unref(quit);
}

}  // namespace tovarin
