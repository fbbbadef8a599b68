#pragma once

// Start-up work the first page waits for, begun before the toolkit starts so
// that it runs beside the toolkit's own start-up.

#include <glib.h>
#include <gmodule.h>

G_BEGIN_DECLS

// Starts the font configuration on a worker thread. Call it before the
// toolkit starts; later calls do nothing.
void engine_preload(void);

// Starts loading the default application library ("lib/libapp.so" beside
// the running executable) on a worker thread. Call it once the application
// has started (GApplication's startup), before its window is built; later
// calls do nothing. The view's own loading of the library then finds it
// loaded, or waits for it to be. A failure is left to that loading to report.
// `loaded`, when given, then runs on that worker with the loaded library, so
// work of the application's that needs no main loop starts at once.
typedef void (*EnginePreloadLoaded)(GModule* module);
void engine_preload_app_library(EnginePreloadLoaded loaded);

// Hands back the pages of the loader's tables of the library loaded from
// `path` (the first, read-only segment of its file: relocations, symbols),
// which it reads while it loads and binds the library and hardly after. The
// application library's are about a megabyte, most of them its references
// into gtkmm, and would stay resident for nothing. A page read again later
// (a symbol looked up, the program headers) comes back from the file, as any
// page of a library does. Does nothing for a path not loaded.
void engine_preload_release_load_tables(const gchar* path);

// Whether the application library is loaded with its references looked up
// in its own dependencies first (RTLD_DEEPBIND), rather than through every
// library the process has loaded before it: the library and gtkmm refer to
// some 40,000 symbols, most of them in each other, and that search is a
// fifth of the loading time (24 ms to 19 ms, measured). Not when libraries
// are preloaded (LD_PRELOAD, /etc/ld.so.preload): what they interpose, such
// as a memory checker's allocator, must be what the application calls too.
// (Builds with the sanitizers never bind deep: their runtime refuses it.)
gboolean engine_preload_binds_deep(const gchar* ld_preload, gboolean system_preload);

G_END_DECLS
