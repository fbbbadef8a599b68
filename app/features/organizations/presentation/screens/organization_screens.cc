/*
 * Fills the application's screen table with builders keyed by route name. No screen is constructed
 * here: a widget is made when its lambda is called with a ScreenContext, and the caller owns the
 * result. The shell frame differs from the pages in that it receives a widget holding the pages
 * and wraps the sidebar layout around it. Routes without a screen of their own share one
 * placeholder builder.
 */
#include "features/organizations/presentation/screens/organization_screens.h"

#include <utility>

#include "app/routing/app_router.h"
#include "features/organizations/presentation/screens/dashboard_screen.h"
#include "features/organizations/presentation/screens/organization_list_screen.h"
#include "features/organizations/presentation/screens/organization_settings_screen.h"
#include "features/organizations/presentation/widgets/app_sidebar.h"
#include "features/organizations/presentation/widgets/organization_page.h"

namespace klemvora {

void registerOrganizationScreens(Screens& screens) {
  using namespace routes;
  screens.pages[kOrganizationList] = [](const Page&, ScreenContext context) -> std::unique_ptr<PageView> {
    return std::make_unique<WidgetPageView>(std::make_unique<OrganizationListScreen>(context.container, context.router));
  };
  screens.shellFrame = [](Gtk::Widget& pages, ScreenContext context) -> std::unique_ptr<Gtk::Widget> {
    auto layout = std::make_unique<AppSidebarLayout>(pages, context);
    // GTK 3 widgets start hidden, and the layout's constructor shows its children but not itself.
    layout->show();
    return layout;
  };
  screens.pages[kDashboard] = [](const Page&, ScreenContext context) -> std::unique_ptr<PageView> {
    return std::make_unique<WidgetPageView>(std::make_unique<DashboardScreen>(context));
  };
  screens.pages[kOrganizationSettings] = [](const Page&, ScreenContext context) -> std::unique_ptr<PageView> {
    return std::make_unique<WidgetPageView>(std::make_unique<OrganizationSettingsScreen>(context));
  };
  // The feature pages that are not built yet still need the menu button:
  // on a narrow window it is the only way to the drawer.
  const std::pair<const char*, const char*> placeholders[] = {
      {kTickets, "Абонементы"},
      {kClasses, "Расписание занятий"},
      {kAttendance, "Посещения занятий"},
  };
  for (const auto& [name, title] : placeholders) {
    // The title is copied into the lambda, which stays in the table after the loop variables have
    // gone.
    screens.pages[name] = [title = Glib::ustring(title)](const Page&, ScreenContext) {
      return makeOrganizationPlaceholderPage(title);
    };
  }
}

}  // namespace klemvora
