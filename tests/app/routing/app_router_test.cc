/*
 * Checks how location strings map to routes, and how the current organization's id follows from
 * them. The table test parses each location, matches it against a router built from appRoutes()
 * and inspects the last match; a second test navigates and looks at the resulting page stack. The
 * remaining tests cover the helpers that build and read organization paths, then the id provider:
 * first as a value that changes with navigation, then as an override that gives a nested container
 * its own organization. Each test builds its own router or container, so no navigation carries
 * over from one test to another.
 */
#include "app/routing/app_router.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/param_names.h"

namespace klemvora {
namespace {

// One row of the table. A null orgId or query means that the check is skipped, not that the
// parameter must be absent.
struct RouteCase {
  const char* location;
  const char* screen;  // the innermost route's screen, or null for "not found"
  const char* orgId;   // the path parameter, if any
  const char* query;   // a query parameter to look at
  // Compared only when query is set. nullopt expects the parameter to be missing, while an empty
  // string expects it to be present without a value, as in "?studentId=".
  std::optional<std::string> value;
};

class AppRouteTable : public ::testing::TestWithParam<RouteCase> {};

// Every location of the table reaches its screen with its parameters.
TEST_P(AppRouteTable, MatchesScreenAndParameters) {
  const RouteCase& c = GetParam();
  Router router(appRoutes());
  const auto location = Location::parse(c.location);
  ASSERT_TRUE(location);
  // An optional list of matches ordered from the outermost route inwards, so back() is the page
  // itself and not a shell around it.
  const auto matches = router.match(*location);
  if (c.screen == nullptr) {
    EXPECT_FALSE(matches) << c.location;
    return;
  }
  // Must be an ASSERT: the next line dereferences the result, which is empty when nothing matched.
  ASSERT_TRUE(matches) << c.location;
  const RouteMatch& innermost = matches->back();
  EXPECT_EQ(innermost.route->name, c.screen);
  if (c.orgId != nullptr) {
    EXPECT_EQ(innermost.pathParameter("orgId"), c.orgId);
  }
  if (c.query != nullptr) {
    EXPECT_EQ(innermost.queryParameter(c.query), c.value);
  }
}

// Has to equal the id written out in the dashboard row's location, since the test compares the two
// as text.
constexpr const char* kOrg = "01936f4e-7a3b-7c11-9d2e-1f2a3b4c5d6e";

// The tickets location with studentId=X appears twice on purpose: one row reads studentId and
// expects "X", the other reads ticketId and expects nullopt, so a value can't leak from one
// parameter to the other.
INSTANTIATE_TEST_SUITE_P(
    Table, AppRouteTable,
    ::testing::Values(
        RouteCase{"/", routes::kOrganizationList, nullptr, nullptr, std::nullopt},
        RouteCase{"/settings", routes::kSettings, nullptr, nullptr, std::nullopt},
        RouteCase{"/organization/01936f4e-7a3b-7c11-9d2e-1f2a3b4c5d6e", routes::kDashboard, kOrg, nullptr,
                  std::nullopt},
        RouteCase{"/organization/A/students?studentId=S", routes::kStudents, "A", "studentId", "S"},
        RouteCase{"/organization/A/import-students", routes::kImportStudents, "A", nullptr, std::nullopt},
        RouteCase{"/organization/A/ticket-templates", routes::kTicketTemplates, "A", nullptr, std::nullopt},
        RouteCase{"/organization/A/partner-settings", routes::kPartnerSettings, "A", nullptr, std::nullopt},
        RouteCase{"/organization/A/student-money-transactions?studentId=S", routes::kStudentMoneyTransactions, "A",
                  "studentId", "S"},
        RouteCase{"/organization/A/student-bonus-transactions?studentId=S", routes::kStudentBonusTransactions, "A",
                  "studentId", "S"},
        RouteCase{"/organization/A/tickets?studentId=X", routes::kTickets, "A", "studentId", "X"},
        RouteCase{"/organization/A/tickets?studentId=X", routes::kTickets, "A", "ticketId", std::nullopt},
        RouteCase{"/organization/A/tickets?ticketId=T", routes::kTickets, "A", "ticketId", "T"},
        RouteCase{"/organization/A/classes", routes::kClasses, "A", nullptr, std::nullopt},
        RouteCase{"/organization/A/attendance?classId=C", routes::kAttendance, "A", "classId", "C"},
        RouteCase{"/organization/A/attendance?studentId=", routes::kAttendance, "A", "studentId", ""},
        RouteCase{"/organization/A/organization-settings", routes::kOrganizationSettings, "A", nullptr,
                  std::nullopt},
        RouteCase{"/organization", nullptr, nullptr, nullptr, std::nullopt},
        RouteCase{"/organization/A/nope", nullptr, nullptr, nullptr, std::nullopt},
        RouteCase{"/nope", nullptr, nullptr, nullptr, std::nullopt}),
    [](const ::testing::TestParamInfo<RouteCase>& info) {
      const RouteCase& c = info.param;
      // GoogleTest needs a unique name for each row. The location alone would repeat for the two
      // studentId=X ticket rows, so the name of the query parameter is appended.
      return testing::testNameOf(std::string(c.location) + (c.query != nullptr ? std::string("_") + c.query : ""));
    });

TEST(AppRouteTable, OrganizationPagesSitInsideTheSidebarShell) {
  Router router(appRoutes());
  router.go("/organization/A/students");
  // Both this and the check on shell.stack are ASSERTs because back() on an empty container is
  // undefined.
  ASSERT_EQ(router.pages().size(), 2u) << "the list below, the shell on top";
  const Page& shell = router.pages().back();
  EXPECT_EQ(shell.kind, Page::Kind::shell);
  EXPECT_EQ(shell.name, routes::kSidebar);
  ASSERT_FALSE(shell.stack.empty());
  EXPECT_EQ(shell.stack.back().name, routes::kStudents);
}

TEST(OrganizationLocation, BuildsPagesAndReadsTheIdBack) {
  EXPECT_EQ(organizationLocation("A"), "/organization/A");
  EXPECT_EQ(organizationLocation("A", "tickets"), "/organization/A/tickets");
  // The query is added after building, to show that the id is read from the path alone.
  EXPECT_EQ(organizationIdOf(*Location::parse(organizationLocation("A", "tickets") + "?studentId=X")), "A");
  EXPECT_EQ(organizationIdOf(*Location::parse("/organization")), std::nullopt);
  EXPECT_EQ(organizationIdOf(*Location::parse("/settings")), std::nullopt);
}

// The id follows the location on every navigation and is remembered where a
// location names none.
TEST(CurrentOrgId, FollowsEveryNavigationAndRemembersTheLastOne) {
  ProviderContainer container;
  std::string seen;
  // Listening starts before the router is first read, and fireImmediately delivers the current id
  // at once, so `seen` starts in step with the provider.
  auto subscription = container.listen(
      currentOrgIdProvider, [&](const std::string& id) { seen = id; }, {.fireImmediately = true});
  auto router = container.read(goRouterProvider);

  // The steps share one router and their order matters: "/settings", "/organization" and "/" name
  // no organization and can expect "A" only because the first step opened it. Moving on to B then
  // shows that the remembered id is replaced.
  struct Step {
    const char* go;
    bool push;
    const char* expected;
  } steps[] = {
      {"/organization/A/tickets?studentId=X", false, "A"},
      {"/settings", true, "A"},  // pushed on top: the organization stays open beneath
      {"/organization", false, "A"},
      {"/", false, "A"},
      {"/organization/B", false, "B"},
      {"/organization/B/students", false, "B"},
  };
  for (const auto& step : steps) {
    if (step.push) {
      router->push(step.go);
    } else {
      router->go(step.go);
    }
    // The id is checked twice, by reading the provider and through the listener, so a value that
    // is right when read but was never announced fails too.
    EXPECT_EQ(container.read(currentOrgIdProvider), step.expected) << step.go;
    EXPECT_EQ(seen, step.expected) << step.go;
  }
}

// The organization's scope: a provider that belongs to the organization lives
// in the scope that overrides the id, and goes with it.
TEST(CurrentOrgId, OrganizationScopeDisposesWhatBelongsToIt) {
  ProviderContainer root;
  int disposed = 0;
  // Declares currentOrgIdProvider as a dependency, which ties it to the container that overrides
  // the id. keepAlive is set so that the disposal counted below can't be put down to the provider
  // merely being unused.
  const Provider<std::string> databaseOf{"databaseOf",
                                         [&](Ref& ref) {
                                           ref.onDispose([&] { ++disposed; });
                                           return "db of " + ref.watch(currentOrgIdProvider);
                                         },
                                         {.keepAlive = true, .dependencies = {&currentOrgIdProvider}}};
  {
    // The inner block ends the scope's life before `disposed` is checked, while root is still
    // alive.
    ProviderContainer scope(root, {overrideWith(currentOrgIdProvider, [](Ref&) { return std::string("A"); })});
    EXPECT_EQ(scope.read(databaseOf), "db of A");
    EXPECT_FALSE(root.contains(databaseOf)) << "it belongs to the organization, not to the whole run";
  }
  EXPECT_EQ(disposed, 1) << "leaving the organization disposes even what is kept alive";
}

}  // namespace
}  // namespace klemvora
