// The baseline of the start-up benchmark: the least a GTK 3 program does to
// show a 1280x720 window. It reports its first frame as the others do.

#include <gtk/gtk.h>

#include "startup_probe.h"

static gboolean onDraw(GtkWidget*, cairo_t*, gpointer) {
  static gboolean reported = FALSE;
  if (!reported) {
    reported = TRUE;
    startup_probe_report("frame");
    startup_probe_report("content");
  }
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Клемвора");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect_after(window, "draw", G_CALLBACK(onDraw), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
