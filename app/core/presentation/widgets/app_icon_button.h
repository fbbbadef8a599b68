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
// Shows `text` on `label` and names the label on the bus with the words
// speech should say for it (text::spoken): "по ∞" is read "бессрочно".
void setShownText(Gtk::Label& label, const Glib::ustring& text);
// Puts `iconName` (none: no icon) at the end of `entry` (or at `position`),
// named `purpose` as its tooltip and on the accessibility bus.
void setEntryIcon(Gtk::Entry& entry, const char* iconName, const Glib::ustring& purpose,
                  Gtk::EntryIconPosition position = Gtk::ENTRY_ICON_SECONDARY);

// An icon that only decorates what stands beside it: screen readers say
// nothing for it (GTK would read the English name of its icon).
void markDecorative(Gtk::Widget& icon);

}  // namespace klemvora
