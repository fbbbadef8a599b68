// The visits list and its filter over a real database: what each change of
// the criteria lists, a screen's seeded list beside the shared one, and a
// removal that is reported as done only once it is committed.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "features/attendance/attendance_test_support.h"
#include "features/attendance/presentation/controllers/attended_classes_controller.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "support/main_loop.h"
#include "support/param_names.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::AttendanceWorld;
using testing::drainMainLoop;
using TenantDb = std::shared_ptr<TenantDatabase>;

dates::LocalTime dayStart(year_month_day day) { return DateTimeNormalization::atStartOfDay(dates::LocalTime{local_days{day}}); }
dates::LocalTime dayEnd(year_month_day day) { return DateTimeNormalization::atEndOfDay(dates::LocalTime{local_days{day}}); }

// Classes on 4, 5 (at 00:00 and 23:00) and 6 March; two students.
class VisitsListControllerTest : public ::testing::Test {
 protected:
  VisitsListControllerTest() {
    w.student("anna", "Анна");
    w.student("boris", "Борис");
    w.ticket("t", {.firstDay = 2024y / March / 1});
    w.classAt("c4", 2024y / March / 4);
    w.classAt("c5early", 2024y / March / 5, 0);
    w.classAt("c5late", 2024y / March / 5, 23);
    w.classAt("c6", 2024y / March / 6);
    w.visit("a4", "c4", "anna", "t");
    w.visit("a5e", "c5early", "anna", "t");
    w.visit("b5e", "c5early", "boris", "t");
    w.visit("b5l", "c5late", "boris", "t");
    w.visit("a6", "c6", "anna", "t");
    keep = scope.listen(attendedClassesControllerProvider, [](const AttendedClassesState&) {});
    drainMainLoop();
  }

  AttendedClassesFilter& filter(ProviderContainer& in) { return in.notifier(attendedClassesFilterProvider); }
  // The ids listed once the list has settled, latest class first.
  std::vector<std::string> listed(ProviderContainer& in) {
    drainMainLoop();
    const AttendedClassesState state = in.read(attendedClassesControllerProvider);
    EXPECT_FALSE(state.isLoading);
    EXPECT_FALSE(state.errorMessage.has_value()) << *state.errorMessage;
    std::vector<std::string> ids;
    for (const AttendedClassModel& visit : state.items) ids.push_back(visit.id);
    return ids;
  }

  AttendanceWorld w;
  ProviderContainer root;
  ProviderContainer scope{root, {overrideWith(currentTenantDatabaseProvider, [this](Ref&) {
                                  return Future<TenantDb>::ready(w.db);
                                })}};
  Subscription keep;
};

using Ids = std::vector<std::string>;

struct FilterCase {
  const char* name;
  std::function<void(AttendedClassesFilter&)> change;
  Ids expected;
};

class VisitsListFilterTest : public VisitsListControllerTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(VisitsListFilterTest, ListsWhatTheCriteriaSelect) {
  GetParam().change(filter(scope));
  EXPECT_EQ(listed(scope), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Criteria, VisitsListFilterTest,
    ::testing::Values(
        FilterCase{"Nothing", [](AttendedClassesFilter&) {}, Ids{"a6", "b5l", "b5e", "a5e", "a4"}},
        // "от" alone starts at the day's first minute; "по" the same day ends
        // at its last.
        FilterCase{"FromADay", [](AttendedClassesFilter& f) { f.setStartAtFrom(dayStart(2024y / March / 5)); },
                   Ids{"a6", "b5l", "b5e", "a5e"}},
        FilterCase{"FromAndToTheSameDay",
                   [](AttendedClassesFilter& f) {
                     f.setStartAtFrom(dayStart(2024y / March / 5));
                     f.setStartAtTo(dayEnd(2024y / March / 5));
                   },
                   Ids{"b5l", "b5e", "a5e"}},
        FilterCase{"FromAfterTo",
                   [](AttendedClassesFilter& f) {
                     f.setStartAtFrom(dayStart(2024y / March / 6));
                     f.setStartAtTo(dayEnd(2024y / March / 5));
                   },
                   Ids{}},
        FilterCase{"StudentAndClass",
                   [](AttendedClassesFilter& f) {
                     f.setStudentId("boris");
                     f.setClassId("c5early");
                   },
                   Ids{"b5e"}},
        // The other criteria stay when one is cleared.
        FilterCase{"ClearingTheStudentKeepsClassAndDates",
                   [](AttendedClassesFilter& f) {
                     f.setStudentId("boris");
                     f.setClassId("c5early");
                     f.setStartAtFrom(dayStart(2024y / March / 5));
                     f.setStartAtTo(dayEnd(2024y / March / 5));
                     f.setStudentId(std::nullopt);
                   },
                   Ids{"b5e", "a5e"}},
        FilterCase{"ClearingTheUpperBound",
                   [](AttendedClassesFilter& f) {
                     f.setStartAtFrom(dayStart(2024y / March / 5));
                     f.setStartAtTo(dayEnd(2024y / March / 5));
                     f.setStartAtTo(std::nullopt);
                   },
                   Ids{"a6", "b5l", "b5e", "a5e"}},
        FilterCase{"Reset",
                   [](AttendedClassesFilter& f) {
                     f.setStudentId("anna");
                     f.setStartAtFrom(dayStart(2024y / March / 6));
                     f.reset();
                   },
                   Ids{"a6", "b5l", "b5e", "a5e", "a4"}}),
    testing::CaseName{});

// A screen opened from a link lists under a filter of its own; the shared
// list and filter stay as they are, and a reset there lists everything.
TEST_F(VisitsListControllerTest, ASeededScopeHasItsOwnFilterAndList) {
  ProviderContainer screen(scope, seededAttendedClassesOverrides({.studentId = "boris"}));
  Subscription own = screen.listen(attendedClassesControllerProvider, [](const AttendedClassesState&) {});
  EXPECT_EQ(listed(screen), (Ids{"b5l", "b5e"}));
  EXPECT_EQ(listed(scope).size(), 5u);

  filter(screen).setClassId("c5late");
  EXPECT_EQ(listed(screen), Ids{"b5l"});
  EXPECT_EQ(scope.read(attendedClassesFilterProvider), AttendedClassesFilterModel{});

  filter(screen).reset();
  EXPECT_EQ(listed(screen).size(), 5u);
}

// 21 visits: a page of 20, then one, which ends the list.
TEST_F(VisitsListControllerTest, PagesOfTwenty) {
  w.db->transaction([&] {
    for (int i = 0; i < 16; ++i) {
      w.student("s" + std::to_string(i), "С" + std::to_string(i));
      w.visit("x" + std::to_string(i), "c4", "s" + std::to_string(i), "t");
    }
  });
  (void)scope.notifier(attendedClassesControllerProvider).refresh();
  EXPECT_EQ(listed(scope).size(), 20u);
  EXPECT_FALSE(scope.read(attendedClassesControllerProvider).hasReachedMax);
  (void)scope.notifier(attendedClassesControllerProvider).loadNextPage();
  EXPECT_EQ(listed(scope).size(), 21u);
  EXPECT_TRUE(scope.read(attendedClassesControllerProvider).hasReachedMax);
}

// A removal answers true once it is stored and the list loads again without
// it; a removal the database refuses answers false and changes nothing.
TEST_F(VisitsListControllerTest, SoftDeleteReportsTheCommittedRemoval) {
  AttendedClassesController& list = scope.notifier(attendedClassesControllerProvider);
  drainMainLoop();
  const AttendedClassModel first = scope.read(attendedClassesControllerProvider).items.at(0);
  EXPECT_TRUE(list.softDelete(first));
  EXPECT_EQ(listed(scope), (Ids{"b5l", "b5e", "a5e", "a4"}));
  EXPECT_TRUE(w.db->attendedClasses().select("WHERE \"id\" = 'a6'", {}).at(0).isDeleted);

  ASSERT_EQ(sqlite3_exec(w.db->handle(),
                         "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON attended_classes "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const AttendedClassModel next = scope.read(attendedClassesControllerProvider).items.at(0);
  EXPECT_FALSE(list.softDelete(next));
  EXPECT_EQ(listed(scope), (Ids{"b5l", "b5e", "a5e", "a4"}));
  EXPECT_FALSE(w.db->attendedClasses().select("WHERE \"id\" = 'b5l'", {}).at(0).isDeleted);
}

// Without an organization's database the list says so instead of loading.
TEST_F(VisitsListControllerTest, WithoutADatabaseTheListShowsTheError) {
  ProviderContainer bare;
  Subscription watching = bare.listen(attendedClassesControllerProvider, [](const AttendedClassesState&) {});
  drainMainLoop();
  const AttendedClassesState state = bare.read(attendedClassesControllerProvider);
  EXPECT_TRUE(state.items.empty());
  EXPECT_EQ(state.errorMessage.value_or(""), kAttendedClassesLoadErrorMessage);
}

}  // namespace
}  // namespace klemvora
