#pragma once

// The widget a GTK window hosts. It loads the application library named by its
// project, calls the library's entry point once the widget is realized, and
// shows the widget tree the application puts into it. It is also the plugin
// registry: plugins register their channels on the view's messenger.

#include <gtk/gtk.h>

#include "engine_messenger.h"
#include "engine_plugin_registrar.h"
#include "engine_project.h"

G_BEGIN_DECLS

#define ENGINE_TYPE_VIEW (engine_view_get_type())
G_DECLARE_FINAL_TYPE(EngineView, engine_view, ENGINE, VIEW, GtkBin)

EngineView* engine_view_new(EngineProject* project);

void engine_view_set_background_color(EngineView* view, const GdkRGBA* color);

EngineMessenger* engine_view_get_messenger(EngineView* view);

// A new registrar for the plugin `plugin_name`; the caller owns it.
EnginePluginRegistrar* engine_view_get_registrar_for_plugin(EngineView* view, const gchar* plugin_name);

// Replaces the application's widget tree. The first call schedules the
// "first-frame" signal: GTK does not draw a window that was never shown, so the
// first frame is the first page being in place, announced in an idle after it.
void engine_view_set_content(EngineView* view, GtkWidget* content);

// TRUE once "first-frame" has been emitted.
gboolean engine_view_get_first_frame_emitted(EngineView* view);

G_END_DECLS
