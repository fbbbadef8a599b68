#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

namespace klemvora {

// The three-dots button of a row ("Действия с номером") and its menu. A
// popover rather than a Gtk::Menu: it is drawn in the theme's colours with
// rounded corners, where a menu window takes GTK's own. A chosen entry's
// action runs once the menu has closed and the click is over, as it may
// rebuild the row that holds the button.
class ActionMenu : public Gtk::MenuButton {
 public:
  explicit ActionMenu(const Glib::ustring& purpose);
  ~ActionMenu() override;

  // Adds an entry at the end; `danger` draws it in the error colour.
  Gtk::Button& addItem(const char* iconName, const Glib::ustring& text, bool danger, std::function<void()> chosen);
  [[nodiscard]] Gtk::Popover& menu() { return *menu_; }

 private:
  std::unique_ptr<Gtk::Popover> menu_;
  Gtk::Box items_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Image image_;
};

}  // namespace klemvora
