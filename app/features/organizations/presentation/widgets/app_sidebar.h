#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/routing/app_screens.h"
#include "core/presentation/weak_widget.h"
#include "core/presentation/widgets/selectable_button.h"
#include "features/organizations/presentation/controllers/menu_items.h"
#include "platform/providers/container.h"
#include "platform/scheduling.h"

namespace klemvora {

// A vertical box exactly `width` wide, whatever its children would like: a
// long organization name is cut short in the header rather than widening
// the sidebar over the page (or the drawer past the window's edge).
class FixedWidthColumn : public Gtk::Box {
 public:
  explicit FixedWidthColumn(int width) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), width_(width) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = width_; }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    minimum = natural = width_;
  }

 private:
  int width_;
};

// The frame of every page of an open organization. On a window wider than
// the medium breakpoint the sidebar (320 wide) stands beside the page and can
// be collapsed; on a narrower one it is a drawer that slides in over the
// page. The sidebar shows the organization's name and the menu; the entry of
// the page on show is highlighted (and selected on the accessibility bus).
// The open drawer is modal: the focus stays in it, the page behind is
// insensitive, and Escape closes it, giving the focus back to the control
// that opened it.
class AppSidebarLayout : public Gtk::Overlay {
 public:
  // How the sidebar is placed; `none` until the window has a width.
  enum class Mode { none, wide, narrow };

  static constexpr int kSidebarWidth = 320;

  // `pages` (the organization's page stack) stays owned by the caller.
  AppSidebarLayout(Gtk::Widget& pages, ScreenContext context);
  ~AppSidebarLayout() override;

  // The layout around `widget`, or null.
  [[nodiscard]] static AppSidebarLayout* enclosing(Gtk::Widget& widget);

  [[nodiscard]] Mode mode() const { return mode_; }
  [[nodiscard]] bool collapsed() const { return collapsed_; }
  [[nodiscard]] bool drawerOpen() const { return drawerOpen_; }
  // Whether the sidebar stands beside the page.
  [[nodiscard]] bool sidebarInline() const { return mode_ == Mode::wide && !collapsed_; }

  void toggleCollapsed();
  void openDrawer();
  void closeDrawer();

  // Emitted after the mode, the collapsed state or the drawer changed.
  [[nodiscard]] sigc::signal<void()>& signalChanged() { return changed_; }
  // Expires when the layout is destroyed.
  [[nodiscard]] AliveToken aliveToken() const { return lifeline_.token(); }

  // What the sidebar shows, for tests and assistive technologies.
  [[nodiscard]] Gtk::Label& titleLabel() { return title_; }
  [[nodiscard]] Gtk::Button& headerButton() { return headerButton_; }
  [[nodiscard]] SelectableButton& entryButton(std::size_t index) { return *entries_.at(index); }
  [[nodiscard]] std::size_t entryCount() const { return entries_.size(); }
  [[nodiscard]] std::size_t selectedIndex() const { return selected_; }
  [[nodiscard]] Gtk::Widget& sidebar() { return panel_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void buildEntries(const std::string& orgId);
  void applyMode(Mode mode);
  void arrange();
  void updateSelection();
  void choose(std::size_t index);
  void openUserGuide();

  ScreenContext context_;
  Gtk::Widget& pages_;
  Lifeline lifeline_;
  Mode mode_ = Mode::none;
  bool collapsed_ = false;
  bool drawerOpen_ = false;
  std::vector<MenuNavItem> items_;
  std::size_t selected_ = 0;

  // Page row: the inline slot of the sidebar, then the pages.
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box inlineSlot_{Gtk::ORIENTATION_VERTICAL};
  // Drawer layer over the page: the drawer and a scrim that closes it.
  Gtk::Box drawerLayer_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Revealer drawerRevealer_;
  Gtk::Box drawerSlot_{Gtk::ORIENTATION_VERTICAL};
  Gtk::EventBox scrim_;

  // The sidebar, moved between the inline slot and the drawer.
  FixedWidthColumn panel_{kSidebarWidth};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label title_;
  Gtk::Button headerButton_;
  Gtk::Image headerIcon_;
  Gtk::Box headerDivider_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ScrolledWindow scroller_;
  Gtk::Box menu_{Gtk::ORIENTATION_VERTICAL};
  // The place of the update notice card.
  Gtk::Box updateCardSlot_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box entryBox_{Gtk::ORIENTATION_VERTICAL, 0};
  std::vector<SelectableButton*> entries_;

  WeakWidget drawerOpener_;
  sigc::signal<void()> changed_;
  // A mode switch waiting for the allocation to end; one at a time.
  sigc::connection modeSwitch_;
  Subscription collapsedSubscription_;
  Subscription metaSubscription_;
  Subscription orgIdSubscription_;
  Subscription locationSubscription_;
};

}  // namespace klemvora
