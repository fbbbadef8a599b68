// The organization menu's entries and which one is highlighted for a location.

#include "features/organizations/presentation/controllers/menu_items.h"

#include <gtest/gtest.h>

#include "support/param_names.h"

namespace klemvora {
namespace {

// Every feature entry is built for the organization it is asked for, in the
// menu's order; the dashboard shows the descriptions, the sidebar does not.
TEST(MenuItems, FeatureEntriesAreBuiltForTheOrganization) {
  // The table below is matched to the result by position, so it fixes the order of the entries as
  // well as the set of them.
  const std::vector<MenuNavItem> items = getAppMenuNavigationItems("org-1");
  const char* suffixes[] = {"students",   "classes",           "attendance", "ticket-templates",
                            "tickets",    "student-money-transactions", "student-bonus-transactions",
                            "partner-settings", "import-students", "organization-settings"};
  // The sizes must agree before the loop starts, because it indexes `suffixes` by the menu's
  // length and one extra entry would read past the array.
  ASSERT_EQ(items.size(), std::size(suffixes));
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].route, std::string("/organization/org-1/") + suffixes[i]);
    EXPECT_TRUE(items[i].description.has_value()) << items[i].title;
    EXPECT_FALSE(items[i].icon.empty());
  }
  EXPECT_EQ(items.front().title, "Студенты");
  EXPECT_EQ(items.back().title, "Настройки организации");
  // A second id shows that the route is put together from the argument: the same first entry now
  // leads into org-2.
  EXPECT_EQ(getAppMenuNavigationItems("org-2").front().route, "/organization/org-2/students");

  const std::vector<MenuNavItem> sidebar = sidebarMenuItems("org-1");
  // The fourteen are the dashboard at 0, the ten feature entries at 1 to 10, the app settings at
  // 12, and the two entries reached through named indexes. The count is asserted first because the
  // lines below index straight into the list.
  ASSERT_EQ(sidebar.size(), 14u);
  EXPECT_EQ(sidebar[0].route, "/organization/org-1");
  EXPECT_EQ(sidebar[kChangeOrganizationIndex].route, kChangeOrganizationRoute);
  EXPECT_EQ(sidebar[12].route, kAppSettingsRoute);
  EXPECT_EQ(sidebar[kUserGuideIndex].route, kUserGuideRoute);
  for (const MenuNavItem& item : sidebar) EXPECT_FALSE(item.description.has_value()) << item.title;
}

// One location and the position in `sidebarMenuItems` it should light up. There is no value for
// "nothing selected": a location without an entry expects 0, the same as the dashboard itself.
struct SelectionCase {
  const char* location;
  std::size_t selected;
};

class MenuSelection : public ::testing::TestWithParam<SelectionCase> {};

// The entry of the page on show is highlighted, whatever query it carries;
// a location of no entry falls back to the dashboard.
TEST_P(MenuSelection, HighlightsTheEntryOfTheLocation) {
  // The menu is built for organization A, so the students page of B must give 0 even though its
  // last segment matches an entry.
  const std::vector<MenuNavItem> items = sidebarMenuItems("A");
  EXPECT_EQ(selectedMenuIndex(items, GetParam().location), GetParam().selected);
}

// Positions count from the dashboard at 0, so moving a sidebar entry shifts the numbers here. A
// bare prefix test would not pass: "/organization/A" begins every page of A, and
// "/organization/A/tickets-archive" begins with the route of entry 5 yet expects 0. A query is
// left out of the match, so "attendance?classId=C" still gives 3. Test names are made from the
// locations, and two cases with the same name would be rejected by GoogleTest.
INSTANTIATE_TEST_SUITE_P(Locations, MenuSelection,
                         ::testing::Values(SelectionCase{"/organization/A", 0},
                                           SelectionCase{"/organization/A/students", 1},
                                           SelectionCase{"/organization/A/students?studentId=X", 1},
                                           SelectionCase{"/organization/A/classes", 2},
                                           SelectionCase{"/organization/A/attendance?classId=C", 3},
                                           SelectionCase{"/organization/A/ticket-templates", 4},
                                           SelectionCase{"/organization/A/tickets?ticketId=T", 5},
                                           SelectionCase{"/organization/A/student-money-transactions", 6},
                                           SelectionCase{"/organization/A/student-bonus-transactions", 7},
                                           SelectionCase{"/organization/A/partner-settings", 8},
                                           SelectionCase{"/organization/A/import-students", 9},
                                           SelectionCase{"/organization/A/organization-settings", 10},
                                           // Not a page of this menu: the dashboard.
                                           SelectionCase{"/organization/A/nowhere", 0},
                                           SelectionCase{"/organization/B/students", 0},
                                           SelectionCase{"/organization/A/tickets-archive", 0},
                                           SelectionCase{"/", 0}),
                         [](const auto& info) { return testing::testNameOf(info.param.location); });

}  // namespace
}  // namespace klemvora
