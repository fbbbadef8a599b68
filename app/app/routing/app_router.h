#pragma once

// The application's route table and the providers built on the router: the
// router itself, the key through which overlays reach the root of the window,
// and the id of the organization whose pages are open.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/providers/providers.h"
#include "platform/router/router.h"

namespace klemvora {

// The names under which the view finds each route's screen.
namespace routes {
inline constexpr const char* kOrganizationList = "OrganizationListScreen";
inline constexpr const char* kSettings = "SettingsScreen";
inline constexpr const char* kSidebar = "AppSidebarLayout";
inline constexpr const char* kDashboard = "DashboardScreen";
inline constexpr const char* kStudents = "StudentsScreen";
inline constexpr const char* kImportStudents = "ImportStudents";
inline constexpr const char* kTicketTemplates = "TicketTemplatesScreen";
inline constexpr const char* kPartnerSettings = "PartnerSettingsScreen";
inline constexpr const char* kStudentMoneyTransactions = "StudentMoneyTransactionsScreen";
inline constexpr const char* kStudentBonusTransactions = "StudentBonusTransactionsScreen";
inline constexpr const char* kTickets = "TicketsScreen";
inline constexpr const char* kClasses = "ClassesScreen";
inline constexpr const char* kAttendance = "AttendanceScreen";
inline constexpr const char* kOrganizationSettings = "OrganizationSettingsScreen";
}  // namespace routes

// The route table, in tree order.
[[nodiscard]] std::vector<Route> appRoutes();

// "/organization/<id>" or, with a page, "/organization/<id>/<page>".
[[nodiscard]] std::string organizationLocation(std::string_view orgId, std::string_view page = {});

// The organization id a location names, if it names one.
[[nodiscard]] std::optional<std::string> organizationIdOf(const Location& location);

// Leaves a page opened over another one ("/settings", a detail page) or a
// page that was not found: takes it off, or goes to the start page when
// nothing is below it. False, doing nothing, on any other page: those have
// no "back" of their own.
bool goBack(Router& router);
// Whether the page on top has that "back".
[[nodiscard]] bool canGoBack(const Router& router);

class AppOverlayHost;

// What overlays (toasts, in-app dialogs) use to reach the root of the window.
// The root widget registers itself here when it is built.
struct NavigatorKey {
  AppOverlayHost* overlay = nullptr;
};

// One key for the whole run.
extern const Provider<std::shared_ptr<NavigatorKey>> rootNavigatorKeyProvider;

// The router for the whole run (the root widget watches it), starting at "/".
extern const Provider<std::shared_ptr<Router>> goRouterProvider;

// The id of the open organization. It follows the location on every
// navigation: "/organization/<id>/..." gives <id>; any other location gives
// the last id seen, so "/settings" keeps the organization open beneath it.
// Before any organization was opened it is empty, which names none.
//
// Inside an organization's pages a child scope overrides it with that
// organization's id: everything that belongs to the organization (its
// database and every provider built on it) lives in that scope and is
// disposed with it when the organization is left.
extern const Provider<std::string> currentOrgIdProvider;

}  // namespace klemvora
