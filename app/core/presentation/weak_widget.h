#pragma once

#include <gtkmm.h>

namespace klemvora {

// A widget remembered without keeping it alive: get() is null once it has
// been destroyed. For the control that gets the focus back when a dialog or
// a drawer closes, which may be gone by then.
class WeakWidget {
 public:
  WeakWidget() { g_weak_ref_init(&ref_, nullptr); }
  ~WeakWidget() { g_weak_ref_clear(&ref_); }
  WeakWidget(const WeakWidget&) = delete;
  WeakWidget& operator=(const WeakWidget&) = delete;

  void set(Gtk::Widget* widget) { g_weak_ref_set(&ref_, widget != nullptr ? widget->gobj() : nullptr); }
  [[nodiscard]] Gtk::Widget* get() const {
    auto* object = static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_)));
    if (object == nullptr) return nullptr;
    // Only the main thread destroys widgets, so it stays while the caller uses it.
    g_object_unref(object);
    return Glib::wrap(GTK_WIDGET(object));
  }

  // Gives the focus back to the widget if it is still on screen and can
  // take it; false when it cannot.
  bool refocus() const {
    Gtk::Widget* widget = get();
    if (widget == nullptr || !widget->get_is_drawable() || !widget->is_sensitive() || !widget->get_can_focus()) {
      return false;
    }
    widget->grab_focus();
    return true;
  }

 private:
  GWeakRef ref_;
};

}  // namespace klemvora
