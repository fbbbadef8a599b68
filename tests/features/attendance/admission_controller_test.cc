// The check-in controller: ticks kept apart from what is stored, one ticked
// ticket per student (also across pages), pages that arrive while the user
// ticks or after a save began, and what a save hands to the repository; then
// the same controller over a real database, where a save must leave alone
// every visit the user never saw.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "features/attendance/attendance_test_support.h"
#include "features/attendance/presentation/controllers/admission_controller.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/errors.h"
#include "support/main_loop.h"
#include "support/param_names.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::AttendanceWorld;
using testing::drainMainLoop;
using Page = std::vector<AdmissionModel>;
using TenantDb = std::shared_ptr<TenantDatabase>;

AdmissionModel row(const std::string& student, const std::string& ticket, bool attended = false,
                   std::int64_t count = 0) {
  AdmissionModel a;
  a.studentId = student;
  a.firstName = student;
  a.ticketId = ticket;
  a.ticketName = "Абонемент " + ticket;
  a.isAttended = attended;
  a.countVisits = count;
  a.totalAmount = 10;
  return a;
}

// Fillers that make a page full, so the list asks for another.
Page fullPage(Page rows) {
  for (int i = static_cast<int>(rows.size()); i < 50; ++i) rows.push_back(row("f" + std::to_string(i), "tf"));
  return rows;
}

// Pages and saves that the test completes itself.
class DeferredAdmissions : public AdmissionController {
 public:
  using AdmissionController::AdmissionController;
  std::vector<std::pair<std::int64_t, Promise<Page>>> pages;
  struct Save {
    std::vector<AttendedClassModel> visits;
    std::vector<std::string> unticked;
    Promise<std::monostate> done;
  };
  std::vector<Save> saves;

 protected:
  Future<Page> fetchPage(std::int64_t offset) override {
    pages.emplace_back(offset, Promise<Page>());
    return pages.back().second.future();
  }
  Future<std::monostate> save(const std::vector<AttendedClassModel>& visits,
                              const std::vector<std::string>& unticked) override {
    saves.push_back({visits, unticked, {}});
    return saves.back().done.future();
  }
};

class AdmissionControllerTest : public ::testing::Test {
 protected:
  AttendanceWorld w;
  ProviderContainer root;
  ProviderContainer scope{
      root,
      {overrideWith(currentTenantDatabaseProvider, [this](Ref&) { return Future<TenantDb>::ready(w.db); }),
       overrideWith(admissionControllerProvider("c"), [] { return std::make_unique<DeferredAdmissions>("c"); })}};
  Subscription watching = scope.listen(admissionControllerProvider("c"), [](const AsyncValue<AdmissionsState>&) {});

  DeferredAdmissions& controller() {
    return static_cast<DeferredAdmissions&>(scope.notifier(admissionControllerProvider("c")));
  }
  AsyncValue<AdmissionsState> value() { return scope.read(admissionControllerProvider("c")); }
  const AdmissionsState& state() {
    current_ = value();
    return current_.value();
  }
  void firstPage(Page rows) {
    ASSERT_EQ(controller().pages.size(), 1u);
    controller().pages[0].second.resolve(std::move(rows));
    ASSERT_TRUE(value().hasValue());
  }
  [[nodiscard]] std::map<std::string, bool> selections() {
    const auto& s = state().selections();
    return {s.begin(), s.end()};
  }

 private:
  AsyncValue<AdmissionsState> current_ = AsyncValue<AdmissionsState>::loading();
};

// ----------------------------------------------------------------- ticking

struct TickCase {
  std::string name;
  std::vector<std::tuple<std::string, std::string, bool>> ticks;
  std::map<std::string, bool> selections;
  std::set<std::string> ticked;
  std::set<std::string> disabled;
  std::set<std::string> modified;
  // Shown visits of the shared ticket's rows.
  std::int64_t sharedCount;
};

class TickTest : public AdmissionControllerTest, public ::testing::WithParamInterface<TickCase> {};

// Anna came on ticket a1 and holds a2 as well; Boris and Vera share one ticket.
TEST_P(TickTest, TicksAndTheirAnswers) {
  firstPage({row("anna", "a1", true, 2), row("anna", "a2"), row("boris", "shared", false, 5),
             row("vera", "shared", false, 5)});
  for (const auto& [student, ticket, value] : GetParam().ticks) controller().toggleSelection(student, ticket, value);

  const AdmissionsState& s = state();
  EXPECT_EQ(selections(), GetParam().selections);
  for (const AdmissionModel& item : s.items()) {
    EXPECT_EQ(s.getEffectiveSelection(item), GetParam().ticked.contains(item.key())) << item.key();
    EXPECT_EQ(s.isTicketDisabledForStudent(item), GetParam().disabled.contains(item.key())) << item.key();
    EXPECT_EQ(s.isItemModified(item), GetParam().modified.contains(item.key())) << item.key();
  }
  EXPECT_EQ(s.getEffectiveCountVisits(s.items()[2]), GetParam().sharedCount);
  EXPECT_EQ(s.getEffectiveCountVisits(s.items()[3]), GetParam().sharedCount);
  EXPECT_EQ(s.getEffectiveCountVisits(s.items()[0]), GetParam().ticked.contains("anna_a1") ? 3 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TickTest,
    ::testing::Values(
        TickCase{"Untouched", {}, {}, {"anna_a1"}, {"anna_a2"}, {}, 5},
        TickCase{"UntickStored", {{"anna", "a1", false}}, {{"anna_a1", false}}, {}, {}, {"anna_a1"}, 5},
        TickCase{"RetickStored", {{"anna", "a1", false}, {"anna", "a1", true}}, {}, {"anna_a1"}, {"anna_a2"}, {}, 5},
        TickCase{"AnotherTicketOfAnAttendedStudent",
                 {{"anna", "a1", false}, {"anna", "a2", true}},
                 {{"anna_a1", false}, {"anna_a2", true}},
                 {"anna_a2"},
                 {"anna_a1"},
                 {"anna_a1", "anna_a2"},
                 5},
        TickCase{"BackToTheStoredTicket",
                 {{"anna", "a2", true}, {"anna", "a1", true}},
                 {},
                 {"anna_a1"},
                 {"anna_a2"},
                 {},
                 5},
        TickCase{"SharedTicketTickedOnce", {{"boris", "shared", true}}, {{"boris_shared", true}}, {"anna_a1", "boris_shared"},
                 {"anna_a2"}, {"boris_shared"}, 6},
        TickCase{"SharedTicketTickedTwiceCountsOnce",
                 {{"boris", "shared", true}, {"vera", "shared", true}},
                 {{"boris_shared", true}, {"vera_shared", true}},
                 {"anna_a1", "boris_shared", "vera_shared"},
                 {"anna_a2"},
                 {"boris_shared", "vera_shared"},
                 6},
        TickCase{"ChangedAndChangedBack",
                 {{"boris", "shared", true}, {"boris", "shared", false}},
                 {},
                 {"anna_a1"},
                 {"anna_a2"},
                 {},
                 5}),
    testing::CaseName());

// ------------------------------------------------------------ pages, saves

// Anna's ticked a2 on the first page; the second page brings a1, on which
// she is stored as attended: it gets a false tick, so the save hands over one
// visit for her and removes nothing. A tick made while the page loaded stays.
TEST_F(AdmissionControllerTest, ATickOnOnePageUnticksTheStoredTicketOnTheNext) {
  firstPage(fullPage({row("anna", "a2")}));
  controller().toggleSelection("anna", "a2", true);
  Future<bool> loading = controller().loadNextPage();
  EXPECT_TRUE(state().isLoadingMore());
  controller().toggleSelection("f1", "tf", true);
  ASSERT_EQ(controller().pages.size(), 2u);
  EXPECT_EQ(controller().pages[1].first, 50);
  controller().pages[1].second.resolve({row("anna", "a1", true), row("zoe", "z")});

  ASSERT_TRUE(loading.isReady() && loading.result()->value());
  EXPECT_EQ(selections(), (std::map<std::string, bool>{{"anna_a1", false}, {"anna_a2", true}, {"f1_tf", true}}));
  EXPECT_TRUE(state().hasReachedMax());
  EXPECT_FALSE(state().isLoadingMore());

  const Future<std::monostate> saved =
      controller().saveAttendance("Йога", dates::LocalTime{local_days{2024y / March / 5}} + hours{18});
  EXPECT_TRUE(value().isLoading() && !value().hasValue()) << "no value while it runs";
  controller().toggleSelection("zoe", "z", true);
  ASSERT_EQ(controller().saves.size(), 1u);
  const auto& save = controller().saves[0];
  ASSERT_EQ(save.visits.size(), 2u);
  EXPECT_EQ(save.visits[0].studentId, "anna");
  EXPECT_EQ(save.visits[0].ticketId, "a2");
  EXPECT_EQ(save.visits[0].ticketName, "Абонемент a2");
  EXPECT_EQ(save.visits[0].classId, "c");
  EXPECT_EQ(save.visits[0].className, "Йога");
  EXPECT_EQ(save.visits[1].studentId, "f1");
  EXPECT_TRUE(save.unticked.empty()) << "Anna keeps a visit, on a2";

  controller().saves[0].done.resolve({});
  ASSERT_TRUE(saved.isReady() && saved.result()->ok());
  EXPECT_EQ(selections().size(), 3u) << "the state kept when the save began";
}

// A failed further page is dropped silently and asked for again at the same
// offset; a page that arrives after a save began is dropped, and the next
// scroll asks for it again.
TEST_F(AdmissionControllerTest, FailedAndOverrunPagesAreAskedForAgain) {
  firstPage(fullPage({}));
  (void)controller().loadNextPage();
  controller().pages[1].second.reject(std::make_exception_ptr(DatabaseError(SQLITE_IOERR, SQLITE_IOERR, "сбой")));
  EXPECT_FALSE(state().isLoadingMore());
  EXPECT_EQ(state().items().size(), 50u);
  (void)controller().loadNextPage();
  ASSERT_EQ(controller().pages.size(), 3u);
  EXPECT_EQ(controller().pages[2].first, 50);

  const Future<std::monostate> saved = controller().saveAttendance("Йога", {});
  controller().pages[2].second.resolve({row("late", "t")});
  EXPECT_TRUE(value().isLoading());
  controller().saves[0].done.resolve({});
  EXPECT_EQ(state().items().size(), 50u) << "the late page is gone";
  EXPECT_FALSE(state().isLoadingMore());
  (void)controller().loadNextPage();
  ASSERT_EQ(controller().pages.size(), 4u);
  EXPECT_EQ(controller().pages[3].first, 50);
}

// A failed save: the error is the state and reaches the caller.
TEST_F(AdmissionControllerTest, AFailedSaveIsTheStateAndReachesTheCaller) {
  firstPage({row("anna", "a1", true)});
  const Future<std::monostate> saved = controller().saveAttendance("Йога", {});
  controller().saves[0].done.reject(std::make_exception_ptr(DatabaseError(SQLITE_FULL, SQLITE_FULL, "диск полон")));
  ASSERT_TRUE(saved.isReady());
  EXPECT_FALSE(saved.result()->ok());
  EXPECT_TRUE(value().hasError());
  EXPECT_EQ(value().errorMessage(), describeError(saved.result()->error()));
}

// ------------------------------------------------------- over a real database

class CheckInOverDatabaseTest : public ::testing::Test {
 protected:
  AttendanceWorld w;
  TenantDb database = w.db;
  ProviderContainer root;
  ProviderContainer scope{
      root, {overrideWith(currentTenantDatabaseProvider, [this](Ref&) { return Future<TenantDb>::ready(database); })}};
};

// 60 students came on one ticket and one more on a ticket deleted since. The
// user sees the first 50, unticks all of them and saves: those 50 visits are
// removed; the 10 never loaded and the one on the deleted ticket stay.
TEST_F(CheckInOverDatabaseTest, ASaveTouchesOnlyTheRowsTheUserSaw) {
  w.classAt("c", 2024y / March / 5);
  w.ticket("t", {.firstDay = 2024y / March / 1});
  w.ticket("gone", {.firstDay = 2024y / March / 1, .deleted = true});
  w.db->transaction([&] {
    for (int i = 0; i < 60; ++i) {
      const std::string s = "s" + std::to_string(100 + i);
      w.student(s, s);
      w.link(s, "t");
      w.visit("v" + s, "c", s, "t");
    }
    w.student("z", "Яна");
    w.link("z", "gone");
    w.visit("vz", "c", "z", "gone");
  });
  Subscription keep = scope.listen(admissionControllerProvider("c"), [](const AsyncValue<AdmissionsState>&) {});
  AdmissionController& controller = scope.notifier(admissionControllerProvider("c"));
  AsyncValue<AdmissionsState> v = scope.read(admissionControllerProvider("c"));
  ASSERT_TRUE(v.hasValue());
  ASSERT_EQ(v.value().items().size(), 50u);
  for (const AdmissionModel& item : v.value().items()) {
    EXPECT_TRUE(item.isAttended);
    controller.toggleSelection(item.studentId, item.ticketId, false);
  }
  const Future<std::monostate> saved = controller.saveAttendance("Йога", {});
  ASSERT_TRUE(saved.isReady() && saved.result()->ok());

  int removed = 0;
  for (const AttendedClassEntity& visit : w.visitsOf("c")) {
    const bool loaded = visit.studentId < "s150";
    EXPECT_EQ(visit.isDeleted, loaded) << visit.studentId;
    removed += visit.isDeleted ? 1 : 0;
  }
  EXPECT_EQ(removed, 50);
}

// Scrolling to the end loads every row once, in the repository's order: each
// further page starts after the last row received, here among 120 rows of
// namesakes with two tickets each.
TEST_F(CheckInOverDatabaseTest, FurtherPagesJoinUpWithoutRepeatsOrGaps) {
  w.classAt("c", 2024y / March / 5);
  w.ticket("t", {.firstDay = 2024y / March / 1});
  w.ticket("u", {.firstDay = 2024y / March / 1, .lastDay = 2024y / March / 9});
  w.db->transaction([&] {
    for (int i = 0; i < 60; ++i) {
      const std::string s = "s" + std::to_string(100 + (i * 7) % 60);
      w.student(s, "Иван");
      w.link(s, "t");
      w.link(s, "u");
    }
  });
  std::vector<std::string> expected;
  for (std::int64_t offset : {0, 50, 100}) {
    for (const AdmissionModel& row : w.repository->getAllowedForAttend("c", offset)) expected.push_back(row.key());
  }
  ASSERT_EQ(expected.size(), 120u);

  Subscription keep = scope.listen(admissionControllerProvider("c"), [](const AsyncValue<AdmissionsState>&) {});
  AdmissionController& controller = scope.notifier(admissionControllerProvider("c"));
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(controller.loadNextPage().result()->value());
  const AsyncValue<AdmissionsState> v = scope.read(admissionControllerProvider("c"));
  ASSERT_TRUE(v.hasValue());
  EXPECT_TRUE(v.value().hasReachedMax());
  std::vector<std::string> loaded;
  for (const AdmissionModel& row : v.value().items()) loaded.push_back(row.key());
  EXPECT_EQ(loaded, expected);
}

// Without an organization the repository raises the state error, and a
// check-in holds it; a watched visit stays for the organization's scope.
TEST_F(CheckInOverDatabaseTest, ProvidersFollowTheOrganization) {
  w.classAt("c", 2024y / March / 5);
  w.student("s", "Анна");
  w.ticket("t", {.firstDay = 2024y / March / 1});
  w.visit("v", "c", "s", "t");
  {
    Subscription view = scope.listen(attendedClassStreamProvider("v"), [](const auto&) {});
    drainMainLoop();
  }
  drainMainLoop();
  EXPECT_TRUE(scope.contains(attendedClassStreamProvider("v")));

  database = nullptr;
  scope.invalidate(currentTenantDatabaseProvider);
  try {
    (void)scope.read(attendanceRepositoryProvider);
    FAIL() << "no error";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), kTenantDatabaseNotInitializedMessage);
  }
  Subscription keep = scope.listen(admissionControllerProvider("c"), [](const AsyncValue<AdmissionsState>&) {});
  const AsyncValue<AdmissionsState> v = scope.read(admissionControllerProvider("c"));
  ASSERT_TRUE(v.hasError());
  EXPECT_EQ(v.errorMessage(), kTenantDatabaseNotInitializedMessage);
}

}  // namespace
}  // namespace klemvora
