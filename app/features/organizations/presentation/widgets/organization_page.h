#pragma once

// What every page of an open organization is built from: the app bar with
// the menu button, a column that keeps content centred and at most a given
// width, and the style rules of the sidebar and these pages.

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

// Loads (once) the style rules of the sidebar, the drawer and the
// organization pages, in the colours of the current theme, and follows every
// later change between light and dark.
void installOrganizationStyles();

// A bin whose child gets the width `childWidth(own width)`, centred.
class CenteredColumn : public Gtk::Bin {
 public:
  using WidthRule = std::function<int(int width)>;
  explicit CenteredColumn(WidthRule childWidth);

  // At most `maxWidth` wide.
  [[nodiscard]] static WidthRule atMost(int maxWidth);
  // Inset on both sides by the detail-page padding of the width.
  [[nodiscard]] static WidthRule detailsPadding();

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  [[nodiscard]] int childWidthFor(int width) const;
  WidthRule childWidth_;
};

// A page of an open organization: an app bar led by the menu button with the
// page's title, and the page's content below it.
class OrganizationPage : public Gtk::Box {
 public:
  explicit OrganizationPage(const Glib::ustring& title);
  ~OrganizationPage() override;

  // Where the page puts its content (fills the rest of the page).
  [[nodiscard]] Gtk::Box& body() { return body_; }
  [[nodiscard]] AppMenuButton& menuButton() { return *menuButton_; }

 private:
  Gtk::Box appBar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::unique_ptr<AppMenuButton> menuButton_;
  Gtk::Label title_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
};

// A page not built yet: the app bar with its title, and the menu button so
// the drawer opens on narrow windows.
[[nodiscard]] std::unique_ptr<PageView> makeOrganizationPlaceholderPage(const Glib::ustring& title);

}  // namespace klemvora
