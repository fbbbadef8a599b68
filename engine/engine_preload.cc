#include "engine_preload.h"

#include <fontconfig/fontconfig.h>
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
// no other thread can start a thread, open a module or look up a symbol.
// The toolkit does all three until the application has registered on the
// message bus and started (a library loading meanwhile held that up by
// about 100 ms on two cores); after that its start-up is the window, which
// needs the loader little, so the application library waits for that.
void start_loading_app_library() {
  g_thread_unref(g_thread_new("app-preload", load_app_library, engine_project_default_app_library_path()));
}

}  // namespace

void engine_preload(void) {
  static gsize started = 0;
  if (!g_once_init_enter(&started)) return;
  g_thread_unref(g_thread_new("font-preload", init_fonts, nullptr));
  g_once_init_leave(&started, 1);
}

void engine_preload_app_library(void) {
  static gsize started = 0;
  if (!g_once_init_enter(&started)) return;
  start_loading_app_library();
  g_once_init_leave(&started, 1);
}
