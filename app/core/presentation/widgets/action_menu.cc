/*
 * Builds a button whose popover holds a vertical box of flat buttons, one per entry. The
 * constructor joins box, popover and button once; addItem then appends a row and returns it, so
 * the caller can adjust it further. A click on a row closes the popover first and leaves the
 * entry's action to an idle callback.
 */
#include "core/presentation/widgets/action_menu.h"

#include <utility>

#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_icon_button.h"

namespace klemvora {

ActionMenu::ActionMenu(const Glib::ustring& purpose) : menu_(std::make_unique<Gtk::Popover>()) {
  menu_->get_style_context()->add_class("kv-menu");
  menu_->set_position(Gtk::POS_BOTTOM);
  menu_->add(items_);
  // The show_all() below reaches the button's own children but not the popover's content, so the
  // box is shown here.
  items_.show();
  image_.set_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
  image_.set_pixel_size(20);
  add(image_);
  set_popover(*menu_);
  set_relief(Gtk::RELIEF_NONE);
  set_tooltip_text(purpose);
  get_style_context()->add_class("kv-icon-button");
  setAccessibleName(*this, purpose);
  show_all();
}

ActionMenu::~ActionMenu() = default;

Gtk::Button& ActionMenu::addItem(const char* iconName, const Glib::ustring& text, bool danger,
                                 std::function<void()> chosen) {
  auto* item = Gtk::make_managed<Gtk::Button>();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(iconName, Gtk::ICON_SIZE_MENU);
  image->set_pixel_size(20);
  box->pack_start(*image, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  item->add(*box);
  item->set_relief(Gtk::RELIEF_NONE);
  item->get_style_context()->add_class("kv-menu-item");
  if (danger) item->get_style_context()->add_class("kv-danger");
  setAccessibleName(*item, text);
  // A row of a menu to assistive technologies, as a Gtk::Menu's would be.
  if (auto accessible = item->get_accessible()) accessible->set_role(Atk::ROLE_MENU_ITEM);
  item->signal_clicked().connect([this, chosen = std::move(chosen)] {
    menu_->popdown();
    // An entry with an empty action just closes the menu. Tying the callback to this button drops
    // the action if the button is destroyed before the idle callback runs.
    if (chosen) later(*this, chosen);
  });
  items_.pack_start(*item, false, false);
  item->show_all();
  return *item;
}

}  // namespace klemvora
