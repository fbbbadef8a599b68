#include "core/presentation/keyboard_focus_scroll.h"

#include <gtk/gtk.h>

namespace klemvora {
namespace {

// Scrolls `focus` into view in every scrolled window around it, the innermost
// first, so a field in a scrolled sheet inside a scrolled page shows in both.
// Only scrolled windows whose child is a viewport are moved: lists, trees and
// text views scroll their own rows and cursor.
void scrollIntoView(GtkWidget* focus) {
  if (!gtk_widget_get_mapped(focus)) return;
  for (GtkWidget* ancestor = gtk_widget_get_parent(focus); ancestor; ancestor = gtk_widget_get_parent(ancestor)) {
    if (!GTK_IS_SCROLLED_WINDOW(ancestor)) continue;
    GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(ancestor));
    if (!GTK_IS_VIEWPORT(viewport)) continue;
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(viewport));
    if (!content || !gtk_widget_is_ancestor(focus, content)) continue;
    int x = 0;
    int y = 0;
    if (!gtk_widget_translate_coordinates(focus, content, 0, 0, &x, &y)) continue;
    const int height = gtk_widget_get_allocated_height(focus);
    const int width = gtk_widget_get_allocated_width(focus);
    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(ancestor);
    // The content's own coordinates are the adjustments' values.
    gtk_adjustment_clamp_page(gtk_scrolled_window_get_vadjustment(scrolled), y, y + height);
    gtk_adjustment_clamp_page(gtk_scrolled_window_get_hadjustment(scrolled), x, x + width);
  }
}

gboolean onSetFocus(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2) return TRUE;
  auto* focus = static_cast<GtkWidget*>(g_value_get_object(&values[1]));
  if (focus) scrollIntoView(focus);
  return TRUE;  // stays installed
}

}  // namespace

void keepKeyboardFocusInView() {
  static const bool installed = [] {
    g_signal_add_emission_hook(g_signal_lookup("set-focus", GTK_TYPE_WINDOW), 0, onSetFocus, nullptr, nullptr);
    return true;
  }();
  (void)installed;
}

}  // namespace klemvora
