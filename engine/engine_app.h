#pragma once

// The contract between the view and the application library: one C entry
// point, looked up by name after the library is loaded.

#include "engine_view.h"

G_BEGIN_DECLS

#define ENGINE_APP_ENTRY_POINT "engine_app_main"

// Called once, on the main loop, after the window's plugins are registered.
// `arguments` is NULL-terminated and never NULL. The application puts its pages
// into `view` with engine_view_set_content(), now or later. Returning FALSE
// with `error` set makes the view show the error instead.
typedef gboolean (*EngineAppEntryPoint)(EngineView* view, const gchar* const* arguments, GError** error);

G_END_DECLS
