#include "my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "engine_preload.h"
#include "engine_view.h"
#include "generated_plugin_registrant.h"
#include "secure_key_store_plugin.h"
#include "system_key_entry.h"
#ifdef KV_STARTUP_PROBE
#include "startup_probe.h"
#endif

#ifndef KV_APP_ID
#error "KV_APP_ID must be defined by the build"
#endif

static constexpr const char* kTitle = "Клемвора";

struct _MyApplication {
  GtkApplication parent_instance;
  // The command line without the program name; owned, NULL until handled.
  gchar** entryPointArguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

gboolean my_application_use_header_bar(gboolean has_screen, gboolean is_x11, const gchar* wm_name) {
  if (has_screen && is_x11 && g_strcmp0(wm_name, "GNOME Shell") != 0) return FALSE;
  return TRUE;
}

static void first_frame_cb(MyApplication* /*self*/, EngineView* view) {
  gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

static void my_application_activate(GApplication* application) {
#ifdef KV_STARTUP_PROBE
  startup_probe_report("activate");
#endif
  auto* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  GdkScreen* screen = gtk_window_get_screen(window);
  gboolean is_x11 = FALSE;
  const gchar* wm_name = nullptr;
#ifdef GDK_WINDOWING_X11
  if (screen != nullptr && GDK_IS_X11_SCREEN(screen)) {
    is_x11 = TRUE;
    wm_name = gdk_x11_screen_get_window_manager_name(screen);
  }
#endif
  if (my_application_use_header_bar(screen != nullptr, is_x11, wm_name)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, kTitle);
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, kTitle);
  }

  gtk_window_set_default_size(window, 1280, 720);
  // GTK names the application on the accessibility bus by the program name,
  // which must stay the id (the desktop finds the application by it), and
  // its root object takes no other name. Screen readers announce the title.
  if (AtkObject* root = atk_get_root()) {
    ATK_OBJECT_GET_CLASS(root)->get_name = [](AtkObject*) -> const gchar* { return kTitle; };
  }

  EngineProject* project = engine_project_new();
  engine_project_set_entry_point_arguments(project, self->entryPointArguments);

  EngineView* view = engine_view_new(project);
  GdkRGBA background_color;
  gdk_rgba_parse(&background_color, "#000000");
  engine_view_set_background_color(view, &background_color);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // The first page's icons come from the icon theme, whose indexes take
  // some milliseconds to read at the first lookup. Read now: until the
  // application library has loaded on its own thread, this one only waits.
  gtk_icon_theme_has_icon(gtk_icon_theme_get_for_screen(screen != nullptr ? screen : gdk_screen_get_default()),
                          "list-add-symbolic");

  // The window stays hidden until the view has its first frame.
  g_signal_connect_data(view, "first-frame", G_CALLBACK(first_frame_cb), self, nullptr, G_CONNECT_SWAPPED);
  gtk_widget_realize(GTK_WIDGET(view));

  fl_register_plugins(view);
  g_object_unref(project);
}

static gboolean my_application_local_command_line(GApplication* application,
                                                  gchar*** arguments,
                                                  int* exit_status) {
  auto* self = MY_APPLICATION(application);
  // With an empty argument vector there is no program name to skip.
  gchar** argv = *arguments;
  self->entryPointArguments = g_strdupv(argv != nullptr && argv[0] != nullptr ? argv + 1 : argv);
  if (self->entryPointArguments == nullptr) self->entryPointArguments = g_new0(gchar*, 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

// On the thread that loaded the application library: the system database's
// key derivation starts as soon as the key read ahead is there too, rather
// than once the main loop gets round to the application's read of it. The
// wait is the key store's own time limit, and holds up nothing else.
static void open_system_database_ahead(GModule* module) {
  gpointer symbol = nullptr;
  if (!g_module_symbol(module, KV_SYSTEM_DATABASE_AHEAD, &symbol) || symbol == nullptr) return;
  secure_key_store_plugin_use_prefetched(
      KV_SYSTEM_KEY_ENTRY,
      [](const gchar* key, gpointer open) {
        // A secret stored as something other than text has no key to give.
        if (key != nullptr) reinterpret_cast<KvSystemDatabaseAhead>(open)(key);
      },
      symbol);
}

static void my_application_startup(GApplication* application) {
#ifdef KV_STARTUP_PROBE
  startup_probe_report("startup");
#endif
  // The application asks for the system key first thing, and the key
  // derivation waits for it. Read now, beside the toolkit's start-up and the
  // application library's load, it is there when asked for. Only read: a
  // missing key is still the application's to handle. Started before the
  // library's load, which would hold up the start of the reading thread.
  secure_key_store_plugin_prefetch(KV_SYSTEM_KEY_ENTRY);
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
  // Registered and started: the application library can load now without
  // holding the toolkit up (engine_preload.cc says why not sooner).
  engine_preload_app_library(open_system_database_ahead);
#ifdef KV_STARTUP_PROBE
  startup_probe_report("started");
#endif
}

static void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  auto* self = MY_APPLICATION(object);
  // Cleared before freeing, so a second dispose frees nothing twice.
  g_clear_pointer(&self->entryPointArguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
}

static void my_application_init(MyApplication* /*self*/) {}

MyApplication* my_application_new(void) {
  g_set_prgname(KV_APP_ID);
  return MY_APPLICATION(g_object_new(my_application_get_type(),
                                     "application-id", KV_APP_ID,
                                     "flags", G_APPLICATION_NON_UNIQUE,
                                     nullptr));
}
