#pragma once

#include <gtkmm.h>

namespace klemvora {

// A button showing only an icon. Its purpose is both its tooltip and its
// accessible name, so screen readers and tests find it by that text.
class AppIconButton : public Gtk::Button {
 public:
  AppIconButton(const Glib::ustring& iconName, const Glib::ustring& purpose, int pixelSize = 20);

 private:
  Gtk::Image image_;
};

// Sets the name assistive technologies read for `widget`.
void setAccessibleName(Gtk::Widget& widget, const Glib::ustring& name);
[[nodiscard]] Glib::ustring accessibleName(Gtk::Widget& widget);
// An icon that only decorates what stands beside it: screen readers say
// nothing for it (GTK would read the English name of its icon).
void markDecorative(Gtk::Widget& icon);
// Shows `iconName` at `position` of `entry` as a control named `purpose`,
// on the accessibility bus too (which otherwise reads the icon's English
// name) and in its tooltip.
void setEntryIcon(Gtk::Entry& entry, Gtk::EntryIconPosition position, const Glib::ustring& iconName,
                  const Glib::ustring& purpose);

}  // namespace klemvora
