#pragma once

// Helpers of the screen tests: run the main loop until something holds, read
// what the theme's stylesheet made of a widget, and save a window's picture.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/theme/palette.h"
#include "support/main_loop.h"

namespace klemvora::testing {

// The screen tests' name for it; they also call it just to let time pass.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  return runMainLoopUntil(done, timeout);
}

// Lets every pending event and idle callback run.
inline void settle() {
  auto context = Glib::MainContext::get_default();
  for (int i = 0; i < 50; ++i) {
    while (context->iteration(false)) {
    }
    g_usleep(2000);
  }
  while (context->iteration(false)) {
  }
}

// The background or text colour the style context resolved, as "#rrggbb".
inline std::string cssColor(Gtk::Widget& widget, const char* property) {
  GdkRGBA* rgba = nullptr;
  auto* context = widget.get_style_context()->gobj();
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &rgba, nullptr);
  if (rgba == nullptr) return "";
  const Rgb rgb{static_cast<std::uint8_t>(rgba->red * 255 + 0.5), static_cast<std::uint8_t>(rgba->green * 255 + 0.5),
                static_cast<std::uint8_t>(rgba->blue * 255 + 0.5)};
  gdk_rgba_free(rgba);
  return rgb.css();
}

inline int cssInt(Gtk::Widget& widget, const char* property) {
  int value = -1;
  auto* context = widget.get_style_context()->gobj();
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &value, nullptr);
  return value;
}

// Which corners of `widget`, drawn on its own, are cut round by more than a
// small radius: the pixel 2 in from each corner (top-left, top-right,
// bottom-left, bottom-right) is transparent only when the radius there
// exceeds about 7.
struct Corners {
  bool topLeft, topRight, bottomLeft, bottomRight;
  bool operator==(const Corners&) const = default;
};
inline Corners roundCorners(Gtk::Widget& widget) {
  const int width = widget.get_allocated_width();
  const int height = widget.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->flush();
  const auto transparent = [&](int x, int y) {
    const unsigned char* pixel = surface->get_data() + y * surface->get_stride() + x * 4;
    return pixel[3] == 0;  // alpha, native-endian ARGB32
  };
  return {transparent(2, 2), transparent(width - 3, 2), transparent(2, height - 3),
          transparent(width - 3, height - 3)};
}

// Saves what `window` shows as a PNG file, for the screenshot tests.
inline void savePicture(Gtk::Window& window, const std::string& file) {
  // Taken once the whole window has painted again, twice: a layer shown just
  // before (a sheet's scrim is a window of its own) reads black until its
  // first paint, and a loaded machine may not have painted it within settle().
  GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
  for (int frame = 0; frame < 2; ++frame) {
    const gint64 before = gdk_frame_clock_get_frame_counter(clock);
    window.queue_draw();
    runUntil([&] { return gdk_frame_clock_get_frame_counter(clock) > before; }, std::chrono::seconds(3));
  }
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(window.get_window()->gobj(), 0, 0, window.get_allocated_width(),
                                               window.get_allocated_height());
  ASSERT_NE(shot, nullptr);
  GError* error = nullptr;
  EXPECT_TRUE(gdk_pixbuf_save(shot, file.c_str(), "png", &error, nullptr)) << (error ? error->message : "");
  if (error != nullptr) g_error_free(error);
  g_object_unref(shot);
}

// The folder named by KV_SHOT_DIR, made if missing, where the screenshot tests
// save their pictures; a fatal failure when it is not set.
inline void shotDir(std::string& dir) {
  const char* env = g_getenv("KV_SHOT_DIR");
  ASSERT_NE(env, nullptr) << "set KV_SHOT_DIR to the folder for the pictures";
  g_mkdir_with_parents(env, 0755);
  dir = env;
}

// Escape, as the keyboard sends it to the window.
inline void pressEscape(Gtk::Window& window) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->key.keyval = GDK_KEY_Escape;
  gtk_window_propagate_key_event(window.gobj(), &event->key);
  gdk_event_free(event);
}

// A key as the keyboard sends it to the window: the window's own handlers,
// the focused control and those around it all have their turn.
inline void pressKey(Gtk::Window& window, guint keyval, guint modifiers = 0) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->key.keyval = keyval;
  event->key.state = modifiers;
  event->key.send_event = TRUE;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(GTK_WIDGET(window.gobj()), event);
  gdk_event_free(event);
  settle();
}

// A click on the top-left corner of the scrim under `dialog`: outside a
// centred dialog or a bottom sheet.
inline void clickOutside(Gtk::Widget& dialog) {
  Gtk::Widget* scrim = dialog.get_parent();
  while (scrim != nullptr && !scrim->get_style_context()->has_class("kv-scrim")) scrim = scrim->get_parent();
  ASSERT_NE(scrim, nullptr);
  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  event->button.window = GDK_WINDOW(g_object_ref(scrim->get_window()->gobj()));
  event->button.button = GDK_BUTTON_PRIMARY;
  event->button.x = 2;
  event->button.y = 2;
  scrim->event(event);
  gdk_event_free(event);
}

}  // namespace klemvora::testing
