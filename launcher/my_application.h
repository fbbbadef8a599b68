#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// Creates the application; the program name and the application id are the
// same reverse-domain identifier.
MyApplication* my_application_new(void);

// The title-bar rule: a plain title only on an X11 screen whose window manager
// is not GNOME Shell; a header bar everywhere else.
gboolean my_application_use_header_bar(gboolean has_screen, gboolean is_x11, const gchar* wm_name);

G_END_DECLS
