/*
 * Tracks whether the desktop prefers light or dark and reports changes through a callback. It
 * starts from the GTK theme name, then asynchronous D-Bus steps create the portal proxy, subscribe
 * to its signal and read the present value. Replies and signals both end in setFromColorScheme()
 * and set(), which compares with current_ before notifying. The callbacks carry a plain pointer to
 * the object, so the destructor has to cut them off.
 */
#include "core/theme/system_brightness.h"

#include <gtk/gtk.h>

#include <string>

namespace klemvora {

namespace {

Brightness brightnessFromGtkTheme() {
  gchar* name = nullptr;
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return Brightness::light;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  // The suffix match is case-sensitive: "Adwaita-dark" is dark, "Adwaita" is light. An unset name
  // stays null and counts as light.
  const bool dark = name != nullptr && g_str_has_suffix(name, "-dark");
  g_free(name);
  return dark ? Brightness::dark : Brightness::light;
}

constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

}  // namespace

SystemBrightness::SystemBrightness(Changed changed)
    : changed_(std::move(changed)), current_(brightnessFromGtkTheme()), cancellable_(g_cancellable_new()) {
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr,
                           "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Settings", cancellable_, onPortalProxy, this);
}

SystemBrightness::~SystemBrightness() {
  // A pending operation still calls back after destruction. Cancelling makes it finish with an
  // error, and both callbacks return on an error before using their data pointer.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (portal_ != nullptr) {
    // A call in flight can hold its own reference to the proxy, so dropping ours need not end its
    // signals.
    g_signal_handlers_disconnect_by_data(portal_, this);
    g_object_unref(portal_);
  }
}

void SystemBrightness::onPortalProxy(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
  if (proxy == nullptr) {
    // Cancelled means `data` is gone; anything else means no portal.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) g_debug("No desktop portal: %s", error->message);
    g_error_free(error);
    return;
  }
  auto* self = static_cast<SystemBrightness*>(data);
  // The reference from the finish call passes to portal_ and is released in the destructor.
  self->portal_ = proxy;
  // Connected before the read is sent, so a change arriving in between is not missed.
  g_signal_connect(proxy, "g-signal", G_CALLBACK(onPortalSignal), self);
  g_dbus_proxy_call(proxy, "Read", g_variant_new("(ss)", kNamespace, kKey), G_DBUS_CALL_FLAGS_NONE, 2000,
                    self->cancellable_, onPortalRead, self);
}

void SystemBrightness::onPortalRead(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
  if (reply == nullptr) {
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) g_debug("No colour scheme: %s", error->message);
    g_error_free(error);
    return;
  }
  // The value comes as (v) holding a v holding the u.
  if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) {
    g_variant_unref(reply);
    return;
  }
  GVariant* outer = nullptr;
  g_variant_get(reply, "(v)", &outer);
  GVariant* value = outer;
  // Each round takes a reference to the inner value before dropping its wrapper, leaving one
  // reference to release below. A doubly wrapped 1 needs one round, since g_variant_get already
  // removed the first layer.
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  static_cast<SystemBrightness*>(data)->setFromColorScheme(value);
  if (value != nullptr) g_variant_unref(value);
  g_variant_unref(reply);
}

void SystemBrightness::onPortalSignal(GDBusProxy*, const gchar*, const gchar* signal, GVariant* parameters,
                                      gpointer data) {
  if (g_strcmp0(signal, "SettingChanged") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from parameters; value is a new reference and is released whether
  // or not the key matches.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
    static_cast<SystemBrightness*>(data)->setFromColorScheme(value);
  }
  g_variant_unref(value);
}

void SystemBrightness::setFromColorScheme(GVariant* value) {
  // 1 prefers dark, 2 prefers light, 0 has no preference.
  if (value == nullptr || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return;
  // Numbers other than 1 and 2 read the GTK theme name again, so 0 under "Adwaita-dark" still
  // gives dark.
  const guint32 scheme = g_variant_get_uint32(value);
  set(scheme == 1 ? Brightness::dark : scheme == 2 ? Brightness::light : brightnessFromGtkTheme());
}

void SystemBrightness::set(Brightness brightness) {
  // A portal reply that confirms the starting guess causes no notification.
  if (brightness == current_) return;
  current_ = brightness;
  // Called from D-Bus callbacks: nothing may escape into GLib.
  try {
    if (changed_) changed_(brightness);
  } catch (const std::exception& e) {
    g_warning("The theme could not follow the desktop: %s", e.what());
  } catch (...) {
    g_warning("The theme could not follow the desktop");
  }
}

}  // namespace klemvora
