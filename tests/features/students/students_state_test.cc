// The state behind the students pages over a real organization database:
// the paged list and its filter, the watched single student, and the
// pickers' debounced search.

#include <gtest/gtest.h>

#include <algorithm>

#include "features/organizations/data/tenant_database_provider.h"
#include "features/students/presentation/controllers/student_controller.h"
#include "features/students/presentation/controllers/students_pagination_controller.h"
#include "features/students/presentation/controllers/students_search_controller.h"
#include "features/students/students_test_support.h"
#include "support/main_loop.h"

namespace klemvora {
namespace {

using testing::drainMainLoop;
using testing::runMainLoopUntil;
using testing::StudentsWorld;
using TenantDb = std::shared_ptr<TenantDatabase>;

// A timer the test fires by hand.
struct ManualTimers {
  struct Pending {
    std::chrono::milliseconds delay;
    std::function<void()> callback;
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<Pending>> started;

  StudentsSearchController::Delay delay() {
    return [this](std::chrono::milliseconds d, std::function<void()> callback) {
      auto pending = std::make_shared<Pending>(Pending{d, std::move(callback)});
      started.push_back(pending);
      return Subscription([pending] { pending->cancelled = true; });
    };
  }
  // Runs what is due: every timer not cancelled.
  void fire() {
    for (const auto& p : started) {
      if (!p->cancelled && p->callback) std::exchange(p->callback, nullptr)();
    }
  }
  [[nodiscard]] int live() const {
    return static_cast<int>(std::ranges::count_if(started, [](const auto& p) { return !p->cancelled && p->callback; }));
  }
};

class StudentsStateTest : public ::testing::Test {
 protected:
  StudentsWorld w;
  ManualTimers timers;
  // The organization's database as the scope's current one: `database`
  // gives whatever the test wants (loaded, loading, none).
  std::function<Future<TenantDb>()> database = [this] { return Future<TenantDb>::ready(w.db); };
  ProviderContainer root;
  ProviderContainer scope{
      root,
      {overrideWith(currentTenantDatabaseProvider, [this](Ref&) { return database(); }),
       overrideWith(studentsSearchControllerProvider,
                     [this] { return std::make_unique<StudentsSearchController>(timers.delay()); })}};

  void addStudents(int count, const std::string& first = "Студент") {
    w.db->transaction([&] {
      for (int i = 0; i < count; ++i) {
        w.student(strCat("s", std::to_string(100 + i)), first);
      }
    });
  }
};

// 45 students: requests at offsets 0, 20 and 40 give 20, 20 and 5 rows, and
// the list ends.
TEST_F(StudentsStateTest, PaginationLoadsFortyFiveStudentsInThreePages) {
  addStudents(45);
  std::vector<StudentsState> states;
  Subscription s = scope.listen(studentsPaginationProvider, [&](const StudentsState& st) { states.push_back(st); });
  StudentsPagination& list = scope.notifier(studentsPaginationProvider);
  ASSERT_TRUE(runMainLoopUntil([&] { return list.state().currentPage == 1 && !list.state().isLoading; }));
  EXPECT_EQ(list.state().items.size(), 20u);
  EXPECT_FALSE(list.state().hasReachedMax);
  (void)list.loadNextPage();
  EXPECT_EQ(list.state().items.size(), 40u);
  (void)list.loadNextPage();
  EXPECT_EQ(list.state().items.size(), 45u);
  EXPECT_TRUE(list.state().hasReachedMax);
  EXPECT_EQ(list.state().currentPage, 3);
  EXPECT_EQ(list.state().items[44].id, "s144");
  EXPECT_EQ(list.state().errorMessage, std::nullopt);
  EXPECT_TRUE(std::ranges::any_of(states, [](const StudentsState& st) { return st.isLoading; }));
}

// Exactly 20 students: the full page leaves the end open; the next, empty,
// request ends the list with the same 20 rows. No students at all: the first
// page ends it.
TEST_F(StudentsStateTest, PaginationEndsOnAnEmptyPage) {
  Subscription s = scope.listen(studentsPaginationProvider, [](const StudentsState&) {});
  StudentsPagination& list = scope.notifier(studentsPaginationProvider);
  ASSERT_TRUE(runMainLoopUntil([&] { return list.state().hasReachedMax; }));
  EXPECT_TRUE(list.state().items.empty());

  addStudents(20);
  (void)list.refresh();
  EXPECT_EQ(list.state().items.size(), 20u);
  EXPECT_FALSE(list.state().hasReachedMax);
  (void)list.loadNextPage();
  EXPECT_EQ(list.state().items.size(), 20u);
  EXPECT_TRUE(list.state().hasReachedMax);
}

// A filter change lists from its first page; the default filter brings every
// student back.
TEST_F(StudentsStateTest, PaginationFollowsTheFilter) {
  addStudents(3);
  w.money("s101", 0, 10);
  Subscription s = scope.listen(studentsPaginationProvider, [](const StudentsState&) {});
  StudentsPagination& list = scope.notifier(studentsPaginationProvider);
  ASSERT_TRUE(runMainLoopUntil([&] { return list.state().currentPage == 1; }));

  list.updateFilter([](const StudentFilter& f) { return f.copyWith({.onlyDebtors = true}); });
  ASSERT_EQ(list.state().items.size(), 1u);
  EXPECT_EQ(list.state().items[0].id, "s101");
  EXPECT_EQ(list.state().items[0].moneyBalance, -10);
  EXPECT_TRUE(list.state().filter.onlyDebtors);

  list.updateFilter([](const StudentFilter&) { return kDefaultStudentFilter; });
  EXPECT_EQ(list.state().items.size(), 3u);
}

// Without a loaded database nothing loads; when it arrives the list starts
// again by itself with the default filter.
TEST_F(StudentsStateTest, PaginationStartsWhenTheDatabaseArrives) {
  addStudents(2);
  Promise<TenantDb> pending;
  database = [&] { return pending.future(); };
  Subscription s = scope.listen(studentsPaginationProvider, [](const StudentsState&) {});
  StudentsPagination& list = scope.notifier(studentsPaginationProvider);
  drainMainLoop();
  list.updateFilter([](const StudentFilter& f) { return f.copyWith({.searchQuery = "x"}); });
  EXPECT_TRUE(list.state().items.empty());
  EXPECT_FALSE(list.state().isLoading);

  pending.resolve(w.db);
  ASSERT_TRUE(runMainLoopUntil([&] { return list.state().items.size() == 2; }));
  EXPECT_EQ(list.state().filter, kDefaultStudentFilter);
}

// The watched student follows writes; an invalidation restarts its query; a
// scope without a database gives a single none.
TEST_F(StudentsStateTest, StudentStreamFollowsWritesAndInvalidation) {
  addStudents(1);
  std::vector<AsyncValue<std::optional<StudentModel>>> values;
  Subscription s = scope.listen(studentStreamByIdProvider("s100"),
                                [&](const AsyncValue<std::optional<StudentModel>>& v) { values.push_back(v); });
  auto current = [&] { return scope.read(studentStreamByIdProvider("s100")); };
  ASSERT_TRUE(runMainLoopUntil([&] { return current().hasValue() && !current().isLoading(); }));
  EXPECT_EQ(current().value()->firstName, "Студент");

  w.repository.addStudentPhone("s100", "12345", "");
  ASSERT_TRUE(runMainLoopUntil([&] { return !current().isLoading() && current().value()->phones.size() == 1; }));

  const std::size_t before = values.size();
  scope.invalidate(studentStreamByIdProvider("s100"));
  EXPECT_GT(values.size(), before);
  ASSERT_TRUE(runMainLoopUntil([&] { return !current().isLoading(); }));
  EXPECT_EQ(current().value()->phones.size(), 1u);

  database = [] { return Future<TenantDb>::ready(nullptr); };
  ProviderContainer empty{root, {overrideWith(currentTenantDatabaseProvider, [this](Ref&) { return database(); })}};
  const auto none = empty.read(studentStreamByIdProvider("s100"));
  ASSERT_TRUE(none.hasValue());
  EXPECT_EQ(none.value(), std::nullopt);
}

TEST_F(StudentsStateTest, SelectedStudentIdStartsEmptyAndCanBeSet) {
  Subscription s = scope.listen(selectedStudentIdProvider, [](const std::optional<std::string>&) {});
  EXPECT_EQ(scope.read(selectedStudentIdProvider), std::nullopt);
  scope.notifier(selectedStudentIdProvider).set("s1");
  EXPECT_EQ(scope.read(selectedStudentIdProvider), "s1");
  scope.notifier(selectedStudentIdProvider).set(std::nullopt);
  EXPECT_EQ(scope.read(selectedStudentIdProvider), std::nullopt);
}

class StudentsSearchTest : public StudentsStateTest {
 protected:
  Subscription s = scope.listen(studentsSearchControllerProvider, [](const StudentsSearchState&) {});
  StudentsSearchController& search = scope.notifier(studentsSearchControllerProvider);
  [[nodiscard]] const StudentsSearchState& state() const { return search.state(); }
};

// Three quick keys run one query, for the three letters, after the pause.
TEST_F(StudentsSearchTest, TypingQuicklyRunsOneQueryAfterThePause) {
  w.student("a", "Иван");
  w.student("b", "Ирина");
  search.search("и", {}, false);
  search.search("ив", {}, false);
  search.search(" ива ", {}, false);
  EXPECT_TRUE(state().isLoading);
  EXPECT_EQ(state().query, "ива");
  EXPECT_TRUE(state().results.empty());
  ASSERT_EQ(timers.started.size(), 3u);
  EXPECT_EQ(timers.live(), 1) << "each key cancels the pending query";
  EXPECT_EQ(timers.started.back()->delay, std::chrono::milliseconds(350));

  timers.fire();
  EXPECT_FALSE(state().isLoading);
  ASSERT_EQ(state().results.size(), 1u);
  EXPECT_EQ(state().results[0].id, "a");
  EXPECT_FALSE(state().results[0].moneyBalance.has_value());

  // The next search keeps these results on show while it waits.
  search.search("ир", {}, true);
  EXPECT_TRUE(state().isLoading);
  EXPECT_EQ(state().results.size(), 1u);
  timers.fire();
  ASSERT_EQ(state().results.size(), 1u);
  EXPECT_EQ(state().results[0].id, "b");
  EXPECT_EQ(state().results[0].moneyBalance, 0);
}

// Spaces only: the empty state at once, no query pending.
TEST_F(StudentsSearchTest, ABlankQueryClearsAtOnce) {
  w.student("a", "Иван");
  search.search("ив", {}, false);
  timers.fire();
  ASSERT_EQ(state().results.size(), 1u);
  search.search("ива", {}, false);
  search.search("   ", {}, false);
  EXPECT_EQ(timers.live(), 0);
  EXPECT_FALSE(state().isLoading);
  EXPECT_TRUE(state().results.empty());
  EXPECT_EQ(state().query, "");

  search.search("ив", {}, false);
  search.clear();
  EXPECT_EQ(timers.live(), 0);
  EXPECT_FALSE(state().isLoading);
}

// The chosen student and the edited one are never offered.
TEST_F(StudentsSearchTest, ExcludedStudentsAreNeverOffered) {
  w.student("a", "Иван");
  w.student("b", "Иванка");
  search.search("иван", {"a"}, false);
  timers.fire();
  ASSERT_EQ(state().results.size(), 1u);
  EXPECT_EQ(state().results[0].id, "b");
}

// A failed query shows the error and keeps the last results; without an
// organization the search ends quietly.
TEST_F(StudentsSearchTest, FailuresAndNoOrganization) {
  w.student("a", "Иван");
  search.search("ив", {}, false);
  timers.fire();
  ASSERT_EQ(state().results.size(), 1u);

  w.db->close();
  search.search("ива", {}, false);
  timers.fire();
  EXPECT_FALSE(state().isLoading);
  EXPECT_TRUE(state().hasError);
  EXPECT_EQ(state().results.size(), 1u) << "the earlier results stay";

  database = [] { return Future<TenantDb>::ready(nullptr); };
  scope.invalidate(currentTenantDatabaseProvider);
  search.search("ив", {}, false);
  EXPECT_FALSE(state().hasError) << "a new search clears the error";
  timers.fire();
  EXPECT_FALSE(state().isLoading);
  EXPECT_FALSE(state().hasError);
}

// Closing the picker disposes the controller and its pending query.
TEST_F(StudentsSearchTest, DisposalCancelsThePendingQuery) {
  search.search("ив", {}, false);
  EXPECT_EQ(timers.live(), 1);
  s.cancel();
  scope.disposeUnusedNow();
  EXPECT_FALSE(scope.contains(studentsSearchControllerProvider));
  EXPECT_EQ(timers.live(), 0);
}

}  // namespace
}  // namespace klemvora
