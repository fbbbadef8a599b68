/*
 * Keeps a menu button in step with the sidebar layout that encloses it. Each change of the widget
 * hierarchy runs attach(), which looks for that layout and subscribes to its change signal;
 * update() then derives the button's visibility from the layout's mode and collapsed state. The
 * layout is not owned, so its alive token is checked before the pointer is used.
 */
#include "features/organizations/presentation/widgets/app_menu_button.h"

#include "features/organizations/presentation/widgets/app_sidebar.h"

namespace klemvora {

AppMenuButton::AppMenuButton()
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), button_("open-menu-symbolic", "Открыть меню", 24) {
  set_valign(Gtk::ALIGN_CENTER);
  // The page's show_all must not show it: the sidebar's state decides.
  button_.set_no_show_all(true);
  button_.set_margin_start(4);
  pack_start(button_, false, false);
  button_.signal_clicked().connect(sigc::mem_fun(*this, &AppMenuButton::onClicked));
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { attach(); });
  update();
}

AppMenuButton::~AppMenuButton() { detach(); }

void AppMenuButton::attach() {
  // Dropping the old connection first keeps a move within the tree from leaving two of them.
  detach();
  // Only while on screen: a page taken down with its organization must not
  // keep pointing at a layout that goes first.
  if (!get_toplevel()->get_is_toplevel()) {
    update();
    return;
  }
  if (AppSidebarLayout* layout = AppSidebarLayout::enclosing(*this)) {
    layout_ = layout;
    layoutAlive_ = layout->aliveToken();
    layoutChanged_ = layout->signalChanged().connect(sigc::mem_fun(*this, &AppMenuButton::update));
  }
  update();
}

void AppMenuButton::detach() {
  layoutChanged_.disconnect();
  layout_ = nullptr;
  layoutAlive_ = {};
}

void AppMenuButton::update() {
  const bool alive = layout_ != nullptr && layoutAlive_.alive();
  bool offered = false;
  if (alive) {
    switch (layout_->mode()) {
      case AppSidebarLayout::Mode::narrow:
        offered = true;
        break;
      case AppSidebarLayout::Mode::wide:
        // An expanded sidebar has its own header button for collapsing.
        offered = layout_->collapsed();
        break;
      case AppSidebarLayout::Mode::none:
        break;
    }
  }
  button_.set_visible(offered);
}

void AppMenuButton::onClicked() {
  if (layout_ == nullptr || !layoutAlive_.alive()) return;
  if (layout_->mode() == AppSidebarLayout::Mode::narrow) {
    layout_->openDrawer();
  } else {
    layout_->toggleCollapsed();
  }
}

}  // namespace klemvora
