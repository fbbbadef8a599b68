/*
 * Climbs from the widget to its toplevel and measures the window's child, falling back to the
 * toplevel's or the widget's own allocation.
 */
#include "core/theme/window_width.h"

namespace klemvora {

int windowWidth(Gtk::Widget& widget) {
  Gtk::Widget* top = widget.get_toplevel();
  if (top == nullptr || !top->get_is_toplevel()) return widget.get_allocated_width();
  if (auto* window = dynamic_cast<Gtk::Window*>(top); window != nullptr && window->get_child() != nullptr) {
    return window->get_child()->get_allocated_width();
  }
  return top->get_allocated_width();
}

}  // namespace klemvora
