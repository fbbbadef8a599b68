#pragma once

// What the window shows before the application's root view: a waiting line
// while the system key and the system database come, or why start-up
// stopped. In the theme's colours, like every page after it.

#include <gtkmm.h>

#include <string>

#include "app/start_failure.h"

namespace klemvora {

class StartPage : public Gtk::Box {
 public:
  // A spinner and `text`.
  explicit StartPage(const std::string& text);
  // The failure's title and its text; its detail is for standard error.
  explicit StartPage(const StartFailure& failure);

  // The page's rules in the application stylesheet; every page adds them.
  // Added before the theme's first load, they are parsed with it.
  static void installStyles();

  [[nodiscard]] const Gtk::Label& titleLabel() const { return title_; }
  [[nodiscard]] const Gtk::Label& textLabel() const { return text_; }

 private:
  void build();

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Image icon_;
  Gtk::Spinner spinner_;
  Gtk::Label title_;
  Gtk::Label text_;
};

}  // namespace klemvora
