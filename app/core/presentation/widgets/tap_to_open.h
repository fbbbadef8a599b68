#pragma once

#include <gtkmm.h>

#include <functional>

namespace klemvora {

// Makes a read-only `entry` open what `open` shows (a picker) on a tap of
// the field or its icon, Enter or Space, as a button would.
inline void openOnTap(Gtk::Entry& entry, const std::function<void()>& open) {
  entry.signal_icon_release().connect([open](Gtk::EntryIconPosition, const GdkEventButton*) { open(); });
  entry.signal_activate().connect(open);
  entry.signal_button_release_event().connect(
      [open](GdkEventButton* event) {
        if (event->button != 1) return false;
        open();
        return true;
      },
      false);
  entry.signal_key_press_event().connect(
      [open](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_space && event->keyval != GDK_KEY_KP_Space) return false;
        open();
        return true;
      },
      false);
}

}  // namespace klemvora
