/*
 * Answers channel calls by looking up the default handler for a URI's scheme and, for a launch,
 * starting it. A launch that finds a handler is answered later, from on_launched, which holds its
 * own reference to the call; other calls are answered at once. The calls share one heap-allocated
 * weak reference to the view.
 */
#include "url_opener_plugin.h"

#include <gio/gio.h>

namespace {

gboolean has_handler(const gchar* uri) {
  g_autofree gchar* scheme = g_uri_parse_scheme(uri);
  if (scheme == nullptr) return FALSE;
  g_autoptr(GAppInfo) handler = g_app_info_get_default_for_uri_scheme(scheme);
  return handler != nullptr;
}

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes over the reference added at launch and drops it on return, after the answer.
  g_autoptr(EngineMethodCall) call = static_cast<EngineMethodCall*>(data);
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    g_debug("Could not open a link: %s", error->message);
    engine_method_call_respond_success(call, g_variant_new("(b)", FALSE));
    return;
  }
  engine_method_call_respond_success(call, g_variant_new("(b)", TRUE));
}

void handle_method_call(EngineMethodCall* call, gpointer user_data) {
  auto* view_ref = static_cast<GWeakRef*>(user_data);
  const gchar* method = engine_method_call_get_method(call);
  GVariant* args = engine_method_call_get_args(call);
  // Checked before the method name, so an unknown method with other arguments gets
  // "bad_arguments".
  if (args == nullptr || !g_variant_is_of_type(args, G_VARIANT_TYPE("(s)"))) {
    engine_method_call_respond_error(call, "bad_arguments", "Expected (s uri)");
    return;
  }
  const gchar* uri = nullptr;
  // "&s" borrows the string from args, so it must not be freed.
  g_variant_get(args, "(&s)", &uri);

  if (g_str_equal(method, "canLaunch")) {
    engine_method_call_respond_success(call, g_variant_new("(b)", has_handler(uri)));
    return;
  }
  if (g_str_equal(method, "launch")) {
    if (!has_handler(uri)) {
      engine_method_call_respond_success(call, g_variant_new("(b)", FALSE));
      return;
    }
    g_autoptr(GAppLaunchContext) context = nullptr;
    // If the view is gone, the context stays null and the launch still goes ahead.
    if (g_autoptr(GtkWidget) view = GTK_WIDGET(g_weak_ref_get(view_ref)); view != nullptr) {
      context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gtk_widget_get_display(view)));
    }
    g_app_info_launch_default_for_uri_async(uri, context, nullptr, on_launched, engine_method_call_ref(call));
    return;
  }
  engine_method_call_respond_error(call, "not_implemented", method);
}

void free_view_ref(gpointer data) {
  auto* view_ref = static_cast<GWeakRef*>(data);
  // Must precede g_free: a live view still records this address and would later write to freed
  // memory.
  g_weak_ref_clear(view_ref);
  g_free(view_ref);
}

}  // namespace

void url_opener_plugin_register_with_registrar(EnginePluginRegistrar* registrar) {
  // Weak, so the handler does not keep the window alive; the view only gives
  // the launched program the display to open on.
  auto* view_ref = g_new0(GWeakRef, 1);
  g_weak_ref_init(view_ref, engine_plugin_registrar_get_view(registrar));
  engine_messenger_set_method_handler(engine_plugin_registrar_get_messenger(registrar), URL_OPENER_CHANNEL,
                                      handle_method_call, view_ref, free_view_ref);
}
