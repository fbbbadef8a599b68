#pragma once

// What a plugin receives when it registers: the messenger on which it sets its
// channel handlers, and the view it serves (NULL when a plugin runs without a
// window, as in tests).

#include <gtk/gtk.h>

#include "engine_messenger.h"

G_BEGIN_DECLS

#define ENGINE_TYPE_PLUGIN_REGISTRAR (engine_plugin_registrar_get_type())
G_DECLARE_FINAL_TYPE(EnginePluginRegistrar, engine_plugin_registrar, ENGINE, PLUGIN_REGISTRAR, GObject)

EnginePluginRegistrar* engine_plugin_registrar_new(const gchar* plugin_name,
                                                   EngineMessenger* messenger,
                                                   GtkWidget* view);

const gchar* engine_plugin_registrar_get_plugin_name(EnginePluginRegistrar* registrar);
EngineMessenger* engine_plugin_registrar_get_messenger(EnginePluginRegistrar* registrar);
// The view, or NULL once it is gone or when there was none.
GtkWidget* engine_plugin_registrar_get_view(EnginePluginRegistrar* registrar);

G_END_DECLS
