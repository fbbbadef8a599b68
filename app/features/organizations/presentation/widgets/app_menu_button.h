#pragma once

#include <gtkmm.h>

#include "core/presentation/widgets/app_icon_button.h"
#include "platform/scheduling.h"

namespace klemvora {

class AppSidebarLayout;

// The leading button of every organization page's app bar. It belongs to the
// sidebar layout around the page: on a narrow window it opens the drawer; on
// a wide one it shows only while the sidebar is collapsed, and brings it
// back. Otherwise (and outside a sidebar layout) it takes no room at all.
class AppMenuButton : public Gtk::Box {
 public:
  AppMenuButton();
  ~AppMenuButton() override;

  // The icon button inside, shown or not.
  [[nodiscard]] Gtk::Button& button() { return button_; }
  [[nodiscard]] bool offered() const { return button_.get_visible(); }

 private:
  void attach();
  void detach();
  void update();
  void onClicked();

  AppIconButton button_;
  AppSidebarLayout* layout_ = nullptr;
  AliveToken layoutAlive_;
  sigc::connection layoutChanged_;
};

}  // namespace klemvora
