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

void setEntryIcon(Gtk::Entry& entry, const char* iconName, const Glib::ustring& purpose) {
  gtk_entry_set_icon_from_icon_name(entry.gobj(), GTK_ENTRY_ICON_SECONDARY, iconName);
  if (iconName == nullptr) return;
  gtk_entry_set_icon_tooltip_text(entry.gobj(), GTK_ENTRY_ICON_SECONDARY, purpose.c_str());
  // The toolkit names an entry's icon by its icon's (English) name.
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(entry.gobj()));
  if (accessible == nullptr) return;
  for (int i = 0; i < atk_object_get_n_accessible_children(accessible); ++i) {
    AtkObject* child = atk_object_ref_accessible_child(accessible, i);
    if (child == nullptr) continue;
    if (atk_object_get_role(child) == ATK_ROLE_ICON) atk_object_set_name(child, purpose.c_str());
    g_object_unref(child);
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
