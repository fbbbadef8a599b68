#include "core/presentation/focus_panes.h"

#include <vector>

#include "core/presentation/weak_widget.h"

namespace klemvora {
namespace {

constexpr const char* kPaneKey = "kv-focus-pane";
constexpr const char* kLastFocusKey = "kv-focus-pane-last";

bool isPane(Gtk::Widget& widget) { return g_object_get_data(G_OBJECT(widget.gobj()), kPaneKey) != nullptr; }

// The panes on show under `widget`, in the order of the widget tree (which
// is the order on screen: the sidebar, then the list, then the detail).
void collectPanes(Gtk::Widget& widget, std::vector<Gtk::Widget*>& panes) {
  // A page the stack does not show and anything behind a dialog or an open
  // drawer are out of the keyboard's reach.
  if (!widget.get_mapped() || !widget.is_sensitive()) return;
  const std::size_t before = panes.size();
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectPanes(*child, panes);
  }
  if (isPane(widget) && panes.size() == before) panes.push_back(&widget);
}

WeakWidget& lastFocus(Gtk::Widget& pane) {
  auto* object = G_OBJECT(pane.gobj());
  auto* last = static_cast<WeakWidget*>(g_object_get_data(object, kLastFocusKey));
  if (last == nullptr) {
    last = new WeakWidget();
    g_object_set_data_full(object, kLastFocusKey, last, [](gpointer data) { delete static_cast<WeakWidget*>(data); });
  }
  return *last;
}

bool enterPane(Gtk::Widget& pane) {
  WeakWidget& last = lastFocus(pane);
  Gtk::Widget* remembered = last.get();
  if (remembered != nullptr && remembered->is_ancestor(pane) && last.refocus()) return true;
  // As Tab would enter it from outside: its first control.
  return pane.child_focus(Gtk::DIR_TAB_FORWARD);
}

}  // namespace

void markFocusPane(Gtk::Widget& pane) { g_object_set_data(G_OBJECT(pane.gobj()), kPaneKey, GINT_TO_POINTER(1)); }

bool moveFocusToNextPane(Gtk::Widget& root, bool backward) {
  auto* window = dynamic_cast<Gtk::Window*>(root.get_toplevel());
  if (window == nullptr) return false;
  std::vector<Gtk::Widget*> panes;
  collectPanes(root, panes);
  const int count = static_cast<int>(panes.size());
  if (count == 0) return false;

  Gtk::Widget* focus = window->get_focus();
  int current = -1;
  for (int i = 0; i < count && focus != nullptr; ++i) {
    if (focus == panes[i] || focus->is_ancestor(*panes[i])) current = i;
  }
  if (current >= 0) lastFocus(*panes[current]).set(focus);

  const int step = backward ? -1 : 1;
  // From outside every pane, forward starts at the first, backward at the last.
  int index = current >= 0 ? current : (backward ? 0 : count - 1);
  for (int tried = 0; tried < count; ++tried) {
    index = (index + step + count) % count;
    if (index == current) break;
    if (enterPane(*panes[index])) {
      // Moved by the keyboard: the focus ring shows where it went.
      window->set_focus_visible(true);
      return true;
    }
  }
  return false;
}

}  // namespace klemvora
