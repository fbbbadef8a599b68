#pragma once

#include <gtkmm.h>

#include <functional>

namespace klemvora {

class AppIconButton;

// The bar at the top of a page: its title and, on a page opened over
// another one, the back button ("Назад") before it. Escape, Alt+Left and the
// mouse's back button do what the back button does (the root view handles
// those for every such page).
class PageHeader : public Gtk::Box {
 public:
  explicit PageHeader(const Glib::ustring& title, std::function<void()> back = {});

  // Null on a page without a way back.
  [[nodiscard]] Gtk::Button* backButton() const;
  [[nodiscard]] Gtk::Label& titleLabel() { return title_; }

 private:
  AppIconButton* back_ = nullptr;
  Gtk::Label title_;
};

}  // namespace klemvora
