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

Glib::ustring accessibleName(Gtk::Widget& widget) {
  auto accessible = widget.get_accessible();
  return accessible ? accessible->get_name() : Glib::ustring();
}

}  // namespace klemvora
