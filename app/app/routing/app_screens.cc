/*
 * Maps route names to functions that build their screens, and turns the router's pages into views.
 * appScreens fills the table once; rootPageFactory then serves the root page stack from it. A
 * shell page becomes an OrganizationShellView, whose inner pages come back through the same lookup
 * but with the organization's own provider scope. Whatever the lookup cannot resolve ends at the
 * notFound screen.
 */
#include "app/routing/app_screens.h"

#include "app/routing/app_router.h"
#include "app/routing/organization_shell.h"
#include "app/routing/pushed_pages.h"
#include "core/presentation/widgets/page_header.h"
#include "features/attendance/presentation/screens/attendance_screen.h"
#include "features/classes/presentation/screens/class_screens.h"
#include "features/ledgers/presentation/screens/ledger_screens.h"
#include "features/organizations/presentation/screens/organization_screens.h"
#include "features/partner_settings/presentation/screens/partner_settings_screens.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "features/students/presentation/screens/student_screens.h"
#include "features/ticket_templates/presentation/screens/ticket_template_screens.h"
#include "features/tickets/presentation/screens/ticket_screens.h"

namespace klemvora {

// The header is a managed widget, so the box owns it, and the returned view owns the box. An empty
// `back` is passed on to the header as it is.
std::unique_ptr<PageView> makePlaceholderPage(const std::string& title, std::function<void()> back) {
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->get_style_context()->add_class("kv-page");
  page->pack_start(*Gtk::make_managed<PageHeader>(title, std::move(back)), Gtk::PACK_SHRINK);
  page->show_all();
  return std::make_unique<WidgetPageView>(std::move(page));
}

namespace {

// The title is moved into the closure because the factory runs later, once for each page built.
ScreenFactory placeholder(std::string title) {
  return [title = std::move(title)](const Page&, ScreenContext) { return makePlaceholderPage(title); };
}

// A page opened over another one: its bar leads with the back button.
ScreenFactory pushedPlaceholder(std::string title) {
  // Binds the reference to the router itself, not to `context`, which ends with this call while
  // the button lives on.
  return [title = std::move(title)](const Page&, ScreenContext context) {
    return makePlaceholderPage(title, [&router = context.router] { goBack(router); });
  };
}

}  // namespace

// Order matters: entries are keyed by route name, so a later assignment replaces an earlier one.
// Placeholders go in first and finished screens after them.
Screens appScreens() {
  using namespace routes;
  Screens screens;
  screens.pages = {
      {kOrganizationList, placeholder("Выберите организацию")},
      {kSettings, pushedPlaceholder("Настройки")},
  };
  // Also shown for a route that has no entry in the table, so the title carries the full location.
  screens.notFound = [](const Page& page, ScreenContext context) {
    return makePlaceholderPage("Страница не найдена: " + page.match.location.uri(),
                               [&router = context.router] { goBack(router); });
  };
  // Each feature adds its finished screens (the organization list over its
  // placeholder) and the frame of the organization shell.
  registerOrganizationScreens(screens);
  registerStudentScreens(screens);
  registerClassScreens(screens);
  registerTicketScreens(screens);
  registerAttendanceScreens(screens);
  registerTicketTemplateScreens(screens);
  registerPartnerSettingsScreens(screens);
  registerLedgerScreens(screens);
  // Replaces the settings placeholder entered above under the same key.
  screens.pages[kSettings] = [](const Page&, ScreenContext context) -> std::unique_ptr<PageView> {
    return std::make_unique<WidgetPageView>(std::make_unique<SettingsScreen>(context));
  };
  return screens;
}

namespace {

// Each step falls through when it finds nothing: a route name without a screen, or an anonymous
// page whose view was already taken, ends at notFound.
std::unique_ptr<PageView> makeRoutePage(const Screens& screens, const Page& page, ScreenContext context) {
  if (page.kind == Page::Kind::route) {
    if (auto found = screens.pages.find(page.name); found != screens.pages.end()) return found->second(page, context);
  }
  if (page.kind == Page::Kind::anonymous) {
    if (auto view = context.container.read(pushedPagesProvider)->takeView(page)) return view;
  }
  return screens.notFound(page, context);
}

}  // namespace

// The closure keeps references to all three arguments, so they must outlive the page stack that
// uses it. MainApp holds `screens` as a member declared before its router view.
PageStackView::Factory rootPageFactory(const Screens& screens, ProviderContainer& root, Router& router) {
  return [&screens, &root, &router](const Page& page) -> std::unique_ptr<PageView> {
    // Shells are handled first, because makeRoutePage does not know that kind and would answer
    // with notFound.
    if (page.kind == Page::Kind::shell) {
      return std::make_unique<OrganizationShellView>(
          page, root, router, screens.shellFrame,
          [&screens, &router](const Page& inner, ProviderContainer& scope) {
            // `scope` is the shell's container, so a screen that reads currentOrgIdProvider there
            // gets the id of that shell.
            return makeRoutePage(screens, inner, ScreenContext{scope, router});
          });
    }
    return makeRoutePage(screens, page, ScreenContext{root, router});
  };
}

}  // namespace klemvora
