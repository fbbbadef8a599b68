/*
 * Builds flat buttons that show only an icon, and gives widgets the names, tooltips and roles that
 * assistive technologies read. The button's constructor and setShownText both write the name
 * through setAccessibleName, and accessibleName reads it back. Entry icons are no widgets of their
 * own, so setEntryIcon reaches their accessible objects through GTK's C interface.
 */
#include "core/presentation/widgets/app_icon_button.h"

#include "core/utils/text.h"

namespace klemvora {

AppIconButton::AppIconButton(const Glib::ustring& iconName, const Glib::ustring& purpose, int pixelSize) {
  image_.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  image_.set_pixel_size(pixelSize);
  add(image_);
  image_.show();
  set_relief(Gtk::RELIEF_NONE);
  set_tooltip_text(purpose);
  get_style_context()->add_class("kv-icon-button");
  setAccessibleName(*this, purpose);
}

void setAccessibleName(Gtk::Widget& widget, const Glib::ustring& name) {
  if (auto accessible = widget.get_accessible()) accessible->set_name(name);
}

void setShownText(Gtk::Label& label, const Glib::ustring& text) {
  label.set_text(text);
  // Named every time: a name once set no longer follows the label's text.
  setAccessibleName(label, text::spoken(text.raw()));
}

void setEntryIcon(Gtk::Entry& entry, const char* iconName, const Glib::ustring& purpose,
                  Gtk::EntryIconPosition position) {
  const auto where = static_cast<GtkEntryIconPosition>(position);
  gtk_entry_set_icon_from_icon_name(entry.gobj(), where, iconName);
  // A null name has just removed the icon, so there is nothing left to describe.
  if (iconName == nullptr) return;
  gtk_entry_set_icon_tooltip_text(entry.gobj(), where, purpose.c_str());
  // The toolkit names an entry's icon by its icon's (English) name. The
  // entry's accessible children are its icons, the one at the start first.
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(entry.gobj()));
  if (accessible == nullptr) return;
  // With icons at both ends the end icon is child 1; alone it is child 0, as a start icon is in
  // either case.
  const bool hasPrimary = entry.get_icon_storage_type(Gtk::ENTRY_ICON_PRIMARY) != Gtk::IMAGE_EMPTY;
  const int index = position == Gtk::ENTRY_ICON_SECONDARY && hasPrimary ? 1 : 0;
  // The call returns a new reference, or null when there is no such child, so a found icon must be
  // released below.
  if (AtkObject* icon = atk_object_ref_accessible_child(accessible, index)) {
    if (atk_object_get_role(icon) == ATK_ROLE_ICON) atk_object_set_name(icon, purpose.c_str());
    g_object_unref(icon);
  }
}

void markDecorative(Gtk::Widget& icon) {
  if (auto accessible = icon.get_accessible()) {
    accessible->set_name("");
    accessible->set_role(Atk::ROLE_REDUNDANT_OBJECT);
  }
}

Glib::ustring accessibleName(Gtk::Widget& widget) {
  auto accessible = widget.get_accessible();
  return accessible ? accessible->get_name() : Glib::ustring();
}

}  // namespace klemvora
