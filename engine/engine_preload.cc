#include "engine_preload.h"

#include <fontconfig/fontconfig.h>
#include <gdk/gdk.h>
#include <gmodule.h>

#include "engine_project.h"

namespace {

// Loads the fonts' configuration and caches, which the first text the window
// lays out would otherwise wait for.
gpointer init_fonts(gpointer) {
  FcInit();
  return nullptr;
}

gpointer load_app_library(gpointer data) {
  g_autofree gchar* path = static_cast<gchar*>(data);
  // Kept open for good: the view opens the same module, and the application
  // stays loaded for the rest of the process anyway.
  (void)g_module_open(path, G_MODULE_BIND_LOCAL);
  return nullptr;
}

// A library is loaded under the dynamic loader's lock, and while it is held
// no other thread can start a thread or look up a symbol. The toolkit does
// both until its display is open (the message bus, the GL set-up); after
// that its start-up is styling and accessibility, which need the loader
// little, so the application library waits for the display.
void start_loading_app_library() {
  g_thread_unref(g_thread_new("app-preload", load_app_library, engine_project_default_app_library_path()));
}

void on_display_opened(GdkDisplayManager* manager, GdkDisplay*, gpointer) {
  g_signal_handlers_disconnect_by_func(manager, reinterpret_cast<gpointer>(on_display_opened), nullptr);
  start_loading_app_library();
}

}  // namespace

void engine_preload(void) {
  static gsize started = 0;
  if (!g_once_init_enter(&started)) return;
  g_thread_unref(g_thread_new("font-preload", init_fonts, nullptr));
  GdkDisplayManager* manager = gdk_display_manager_get();
  if (gdk_display_manager_get_default_display(manager) != nullptr) {
    start_loading_app_library();
  } else {
    g_signal_connect(manager, "display-opened", G_CALLBACK(on_display_opened), nullptr);
  }
  g_once_init_leave(&started, 1);
}
