/*
 * Exercises three layers that build on each other: parsing text into a location, matching a
 * location against a nested route table, and keeping a stack of pages as a router navigates. The
 * first two run from tables of cases. The navigation tests share a fixture whose router uses the
 * same route table as the matching tests and whose slots record its events. They compare the stack
 * as a short string, and compare page ids where a page that was kept must be told from an equal
 * one built anew.
 */
#include "platform/router/router.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/param_names.h"

namespace klemvora {
namespace {

// ------------------------------------------------------------------ locations

struct LocationCase {
  const char* text;
  bool valid;
  std::vector<std::string> segments;
  const char* name;                   // a query parameter to ask for
  // Absent and empty are different results: nullopt means the query lacks the name, while both
  // "?studentId=" and a bare "?studentId" give an empty string.
  std::optional<std::string> value;   // what it should be
};

class LocationParse : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationParse, DecodesSegmentsAndTellsEmptyFromAbsent) {
  const LocationCase& c = GetParam();
  const auto location = Location::parse(c.text);
  // A fatal check, because the lines after it dereference the optional. Rows with valid set to
  // false stop at the return, so their segments, name and value are never compared.
  ASSERT_EQ(location.has_value(), c.valid) << c.text;
  if (!c.valid) return;
  EXPECT_EQ(location->segments(), c.segments);
  EXPECT_EQ(location->queryParameter(c.name), c.value);
}

// The path is split before it is decoded, so "c%2Fd" stays one segment, "c/d". A plus sign means a
// space in the query only: "/a+b" keeps it. Of repeated names the last wins, an empty pair between
// two ampersands is skipped, a trailing slash adds no empty segment, and "#top" is not part of the
// value. Parsing fails without a leading slash, on a malformed or cut escape, and on bytes such as
// %FF that are not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocationParse,
    ::testing::Values(
        LocationCase{"/", true, {}, "studentId", std::nullopt},
        LocationCase{"/organization/A/tickets?studentId=X", true, {"organization", "A", "tickets"}, "studentId", "X"},
        LocationCase{"/organization/A/tickets?studentId=X", true, {"organization", "A", "tickets"}, "ticketId",
                     std::nullopt},
        LocationCase{"/organization/A/tickets?studentId=", true, {"organization", "A", "tickets"}, "studentId", ""},
        LocationCase{"/organization/A/tickets?studentId", true, {"organization", "A", "tickets"}, "studentId", ""},
        LocationCase{"/a%20b/c%2Fd?q=%D0%90+%D0%91", true, {"a b", "c/d"}, "q", "А Б"},
        LocationCase{"/x?q=1&q=2", true, {"x"}, "q", "2"},
        LocationCase{"/x?a=1&&b=2", true, {"x"}, "b", "2"},
        LocationCase{"/settings/", true, {"settings"}, "q", std::nullopt},
        LocationCase{"/x?classId=7#top", true, {"x"}, "classId", "7"},
        LocationCase{"/a+b", true, {"a+b"}, "q", std::nullopt},
        LocationCase{"relative/path", false, {}, "", std::nullopt},
        LocationCase{"", false, {}, "", std::nullopt},
        LocationCase{"/bad%zz", false, {}, "", std::nullopt},
        LocationCase{"/cut%4", false, {}, "", std::nullopt},
        LocationCase{"/cut%", false, {}, "", std::nullopt},
        LocationCase{"/x?q=%FF", false, {}, "", std::nullopt}),
    [](const auto& info) { return testing::testNameOf(std::string(info.param.text) + "_" + info.param.name); });

TEST(LocationTest, EncodingRoundTripsThroughDecoding) {
  // Holds the characters that would otherwise split a path or query, plus non-ASCII letters. The
  // same encoded text goes into both places, and since a path keeps a plus sign as it is, the
  // space has to be encoded in a form that both decode.
  const std::string text = "Ёлка / 100% & ?=";
  const auto location = Location::parse("/s/" + percentEncode(text) + "?v=" + percentEncode(text));
  ASSERT_TRUE(location);
  EXPECT_EQ(location->segments().back(), text);
  EXPECT_EQ(location->queryParameter("v"), text);
}

// ------------------------------------------------------------------- matching

std::vector<Route> table() {
  // The shell route has no path of its own and uses up no segment; it only wraps the pages below
  // it. "organization/:orgId" takes two segments, so "/organization/A/tickets" passes through
  // organizations, sidebar and dashboard before it reaches tickets.
  return {Route::page("/", "organizations",
                      {Route::page("settings", "settings"),
                       Route::shellRoute("sidebar", {Route::page("organization/:orgId", "dashboard",
                                                                  {
                                                                      Route::page("students", "students"),
                                                                      Route::page("tickets", "tickets"),
                                                                      Route::page("attendance", "attendance"),
                                                                  })})})};
}

struct MatchCase {
  const char* location;
  std::vector<std::string> names;  // the matched routes, top first; empty: not found
  std::optional<std::string> orgId;
};

class RouteMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RouteMatching, MatchesTheWholePathOrNothing) {
  const MatchCase& c = GetParam();
  Router router(table());
  const auto location = Location::parse(c.location);
  // Text that does not parse ends up as an empty chain too, so a row with no names covers both a
  // bad location and an unmatched one.
  const auto chain = location ? router.match(*location) : std::nullopt;
  if (c.names.empty()) {
    EXPECT_FALSE(chain) << c.location;
    return;
  }
  ASSERT_TRUE(chain) << c.location;
  std::vector<std::string> names;
  for (const auto& entry : *chain) names.push_back(entry.route->name);
  EXPECT_EQ(names, c.names);
  // The last entry is asked although its own pattern may have no parameter: for
  // "/organization/A/students" the students entry must still know the orgId captured by dashboard
  // above it.
  EXPECT_EQ(chain->back().pathParameter("orgId"), c.orgId);
}

// A matched prefix is not enough: "/organization/A/unknown" is not found although dashboard
// matches its first two segments. The parameter needs a non-empty segment, names are
// case-sensitive, and captured values arrive decoded.
INSTANTIATE_TEST_SUITE_P(
    Table, RouteMatching,
    ::testing::Values(
        MatchCase{"/", {"organizations"}, std::nullopt},
        MatchCase{"/settings", {"organizations", "settings"}, std::nullopt},
        MatchCase{"/organization/A", {"organizations", "sidebar", "dashboard"}, "A"},
        MatchCase{"/organization/A/students?studentId=S", {"organizations", "sidebar", "dashboard", "students"}, "A"},
        MatchCase{"/organization/%D0%90/tickets", {"organizations", "sidebar", "dashboard", "tickets"}, "А"},
        MatchCase{"/organization/A/attendance/", {"organizations", "sidebar", "dashboard", "attendance"}, "A"},
        MatchCase{"/organization", {}, std::nullopt}, MatchCase{"/organization//students", {}, std::nullopt},
        MatchCase{"/organization/A/unknown", {}, std::nullopt}, MatchCase{"/Settings", {}, std::nullopt},
        MatchCase{"/nowhere", {}, std::nullopt}),
    [](const auto& info) { return testing::testNameOf(info.param.location); });

// ----------------------------------------------------------------- navigation

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() {
    // Connected once the router is already built, so the starting location "/" is not recorded and
    // the list holds only what a test itself causes.
    locationSubscription = router.connectLocationChanged([this](const Location& l) { locations.push_back(l.uri()); });
    pagesSubscription = router.connectPagesChanged([this] { ++pageChanges; });
  }

  // The stack as names, a shell's stack in brackets.
  static std::string shape(const std::vector<Page>& pages) {
    // Pages are separated by spaces, bottom first. A shell's own stack is added by recursion, so a
    // dashboard with tickets over it inside the shell reads "organizations sidebar[dashboard
    // tickets]".
    std::string text;
    for (const Page& page : pages) {
      if (!text.empty()) text += " ";
      switch (page.kind) {
        case Page::Kind::notFound: text += "?"; break;
        case Page::Kind::anonymous: text += "~" + page.name; break;
        default: text += page.name;
      }
      if (page.kind == Page::Kind::shell) text += "[" + shape(page.stack) + "]";
    }
    return text;
  }
  std::string shape() const { return shape(router.pages()); }

  Router router{table()};
  std::vector<std::string> locations;
  int pageChanges = 0;
  // The subscriptions are declared last and so destroyed first, before the list and the counter
  // that their slots write to through the captured pointer.
  Subscription locationSubscription;
  Subscription pagesSubscription;
};

TEST_F(RouterTest, StartsOnTheOrganizationList) {
  EXPECT_EQ(router.location().uri(), "/");
  EXPECT_EQ(shape(), "organizations");
  EXPECT_FALSE(router.canPop());
  // The last remaining page cannot be popped; the call reports false.
  EXPECT_FALSE(router.pop());
}

TEST_F(RouterTest, GoBuildsEveryMatchedPageAndKeepsSharedOnes) {
  router.go("/organization/A/tickets?studentId=X");
  EXPECT_EQ(shape(), "organizations sidebar[dashboard tickets]");
  const Page& tickets = router.top();
  EXPECT_EQ(tickets.match.queryParameter("studentId"), "X");
  EXPECT_EQ(tickets.match.queryParameter("ticketId"), std::nullopt);
  EXPECT_EQ(tickets.match.pathParameter("orgId"), "A");
  // Ids are copied out as numbers so that they can be compared after later navigation has changed
  // the stack.
  const std::uint64_t listId = router.pages()[0].id;
  const std::uint64_t shellId = router.pages()[1].id;
  const std::uint64_t dashboardId = router.pages()[1].stack[0].id;

  router.go("/organization/A/students");
  EXPECT_EQ(shape(), "organizations sidebar[dashboard students]");
  EXPECT_EQ(router.pages()[0].id, listId);
  EXPECT_EQ(router.pages()[1].id, shellId);
  EXPECT_EQ(router.pages()[1].stack[0].id, dashboardId) << "the dashboard of the same organization stays";

  router.go("/organization/B");
  EXPECT_EQ(shape(), "organizations sidebar[dashboard]");
  EXPECT_NE(router.pages()[1].stack[0].id, dashboardId) << "another organization's dashboard is a new page";
  // One event for each go, carrying the full text with its query.
  EXPECT_EQ(locations, (std::vector<std::string>{"/organization/A/tickets?studentId=X", "/organization/A/students",
                                                 "/organization/B"}));
}

TEST_F(RouterTest, PushedSettingsKeepTheOrganizationPagesBelow) {
  router.go("/organization/A/tickets?studentId=X");
  const std::uint64_t ticketsId = router.top().id;
  // "/settings" matches organizations and then settings, but a push adds only the last page of
  // that chain, so no second organizations page appears. It lands outside the brackets because its
  // route is not under the shell.
  router.push("/settings");
  EXPECT_EQ(shape(), "organizations sidebar[dashboard tickets] settings");
  EXPECT_EQ(router.location().uri(), "/settings");
  ASSERT_TRUE(router.pop());
  EXPECT_EQ(shape(), "organizations sidebar[dashboard tickets]");
  EXPECT_EQ(router.top().id, ticketsId) << "the page below stayed alive";
  EXPECT_EQ(router.location().uri(), "/organization/A/tickets?studentId=X");
}

TEST_F(RouterTest, PushInsideTheShellAndGoDropsWhatCodePushed) {
  router.go("/organization/A");
  router.push("/organization/A/students");
  EXPECT_EQ(shape(), "organizations sidebar[dashboard students]");
  // With no second argument the page joins the stack inside the shell, above students, while
  // settings pushed next goes on the outer stack.
  router.pushAnonymous("student-detail");
  router.push("/settings");
  EXPECT_EQ(shape(), "organizations sidebar[dashboard students ~student-detail] settings");

  router.go("/organization/A");
  EXPECT_EQ(shape(), "organizations sidebar[dashboard]");
  EXPECT_EQ(router.location().uri(), "/organization/A");
  // The go left dashboard as the only page in the shell, so popping it takes the shell away as
  // well. What returns is the page below in the route table, not the location visited before.
  ASSERT_TRUE(router.pop());
  EXPECT_EQ(shape(), "organizations");
  EXPECT_EQ(router.location().uri(), "/");
}

TEST_F(RouterTest, ReplaceKeepsThePageAndAddsNoHistory) {
  router.go("/organization/A");
  router.go("/organization/A/attendance?studentId=S&classId=C");
  const std::uint64_t attendanceId = router.top().id;
  const int changesBefore = pageChanges;
  router.replace("/organization/A/attendance");
  // The route and the orgId are unchanged, so the page keeps its id and only its match is updated,
  // which drops the query. Listeners still get one page change for it.
  EXPECT_EQ(router.top().id, attendanceId);
  EXPECT_EQ(router.top().match.queryParameter("studentId"), std::nullopt);
  EXPECT_EQ(router.location().uri(), "/organization/A/attendance");
  EXPECT_EQ(locations.back(), "/organization/A/attendance");
  EXPECT_EQ(pageChanges, changesBefore + 1);
  ASSERT_TRUE(router.pop());
  EXPECT_EQ(router.location().uri(), "/organization/A") << "no entry for the replaced location";

  // Another route in its place is a new page, still without history.
  router.push("/settings");
  // The new page takes the place of settings on the outer stack, so this dashboard stands beside
  // the shell and not inside it. The shell below, with organization A, is untouched.
  router.replace("/organization/B");
  EXPECT_EQ(shape(), "organizations sidebar[dashboard] dashboard");
  EXPECT_EQ(router.location().uri(), "/organization/B");
}

TEST_F(RouterTest, AnAnonymousPageLeavesTheLocationAlone) {
  router.go("/organization/A/students");
  const std::size_t locationEvents = locations.size();
  const std::uint64_t id = router.pushAnonymous("student-detail");
  EXPECT_EQ(router.top().id, id);
  EXPECT_EQ(router.top().kind, Page::Kind::anonymous);
  EXPECT_EQ(router.location().uri(), "/organization/A/students");
  // The second argument puts the page on the outer stack, over the whole shell, as the name
  // outside the brackets shows.
  router.pushAnonymous("dialog", true);
  EXPECT_EQ(shape(), "organizations sidebar[dashboard students ~student-detail] ~dialog");
  ASSERT_TRUE(router.pop());
  ASSERT_TRUE(router.pop());
  EXPECT_EQ(shape(), "organizations sidebar[dashboard students]");
  // Neither pushing nor popping the two anonymous pages sent a location event.
  EXPECT_EQ(locations.size(), locationEvents);
}

// A detail page pushed by code goes by its id from under a page opened over
// it, and once gone a second removal changes nothing; a replace with another
// location drops what the old location's pages had pushed.
TEST_F(RouterTest, AnonymousPagesGoByIdAndWithTheirLocation) {
  router.go("/organization/A/students");
  const std::uint64_t detail = router.pushAnonymous("student-detail");
  router.push("/settings");
  router.remove(detail);
  EXPECT_EQ(shape(), "organizations sidebar[dashboard students] settings");
  EXPECT_FALSE(router.contains(detail));
  const int changes = pageChanges;
  router.remove(detail);
  // The first page is the organization list, which came from a route, so removing it by id is
  // ignored and sends no page change.
  router.remove(router.pages()[0].id);
  EXPECT_EQ(pageChanges, changes) << "a page that is gone, or not anonymous, stays as it is";
  ASSERT_TRUE(router.pop());

  const std::uint64_t again = router.pushAnonymous("student-detail");
  router.replace("/organization/A/students");
  EXPECT_TRUE(router.contains(again)) << "the same location keeps its pages";
  // Only the query differs, yet that counts as another location: students stays and the detail
  // page over it is dropped.
  router.replace("/organization/A/students?studentId=S");
  EXPECT_EQ(shape(), "organizations sidebar[dashboard students]");
}

TEST_F(RouterTest, AnUnknownLocationGivesTheNotFoundPage) {
  router.go("/organization/A");
  // An unknown path, a bad escape and a missing slash end alike: one not-found page replaces the
  // whole stack, and the location keeps the text exactly as given, even when it cannot be parsed.
  for (const char* text : {"/nowhere?x=1", "/bad%zz", "no-slash"}) {
    router.go(text);
    EXPECT_EQ(shape(), "?") << text;
    EXPECT_EQ(router.location().uri(), text);
  }
  router.go("/");
  // Pushed instead, an unknown location adds a single not-found page and leaves the page below, so
  // a pop leads back to "/".
  router.push("/organization/A/missing");
  EXPECT_EQ(shape(), "organizations ?");
  ASSERT_TRUE(router.pop());
  EXPECT_EQ(router.location().uri(), "/");
}

TEST_F(RouterTest, ASlotEndedBySubscriptionIsNotCalled) {
  locationSubscription.cancel();
  router.go("/settings");
  EXPECT_TRUE(locations.empty());
}

}  // namespace
}  // namespace klemvora
