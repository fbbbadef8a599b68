/*
 * Builds the route tree, converts between organization ids and locations, decides when a page has
 * a way back, and defines the providers around the router. currentOrgIdProvider watches
 * goRouterProvider, which in turn watches the navigator key. A navigation writes the id it names
 * into a process-wide string and invalidates currentOrgIdProvider, so the next read takes the id
 * from that string. Locations that name no organization leave the string as it was.
 */
#include "app/routing/app_router.h"

namespace klemvora {

// Child paths continue their parent's, and the shell adds no segment of its own: "students" under
// "organization/:orgId" stands for "/organization/42/students". Renaming the "organization"
// segment also means changing organizationLocation and organizationIdOf, which spell it out
// themselves.
std::vector<Route> appRoutes() {
  using namespace routes;
  return {Route::page(
      "/", kOrganizationList,
      {
          Route::page("settings", kSettings),
          Route::shellRoute(
              kSidebar, {Route::page("organization/:orgId", kDashboard,
                                     {
                                         Route::page("students", kStudents),
                                         Route::page("import-students", kImportStudents),
                                         Route::page("ticket-templates", kTicketTemplates),
                                         Route::page("partner-settings", kPartnerSettings),
                                         Route::page("student-money-transactions", kStudentMoneyTransactions),
                                         Route::page("student-bonus-transactions", kStudentBonusTransactions),
                                         Route::page("tickets", kTickets),
                                         Route::page("classes", kClasses),
                                         Route::page("attendance", kAttendance),
                                         Route::page("organization-settings", kOrganizationSettings),
                                     })}),
      })};
}

// Just the id is percent-encoded; `page` is appended as given, so pass a path from the route table
// without a leading slash. ("42", "tickets") gives "/organization/42/tickets", and "42" alone
// gives "/organization/42".
std::string organizationLocation(std::string_view orgId, std::string_view page) {
  std::string location = "/organization/";
  location += percentEncode(std::string(orgId));
  if (!page.empty()) {
    location += '/';
    location += page;
  }
  return location;
}

// "/organization/42/students" gives "42". "/organization" has one segment and "/settings" has
// another first one, so both give nullopt. The size is tested first because the id is read from
// index 1.
std::optional<std::string> organizationIdOf(const Location& location) {
  const auto& segments = location.segments();
  if (segments.size() >= 2 && segments[0] == "organization") return segments[1];
  return std::nullopt;
}

// A page that was not found and an anonymous page qualify by their kind, even when they are not
// marked as pushed.
bool canGoBack(const Router& router) {
  const Page& top = router.top();
  return top.pushed || top.kind == Page::Kind::notFound || top.kind == Page::Kind::anonymous;
}

// The check is repeated here because MainApp calls this later than the key press that asked for
// it, and the top page may have changed in between.
bool goBack(Router& router) {
  if (!canGoBack(router)) return false;
  if (router.canPop()) {
    router.pop();
  } else {
    // Nothing lies below, for instance when an unknown location is the sole page on the stack, so
    // the start page replaces it.
    router.go("/");
  }
  return true;
}

// Kept alive because MainApp stores its overlay pointer in this one object; a rebuilt key would
// start with a null overlay.
const Provider<std::shared_ptr<NavigatorKey>> rootNavigatorKeyProvider{
    "rootNavigatorKeyProvider", [](Ref&) { return std::make_shared<NavigatorKey>(); }, {.keepAlive = true}};

const Provider<std::shared_ptr<Router>> goRouterProvider{"goRouterProvider", [](Ref& ref) {
                                                            // The value is not needed here; the call makes the
                                                            // router depend on the key.
                                                            ref.watch(rootNavigatorKeyProvider);
                                                            return std::make_shared<Router>(appRoutes(), "/");
                                                          }};

namespace {
// The last organization id a location named, for the whole process.
std::string& rememberedOrgId() {
  // Lives outside the provider so that the id survives rebuilds. It starts empty and is shared by
  // the whole process.
  static std::string id;
  return id;
}
}  // namespace

const Provider<std::string> currentOrgIdProvider{"currentOrgIdProvider", [](Ref& ref) {
                                                   const auto router = ref.watch(goRouterProvider);
                                                   // Rebuilt on every navigation; an unchanged id changes
                                                   // nothing further down.
                                                   auto subscription = std::make_shared<Subscription>(
                                                       router->connectLocationChanged(
                                                           [&ref](const Location& location) {
                                                             // Remembered here too: a rebuild happens only when
                                                             // someone reads, and may skip locations.
                                                             if (auto id = organizationIdOf(location)) {
                                                               rememberedOrgId() = *id;
                                                             }
                                                             // Drops the cached id. The rebuild that follows
                                                             // connects a new listener, and the disposal below
                                                             // cancels this one.
                                                             ref.invalidateSelf();
                                                           }));
                                                   ref.onDispose([subscription] { subscription->cancel(); });
                                                   // The listener hears only later changes, so the
                                                   // location the router already has is read here.
                                                   if (auto id = organizationIdOf(router->location())) {
                                                     rememberedOrgId() = *id;
                                                   }
                                                   // After "/organization/42" and then "/settings" this
                                                   // still gives "42".
                                                   return rememberedOrgId();
                                                 },
                                                 // Alive for the run, so it sees every navigation and
                                                 // the remembered id is the last one the user opened.
                                                 {.keepAlive = true}};

}  // namespace klemvora
