#include "core/presentation/widgets/app_icon_button.h"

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

void markDecorative(Gtk::Widget& icon) {
  if (auto accessible = icon.get_accessible()) {
    accessible->set_name("");
    accessible->set_role(Atk::ROLE_REDUNDANT_OBJECT);
  }
}

void setEntryIcon(Gtk::Entry& entry, Gtk::EntryIconPosition position, const Glib::ustring& iconName,
                  const Glib::ustring& purpose) {
  entry.set_icon_from_icon_name(iconName, position);
  entry.set_icon_tooltip_text(purpose, position);
  // The entry's accessible children are its icons, the primary one first.
  const bool hasPrimary = entry.get_icon_storage_type(Gtk::ENTRY_ICON_PRIMARY) != Gtk::IMAGE_EMPTY;
  const int index = position == Gtk::ENTRY_ICON_SECONDARY && hasPrimary ? 1 : 0;
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(entry.gobj()));
  if (accessible == nullptr) return;
  if (AtkObject* icon = atk_object_ref_accessible_child(accessible, index)) {
    atk_object_set_name(icon, purpose.c_str());
    g_object_unref(icon);
  }
}

Glib::ustring accessibleName(Gtk::Widget& widget) {
  auto accessible = widget.get_accessible();
  return accessible ? accessible->get_name() : Glib::ustring();
}

}  // namespace klemvora
