/*
 * A container widget that loads the application library and shows the pages it supplies. The first
 * realize queues start_application(), which opens the project's library, finds the entry point and
 * calls it with the view; a failure at any of these steps puts an error label in place of the
 * pages. Both pages and label go through engine_view_set_content(), whose first widget also
 * schedules the one "first-frame" signal. The two queued sources hold a bare pointer to the view,
 * so dispose has to cancel them.
 */
#include "engine_view.h"

#include <gmodule.h>

#include <cstdio>

#include "engine_app.h"
#ifdef KV_STARTUP_PROBE
#include "startup_probe.h"
#endif

struct _EngineView {
  GtkBin parent_instance;
  EngineProject* project;
  EngineMessenger* messenger;
  GdkRGBA background;
  // Both source ids are 0 when nothing is queued. Each callback resets its own id before doing
  // anything else, so dispose never removes a source that has already run.
  guint start_source;
  guint first_frame_source;
  gboolean started;
  // Set when the signal is queued and never reset, so later content does not emit it again; the
  // flag below turns true only when the signal goes out.
  gboolean first_frame_scheduled;
  gboolean first_frame_emitted;
};

G_DEFINE_TYPE(EngineView, engine_view, GTK_TYPE_BIN)

enum { SIGNAL_FIRST_FRAME, N_SIGNALS };
static guint view_signals[N_SIGNALS];

namespace {

gboolean emit_first_frame(gpointer data) {
  auto* self = ENGINE_VIEW(data);
  self->first_frame_source = 0;
  // Set before the emission, so a signal handler that asks the view already gets TRUE.
  self->first_frame_emitted = TRUE;
  g_signal_emit(self, view_signals[SIGNAL_FIRST_FRAME], 0);
  return G_SOURCE_REMOVE;
}

// Shown when the application cannot start, so the window never stays hidden.
// The page says in Russian what the user can do; the system's own text goes
// to standard error, written as it is (no locale conversion of Cyrillic).
void show_start_error(EngineView* self, const gchar* message) {
  fprintf(stderr, "Клемвора: не удалось запустить приложение: %s\n", message);
  fflush(stderr);
  GtkWidget* label = gtk_label_new(
      "Не удалось запустить Клемвору: файлы программы повреждены или установлены не полностью.\n\n"
      "Переустановите программу. Подробности записаны в стандартный поток ошибок.");
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_widget_set_margin_start(label, 24);
  gtk_widget_set_margin_end(label, 24);
  gtk_widget_show(label);
  // Going through the normal content path means "first-frame" is scheduled for the error label
  // too.
  engine_view_set_content(self, label);
}

gboolean start_application(gpointer data) {
  auto* self = ENGINE_VIEW(data);
  self->start_source = 0;
  const gchar* path = engine_project_get_app_library_path(self->project);

  // Local binding keeps the library's symbols from being used to resolve those of libraries loaded
  // later.
  GModule* module = g_module_open(path, G_MODULE_BIND_LOCAL);
  if (module == nullptr) {
    show_start_error(self, g_module_error());
    return G_SOURCE_REMOVE;
  }
  // The application's code and types live for the rest of the process.
  g_module_make_resident(module);

  gpointer symbol = nullptr;
  // A lookup can succeed and still yield a null address, so both are checked before the call.
  if (!g_module_symbol(module, ENGINE_APP_ENTRY_POINT, &symbol) || symbol == nullptr) {
    g_autofree gchar* message =
        g_strdup_printf("%s has no entry point \"%s\"", path, ENGINE_APP_ENTRY_POINT);
    show_start_error(self, message);
    return G_SOURCE_REMOVE;
  }

  auto entry_point = reinterpret_cast<EngineAppEntryPoint>(symbol);
  g_autoptr(GError) error = nullptr;
  if (!entry_point(self, engine_project_get_entry_point_arguments(self->project), &error)) {
    // The entry point may return FALSE without setting an error, hence the fallback text.
    show_start_error(self, error != nullptr ? error->message : "unknown error");
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

static void engine_view_realize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(engine_view_parent_class)->realize(widget);
  auto* self = ENGINE_VIEW(widget);
  // The entry point runs in an idle, so whoever realized the view can finish
  // setting it up (registering the plugins) before the application calls them.
  if (!self->started) {
    self->started = TRUE;
    self->start_source = g_idle_add_full(G_PRIORITY_DEFAULT, start_application, self, nullptr);
  }
}

static gboolean engine_view_draw(GtkWidget* widget, cairo_t* cr) {
  auto* self = ENGINE_VIEW(widget);
  // The view has no window of its own, so it paints its background here, before the parent class
  // draws the child on top.
  gdk_cairo_set_source_rgba(cr, &self->background);
  cairo_paint(cr);
  const gboolean handled = GTK_WIDGET_CLASS(engine_view_parent_class)->draw(widget, cr);
#ifdef KV_STARTUP_PROBE
  static gboolean reported = FALSE;
  if (!reported) {
    reported = TRUE;
    startup_probe_report("frame");
  }
#endif
  return handled;
}

static void engine_view_dispose(GObject* object) {
  auto* self = ENGINE_VIEW(object);
  // Cancelled before the project and messenger are released, since start_application() reads the
  // project. Clearing also makes a second dispose harmless, as GTK may run it more than once.
  g_clear_handle_id(&self->start_source, g_source_remove);
  g_clear_handle_id(&self->first_frame_source, g_source_remove);
  g_clear_object(&self->project);
  g_clear_object(&self->messenger);
  G_OBJECT_CLASS(engine_view_parent_class)->dispose(object);
}

static void engine_view_class_init(EngineViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = engine_view_dispose;
  GTK_WIDGET_CLASS(klass)->realize = engine_view_realize;
  GTK_WIDGET_CLASS(klass)->draw = engine_view_draw;

  view_signals[SIGNAL_FIRST_FRAME] = g_signal_new(
      "first-frame", ENGINE_TYPE_VIEW, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

static void engine_view_init(EngineView* self) {
  self->messenger = engine_messenger_new();
  self->background = GdkRGBA{0.0, 0.0, 0.0, 1.0};
  // Without its own GdkWindow the view draws into its parent's, which is why the draw method has
  // to fill the background.
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
  // Not focusable itself: a focusable container keeps the focus and never
  // passes it on to the application's controls.
}

EngineView* engine_view_new(EngineProject* project) {
  g_return_val_if_fail(ENGINE_IS_PROJECT(project), nullptr);
  auto* self = ENGINE_VIEW(g_object_new(ENGINE_TYPE_VIEW, nullptr));
  // The project arrives only after construction, but before the view can be realized, so
  // start_application() finds it set.
  self->project = ENGINE_PROJECT(g_object_ref(project));
  return self;
}

void engine_view_set_background_color(EngineView* view, const GdkRGBA* color) {
  g_return_if_fail(ENGINE_IS_VIEW(view) && color != nullptr);
  view->background = *color;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

EngineMessenger* engine_view_get_messenger(EngineView* view) {
  g_return_val_if_fail(ENGINE_IS_VIEW(view), nullptr);
  return view->messenger;
}

EnginePluginRegistrar* engine_view_get_registrar_for_plugin(EngineView* view, const gchar* plugin_name) {
  g_return_val_if_fail(ENGINE_IS_VIEW(view), nullptr);
  // Each call creates a new registrar, and the caller owns the reference returned.
  return engine_plugin_registrar_new(plugin_name, view->messenger, GTK_WIDGET(view));
}

void engine_view_set_content(EngineView* view, GtkWidget* content) {
  g_return_if_fail(ENGINE_IS_VIEW(view));
  g_return_if_fail(content == nullptr || GTK_IS_WIDGET(content));
  GtkWidget* old = gtk_bin_get_child(GTK_BIN(view));
  // Setting the current child again must stop here: the removal below could destroy the very
  // widget about to be added.
  if (old == content) return;
  // A GtkBin holds a single child, so the old one has to leave first. It is destroyed unless
  // someone else holds a reference.
  if (old != nullptr) gtk_container_remove(GTK_CONTAINER(view), old);
  if (content != nullptr) {
    gtk_container_add(GTK_CONTAINER(view), content);
    if (!view->first_frame_scheduled) {
      view->first_frame_scheduled = TRUE;
      // Idle priority ranks below GTK's own resizing and redrawing, so layout and drawing already
      // due for the new content go before the signal. Null content does not get here and leaves
      // the signal for the first real widget.
      view->first_frame_source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, emit_first_frame, view, nullptr);
    }
  }
}

gboolean engine_view_get_first_frame_emitted(EngineView* view) {
  g_return_val_if_fail(ENGINE_IS_VIEW(view), FALSE);
  // Lets code that connects late find out that the signal has already gone out, as it will not be
  // repeated.
  return view->first_frame_emitted;
}
