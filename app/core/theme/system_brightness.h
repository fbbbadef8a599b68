#pragma once

#include <gio/gio.h>

#include <functional>

#include "core/theme/palette.h"

namespace klemvora {

// The desktop's light or dark preference, from the desktop portal's
// appearance setting, and its changes while the application runs. Without a
// portal, the GTK theme's name decides ("...-dark" is dark).
class SystemBrightness {
 public:
  using Changed = std::function<void(Brightness)>;

  explicit SystemBrightness(Changed changed);
  ~SystemBrightness();
  SystemBrightness(const SystemBrightness&) = delete;
  SystemBrightness& operator=(const SystemBrightness&) = delete;

  [[nodiscard]] Brightness current() const { return current_; }

 private:
  static void onPortalProxy(GObject* source, GAsyncResult* result, gpointer self);
  static void onPortalRead(GObject* source, GAsyncResult* result, gpointer self);
  static void onPortalSignal(GDBusProxy* proxy, const gchar* sender, const gchar* signal, GVariant* parameters,
                             gpointer self);
  void set(Brightness brightness);
  void setFromColorScheme(GVariant* value);

  Changed changed_;
  Brightness current_;
  GCancellable* cancellable_;
  GDBusProxy* portal_ = nullptr;
};

}  // namespace klemvora
