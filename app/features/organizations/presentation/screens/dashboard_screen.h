#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/routing/app_screens.h"
#include "core/presentation/layouts/centered_column.h"
#include "features/organizations/presentation/controllers/menu_items.h"
#include "features/organizations/presentation/widgets/organization_page.h"
#include "platform/providers/container.h"

namespace klemvora {

class AppExpressiveListTile;

// The organization's home page: the ten feature pages, each with a line of
// description, in one centred group at most 839 wide that scrolls with the page.
class DashboardScreen : public OrganizationPage {
 public:
  explicit DashboardScreen(ScreenContext context);
  ~DashboardScreen() override;

  [[nodiscard]] const std::vector<AppExpressiveListTile*>& tiles() const { return tiles_; }
  [[nodiscard]] Gtk::Widget& list() { return list_; }

 private:
  void build(const std::string& orgId);

  ScreenContext context_;
  Gtk::ScrolledWindow scroller_;
  CenteredColumn column_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  std::vector<AppExpressiveListTile*> tiles_;
  Subscription orgIdSubscription_;
};

}  // namespace klemvora
