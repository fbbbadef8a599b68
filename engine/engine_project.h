#pragma once

// What the view needs to start the application: where the application library
// lies and the arguments its entry point receives.

#include <glib-object.h>

G_BEGIN_DECLS

#define ENGINE_TYPE_PROJECT (engine_project_get_type())
G_DECLARE_FINAL_TYPE(EngineProject, engine_project, ENGINE, PROJECT, GObject)

// A project with the default locations: the application library is
// "lib/libapp.so" in the folder of the running executable.
EngineProject* engine_project_new(void);

// "lib/libapp.so" in the folder of the running executable. Free with g_free().
gchar* engine_project_default_app_library_path(void);

const gchar* engine_project_get_app_library_path(EngineProject* project);
void engine_project_set_app_library_path(EngineProject* project, const gchar* path);

// Copies `arguments` (NULL-terminated; NULL means none).
void engine_project_set_entry_point_arguments(EngineProject* project, gchar** arguments);
// Never NULL: an empty vector when no arguments were set.
const gchar* const* engine_project_get_entry_point_arguments(EngineProject* project);

G_END_DECLS
