/*
 * Bundles what one plugin needs from its window: a name, the messenger and the view. The registrar
 * owns a copy of the name and a strong reference to the messenger, but only watches the view
 * through a weak pointer that GObject resets to null. Dispose drops the links to other objects,
 * while finalize frees the name.
 */
#include "engine_plugin_registrar.h"

struct _EnginePluginRegistrar {
  GObject parent_instance;
  gchar* plugin_name;
  EngineMessenger* messenger;
  // Weak: a plugin may keep its registrar longer than the window lives.
  GtkWidget* view;
};

G_DEFINE_TYPE(EnginePluginRegistrar, engine_plugin_registrar, G_TYPE_OBJECT)

static void engine_plugin_registrar_dispose(GObject* object) {
  auto* self = ENGINE_PLUGIN_REGISTRAR(object);
  if (self->view != nullptr) {
    // The weak pointer is the address of a field in this object. Left registered, it would make
    // the view write null into freed memory when it dies later.
    g_object_remove_weak_pointer(G_OBJECT(self->view), reinterpret_cast<gpointer*>(&self->view));
    self->view = nullptr;
  }
  // Clearing sets the field to null, so a repeated dispose does not unref the messenger twice.
  g_clear_object(&self->messenger);
  G_OBJECT_CLASS(engine_plugin_registrar_parent_class)->dispose(object);
}

static void engine_plugin_registrar_finalize(GObject* object) {
  g_free(ENGINE_PLUGIN_REGISTRAR(object)->plugin_name);
  G_OBJECT_CLASS(engine_plugin_registrar_parent_class)->finalize(object);
}

static void engine_plugin_registrar_class_init(EnginePluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = engine_plugin_registrar_dispose;
  G_OBJECT_CLASS(klass)->finalize = engine_plugin_registrar_finalize;
}

static void engine_plugin_registrar_init(EnginePluginRegistrar*) {}

EnginePluginRegistrar* engine_plugin_registrar_new(const gchar* plugin_name,
                                                   EngineMessenger* messenger,
                                                   GtkWidget* view) {
  g_return_val_if_fail(plugin_name != nullptr, nullptr);
  g_return_val_if_fail(ENGINE_IS_MESSENGER(messenger), nullptr);
  auto* self = ENGINE_PLUGIN_REGISTRAR(g_object_new(ENGINE_TYPE_PLUGIN_REGISTRAR, nullptr));
  self->plugin_name = g_strdup(plugin_name);
  self->messenger = ENGINE_MESSENGER(g_object_ref(messenger));
  self->view = view;
  if (view != nullptr) {
    // Registered on the field itself, which is why the getter can return it directly and gives
    // null after the view is gone.
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&self->view));
  }
  return self;
}

const gchar* engine_plugin_registrar_get_plugin_name(EnginePluginRegistrar* registrar) {
  g_return_val_if_fail(ENGINE_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->plugin_name;
}

EngineMessenger* engine_plugin_registrar_get_messenger(EnginePluginRegistrar* registrar) {
  g_return_val_if_fail(ENGINE_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  // The caller gets a borrowed pointer and must take its own reference to outlive the registrar.
  return registrar->messenger;
}

GtkWidget* engine_plugin_registrar_get_view(EnginePluginRegistrar* registrar) {
  g_return_val_if_fail(ENGINE_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->view;
}
