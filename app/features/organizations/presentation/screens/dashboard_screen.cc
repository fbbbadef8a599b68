/*
 * Shows the feature pages as a column of tiles that open their routes. The constructor lays out
 * the fixed widgets once, then listens to the current organization's id; each value delivered, the
 * first during construction, rebuilds all the tiles, because their routes contain that id.
 */
#include "features/organizations/presentation/screens/dashboard_screen.h"

#include "app/routing/app_router.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/theme/app_breakpoints.h"
#include "platform/router/router.h"

namespace klemvora {
namespace {

constexpr int kPageSideInset = 16;

Gtk::Image& tileIcon(const std::string& name) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(20);
  markDecorative(*image);
  return *image;
}

}  // namespace

DashboardScreen::DashboardScreen(ScreenContext context)
    : OrganizationPage("Панель управления"),
      context_(context),
      column_(CenteredColumn::atMost(static_cast<int>(AppBreakpoints::medium))) {
  // The tiles keep clear of the page's edges at every width, as the
  // organization list's do.
  column_.set_margin_start(kPageSideInset);
  column_.set_margin_end(kPageSideInset);
  list_.set_margin_top(8);
  list_.set_margin_bottom(24);
  column_.add(list_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  scroller_.add(column_);
  body().pack_start(scroller_, true, true);
  scroller_.show_all();
  // Comes last because it calls build at once, before the constructor returns, and build fills the
  // list set up above.
  orgIdSubscription_ = context_.container.listen(
      currentOrgIdProvider, [this](const std::string& orgId) { build(orgId); }, {.fireImmediately = true});
}

// The listener holds this screen's pointer, so it is cancelled before the members it uses are
// destroyed.
DashboardScreen::~DashboardScreen() { orgIdSubscription_.cancel(); }

void DashboardScreen::build(const std::string& orgId) {
  for (Gtk::Widget* child : list_.get_children()) list_.remove(*child);
  // The managed tiles went with their removal from the list, so the old pointers must not be kept.
  tiles_.clear();
  const std::vector<MenuNavItem> items = getAppMenuNavigationItems(orgId);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuNavItem& item = items[i];
    // The tap handler copies the route and keeps a pointer to the container, not to the tile or
    // this screen, so it needs neither by the time the navigation runs. With ten items, index 0 is
    // the first tile and index 9 the last.
    auto* tile = Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
        .title = item.title,
        .subtitle = item.description.value_or(""),
        .leading = &tileIcon(item.icon),
        .trailing = &tileIcon("go-next-symbolic"),
        .onTap =
            [container = &context_.container, route = item.route] {
              navigateSoon(*container, [route](Router& router) { router.go(route); });
            },
        .isFirst = i == 0,
        .isLast = i + 1 == items.size()});
    list_.pack_start(*tile, false, false);
    tiles_.push_back(tile);
  }
  // The tiles are added after the constructor's own show_all, so they need showing here.
  list_.show_all();
}

}  // namespace klemvora
