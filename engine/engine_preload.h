#pragma once

// Start-up work the first page waits for, begun before the toolkit starts so
// that it runs beside the toolkit's own start-up.

#include <glib.h>

G_BEGIN_DECLS

// Starts, on worker threads, the font configuration at once and the loading
// of the default application library ("lib/libapp.so" beside the running
// executable) as soon as the display is open. Call it before the toolkit
// starts; later calls do nothing. The view's own loading of the library then
// finds it loaded, or waits for it to be. A failure is left to that loading
// to report.
void engine_preload(void);

G_END_DECLS
