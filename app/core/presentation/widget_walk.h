#pragma once

#include <gtkmm.h>

#include <functional>

namespace klemvora {

// Calls `visit` on `root` and every widget inside it, each container's
// children in their own order (the order Tab takes through a form); stops
// at the first widget for which `visit` returns true, and returns whether
// one did.
inline bool walkWidgets(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& visit) {
  if (visit(root)) return true;
  auto* container = dynamic_cast<Gtk::Container*>(&root);
  if (container == nullptr) return false;
  for (Gtk::Widget* child : container->get_children()) {
    if (walkWidgets(*child, visit)) return true;
  }
  return false;
}

// Whether `widget` and its parents up to `root` are shown: a field on a
// stack's other page or in a closed revealer is out of the user's reach.
inline bool shownWithin(Gtk::Widget& widget, Gtk::Widget& root) {
  for (Gtk::Widget* at = &widget; at != nullptr; at = at->get_parent()) {
    if (!at->get_visible() || !at->get_child_visible()) return false;
    if (at == &root) return true;
  }
  return true;
}

}  // namespace klemvora
