// The timetable list over a real organization database: its pages, its day
// filter and the writes that go through it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/classes/classes_test_support.h"
#include "features/classes/presentation/controllers/classes_controller.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/errors.h"
#include "support/main_loop.h"
#include "support/param_names.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::drainMainLoop;
using testing::local;
using TenantDb = std::shared_ptr<TenantDatabase>;

constexpr year_month_day kDay = 2024y / March / 5;

class ClassesControllerTest : public ::testing::Test {
 protected:
  testing::ClassesWorld w;
  std::function<Future<TenantDb>()> database = [this] { return Future<TenantDb>::ready(w.db); };
  ProviderContainer root;
  ProviderContainer scope{root, {overrideWith(currentTenantDatabaseProvider, [this](Ref&) { return database(); })}};
  Subscription watching = scope.listen(classesControllerProvider, [](const ClassesState&) {});
  ClassesController& list = scope.notifier(classesControllerProvider);

  void showDay(year_month_day day) { scope.notifier(classesFilterProvider).set(classesFilterForDay(day)); }
  [[nodiscard]] const ClassesState& state() const { return list.state(); }

  // `count` classes on `day`, a minute apart from 08:00, ids prefix01, prefix02, ...
  void addDay(year_month_day day, int count, const std::string& prefix) {
    w.db->transaction([&] {
      for (int i = 1; i <= count; ++i) {
        const std::string id = prefix + (i < 10 ? "0" : "") + std::to_string(i);
        w.add(id, local(day, 8, 0) + minutes(i - 1), local(day, 9, 0) + minutes(i - 1));
      }
    });
  }
  [[nodiscard]] std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const ClassModel& c : state().items) out.push_back(c.id);
    return out;
  }
  static std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
    return out;
  }
  // A row whose stored start has another shape: reading it fails, and still
  // it sorts in its place (a prefix of the right text).
  void damageStart(const std::string& id, const std::string& text) {
    w.db->execute("UPDATE \"classes\" SET \"start_at\" = ? WHERE \"id\" = ?", {text, id});
  }
};

// A failed second page shows nothing and moves nothing on; once the fault is
// gone the next scroll asks for the same page, and rows 1 to 40 are listed
// with none missing or repeated. The empty page after them ends the list.
TEST_F(ClassesControllerTest, AFailedSecondPageIsAskedAgainAndListsEveryRow) {
  addDay(kDay, 40, "c");
  damageStart("c25", "2024-03-05T08:24:00");
  showDay(kDay);
  drainMainLoop();
  ASSERT_EQ(ids(), numbered("c", 20));

  EXPECT_TRUE(list.loadNextPage().result()->value());
  EXPECT_EQ(ids(), numbered("c", 20));
  EXPECT_EQ(state().errorMessage, std::nullopt);
  EXPECT_FALSE(state().isLoading);
  EXPECT_FALSE(state().hasReachedMax);

  damageStart("c25", "2024-03-05T08:24:00.000");
  (void)list.loadNextPage();
  EXPECT_EQ(ids(), numbered("c", 40));
  EXPECT_FALSE(state().hasReachedMax);
  (void)list.loadNextPage();
  EXPECT_EQ(ids(), numbered("c", 40));
  EXPECT_TRUE(state().hasReachedMax);
}

// A failed first page is the list's error, and without an organization the
// controller holds the repository's error.
TEST_F(ClassesControllerTest, FailuresOfTheFirstLoadAreShown) {
  addDay(kDay, 3, "c");
  damageStart("c01", "2024-03-05T08:00");
  showDay(kDay);
  drainMainLoop();
  EXPECT_TRUE(state().items.empty());
  EXPECT_EQ(state().errorMessage, kClassesLoadErrorMessage);

  database = [] { return Future<TenantDb>::ready(nullptr); };
  scope.invalidate(currentTenantDatabaseProvider);
  drainMainLoop();
  EXPECT_THROW((void)list.state(), StateError);
}

// A new day while the earlier day's pages are on their way: only the new
// day's rows are listed, whichever page of the earlier day was asked for.
TEST_F(ClassesControllerTest, ADayChangedMidLoadListsThatDayOnly) {
  const year_month_day other = 2024y / March / 6;
  addDay(kDay, 30, "a");
  addDay(other, 3, "b");

  showDay(kDay);
  showDay(other);
  drainMainLoop();
  EXPECT_EQ(ids(), numbered("b", 3));

  showDay(kDay);
  drainMainLoop();
  ASSERT_EQ(ids(), numbered("a", 20));
  showDay(other);
  (void)list.loadNextPage();
  drainMainLoop();
  EXPECT_EQ(ids(), numbered("b", 3));
  EXPECT_TRUE(state().hasReachedMax);
  EXPECT_EQ(state().filter, classesFilterForDay(other));
}

struct ClockChange {
  const char* name;
  year_month_day day;  // the day of the clock change in Europe/Berlin
};

class ClassesDayStepTest : public ClassesControllerTest, public ::testing::WithParamInterface<ClockChange> {};

// Stepping a day forward and back over a clock change lists the same
// classes; each step lands on the next calendar day, so the class at the
// start and the one at the end of the changing day are listed under it.
TEST_P(ClassesDayStepTest, NextThenPreviousDayListsTheSameClasses) {
  const year_month_day change = GetParam().day;
  const year_month_day before = addDays(change, -1);
  const year_month_day after = addDays(change, 1);
  w.add("before-late", local(before, 23, 30), local(before, 23, 45));
  w.add("change-00", local(change, 0, 0), local(change, 0, 30));
  w.add("change-0230", local(change, 2, 30), local(change, 3, 30));
  w.add("change-2359", local(change, 23, 59), local(after, 0, 30));
  w.add("after-00", local(after, 0, 0), local(after, 1, 0));

  year_month_day shown = before;
  showDay(shown);
  drainMainLoop();
  const std::vector<ClassModel> first = state().items;
  ASSERT_EQ(ids(), std::vector<std::string>{"before-late"});

  shown = addDays(shown, 1);
  showDay(shown);
  drainMainLoop();
  EXPECT_EQ(shown, change);
  EXPECT_EQ(ids(), (std::vector<std::string>{"change-00", "change-0230", "change-2359"}));

  shown = addDays(shown, 1);
  showDay(shown);
  drainMainLoop();
  EXPECT_EQ(ids(), std::vector<std::string>{"after-00"});

  shown = addDays(addDays(shown, -1), -1);
  showDay(shown);
  drainMainLoop();
  EXPECT_EQ(shown, before);
  EXPECT_EQ(state().items, first);
}

INSTANTIATE_TEST_SUITE_P(ClockChanges, ClassesDayStepTest,
                         ::testing::Values(ClockChange{"SpringForward", 2024y / March / 31},
                                           ClockChange{"FallBack", 2024y / October / 27}),
                         testing::CaseName{});

// A stored series answers true and the list shows its class of the day; a
// reload that fails after the commit still answers true, with the series
// stored once and the failure in the list.
TEST_F(ClassesControllerTest, CreateAnswersTrueOnceTheClassesAreCommitted) {
  showDay(kDay);
  drainMainLoop();
  const ClassFormModelCreate weekly{"Йога", "", local(kDay, 18, 0), local(kDay, 19, 0), 3, ClassRepeatType::weekly};
  EXPECT_TRUE(list.createClasses(weekly));
  drainMainLoop();
  ASSERT_EQ(state().items.size(), 1u);
  EXPECT_EQ(state().items[0].name, "Йога");
  EXPECT_EQ(w.rows().size(), 3u);

  w.add("broken", local(kDay, 7, 0), local(kDay, 8, 0));
  damageStart("broken", "2024-03-05T07:00");
  EXPECT_TRUE(list.createClasses({"Бокс", "", local(kDay, 20, 0), local(kDay, 21, 0), 2, ClassRepeatType::daily}));
  drainMainLoop();
  EXPECT_EQ(w.rows().size(), 6u);
  EXPECT_EQ(state().errorMessage, kClassesLoadErrorMessage);

  // A form the use case refuses stores nothing and reaches the caller.
  EXPECT_THROW((void)list.createClasses({"Бокс", "", local(kDay, 20, 0), local(kDay, 21, 0), 0, ClassRepeatType::daily}),
               InvalidDataError);
  EXPECT_EQ(w.rows().size(), 6u);
}

struct ScopeCase {
  const char* name;
  ClassesUpdateType scope;
  std::int64_t changed;
};

class ClassesUpdateScopeTest : public ClassesControllerTest, public ::testing::WithParamInterface<ScopeCase> {};

// The edit of the second class of three reaches the classes its scope names.
TEST_P(ClassesUpdateScopeTest, AnEditReachesItsScope) {
  for (int week = 0; week < 3; ++week) {
    const year_month_day day = addDays(kDay, 7 * week);
    w.add("s" + std::to_string(week), local(day, 18, 0), local(day, 19, 0), "series");
  }
  const year_month_day second = addDays(kDay, 7);
  const ClassFormModelUpdate form{"s1", "Пилатес", "", local(second, 19, 0), local(second, 20, 0), GetParam().scope};
  EXPECT_EQ(list.updateClass(form), GetParam().changed);
  int renamed = 0;
  for (const ClassEntity& row : w.rows()) renamed += row.name == "Пилатес" ? 1 : 0;
  EXPECT_EQ(renamed, GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(Scopes, ClassesUpdateScopeTest,
                         ::testing::Values(ScopeCase{"One", ClassesUpdateType::one, 1},
                                           ScopeCase{"Following", ClassesUpdateType::following, 2},
                                           ScopeCase{"All", ClassesUpdateType::all, 3}),
                         testing::CaseName{});

}  // namespace
}  // namespace klemvora
