/*
 * Holds the library path and the argument vector with which an application is started. Both have
 * usable defaults from construction on, and the setters replace them with copies, so callers keep
 * ownership of what they pass in. The getters lend out the stored memory, which stays valid until
 * the next set or the end of the project.
 */
#include "engine_project.h"

struct _EngineProject {
  GObject parent_instance;
  gchar* app_library_path;
  gchar** entry_point_arguments;
};

G_DEFINE_TYPE(EngineProject, engine_project, G_TYPE_OBJECT)

gchar* engine_project_default_app_library_path(void) {
  g_autoptr(GError) error = nullptr;
  // The link names the executable itself, so the result does not depend on the working directory
  // or on how the program was called.
  g_autofree gchar* executable = g_file_read_link("/proc/self/exe", &error);
  if (executable == nullptr) {
    g_warning("Cannot find the running executable: %s", error->message);
    // Without the executable's folder the path is relative, and is then resolved against the
    // working directory.
    return g_strdup("lib/libapp.so");
  }
  g_autofree gchar* dir = g_path_get_dirname(executable);
  // For an executable /opt/demo/bin/app this gives /opt/demo/bin/lib/libapp.so.
  return g_build_filename(dir, "lib", "libapp.so", nullptr);
}

static void engine_project_finalize(GObject* object) {
  auto* self = ENGINE_PROJECT(object);
  g_free(self->app_library_path);
  g_strfreev(self->entry_point_arguments);
  G_OBJECT_CLASS(engine_project_parent_class)->finalize(object);
}

static void engine_project_class_init(EngineProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = engine_project_finalize;
}

static void engine_project_init(EngineProject* self) {
  self->app_library_path = engine_project_default_app_library_path();
  // One zeroed element is just the terminator: an empty vector, not a null one.
  self->entry_point_arguments = g_new0(gchar*, 1);
}

EngineProject* engine_project_new(void) {
  return ENGINE_PROJECT(g_object_new(ENGINE_TYPE_PROJECT, nullptr));
}

const gchar* engine_project_get_app_library_path(EngineProject* project) {
  g_return_val_if_fail(ENGINE_IS_PROJECT(project), nullptr);
  return project->app_library_path;
}

void engine_project_set_app_library_path(EngineProject* project, const gchar* path) {
  g_return_if_fail(ENGINE_IS_PROJECT(project) && path != nullptr);
  g_free(project->app_library_path);
  project->app_library_path = g_strdup(path);
}

void engine_project_set_entry_point_arguments(EngineProject* project, gchar** arguments) {
  g_return_if_fail(ENGINE_IS_PROJECT(project));
  g_strfreev(project->entry_point_arguments);
  project->entry_point_arguments = arguments != nullptr ? g_strdupv(arguments) : g_new0(gchar*, 1);
}

const gchar* const* engine_project_get_entry_point_arguments(EngineProject* project) {
  g_return_val_if_fail(ENGINE_IS_PROJECT(project), nullptr);
  return project->entry_point_arguments;
}
