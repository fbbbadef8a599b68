#pragma once

// What every page of an open organization is built from: the app bar with
// the menu button.

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/routing/app_screens.h"

namespace klemvora {

class AppMenuButton;
class ProviderContainer;
class Router;

// Runs `navigate` on the application's router once the current event is
// handled. A navigation may take down the page (and the button) that asked
// for it, which must not happen while that button is still handling its
// click. Dropped when the router is gone by then.
void navigateSoon(ProviderContainer& container, std::function<void(Router&)> navigate);

// The app bar of an organization's page: the menu button, then the page's
// title. A list page puts it over its list only.
class OrganizationAppBar : public Gtk::Box {
 public:
  explicit OrganizationAppBar(const Glib::ustring& title);
  ~OrganizationAppBar() override;

  [[nodiscard]] AppMenuButton& menuButton() { return *menuButton_; }

 private:
  std::unique_ptr<AppMenuButton> menuButton_;
  Gtk::Label title_;
};

// A page of an open organization: the app bar over the page's content.
class OrganizationPage : public Gtk::Box {
 public:
  explicit OrganizationPage(const Glib::ustring& title);

  // Where the page puts its content (fills the rest of the page).
  [[nodiscard]] Gtk::Box& body() { return body_; }
  [[nodiscard]] AppMenuButton& menuButton() { return appBar_.menuButton(); }

 private:
  OrganizationAppBar appBar_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
};

// A page not built yet: the app bar with its title, and the menu button so
// the drawer opens on narrow windows.
[[nodiscard]] std::unique_ptr<PageView> makeOrganizationPlaceholderPage(const Glib::ustring& title);

}  // namespace klemvora
