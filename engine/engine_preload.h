#pragma once

// Start-up work the first page waits for, begun before the toolkit starts so
// that it runs beside the toolkit's own start-up.

#include <glib.h>

G_BEGIN_DECLS

// Starts the font configuration on a worker thread. Call it before the
// toolkit starts; later calls do nothing.
void engine_preload(void);

// Starts loading the default application library ("lib/libapp.so" beside
// the running executable) on a worker thread. Call it once the application
// has started (GApplication's startup), before its window is built; later
// calls do nothing. The view's own loading of the library then finds it
// loaded, or waits for it to be. A failure is left to that loading to report.
void engine_preload_app_library(void);

G_END_DECLS
