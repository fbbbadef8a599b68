/*
 * Builds an organization page as an app bar over an empty body box that the page fills later, and
 * puts navigation off until the main loop is idle. A placeholder page is the same frame with its
 * body left empty.
 */
#include "features/organizations/presentation/widgets/organization_page.h"

#include "app/routing/app_router.h"
#include "features/organizations/presentation/widgets/app_menu_button.h"

namespace klemvora {
void navigateSoon(ProviderContainer& container, std::function<void(Router&)> navigate) {
  // Only a weak reference waits in the idle queue, so a pending navigation does not keep the
  // router alive.
  std::weak_ptr<Router> router = container.read(goRouterProvider);
  Glib::signal_idle().connect_once([router = std::move(router), navigate = std::move(navigate)] {
    if (auto alive = router.lock()) navigate(*alive);
  });
}

// ---------------------------------------------------------- OrganizationPage

OrganizationAppBar::OrganizationAppBar(const Glib::ustring& title)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), menuButton_(std::make_unique<AppMenuButton>()) {
  get_style_context()->add_class("kv-page-header");
  title_.set_text(title);
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_margin_start(12);
  title_.set_margin_top(12);
  title_.set_margin_bottom(12);
  title_.get_style_context()->add_class("kv-page-title");
  pack_start(*menuButton_, false, false);
  pack_start(title_, true, true);
  show_all();
}

// The button belongs to the unique_ptr and not to the box, so it leaves the box before the pointer
// deletes it.
OrganizationAppBar::~OrganizationAppBar() { remove(*menuButton_); }

OrganizationPage::OrganizationPage(const Glib::ustring& title)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), appBar_(title) {
  get_style_context()->add_class("kv-page");
  pack_start(appBar_, false, false);
  body_.set_vexpand(true);
  pack_start(body_, true, true);
  show_all();
  // Screen readers get the title as the name of the whole page, not just as a label inside it.
  if (auto accessible = get_accessible()) accessible->set_name(title);
}

std::unique_ptr<PageView> makeOrganizationPlaceholderPage(const Glib::ustring& title) {
  return std::make_unique<WidgetPageView>(std::make_unique<OrganizationPage>(title));
}

}  // namespace klemvora
