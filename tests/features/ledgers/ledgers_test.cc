// Both ledgers' data and list, run as typed tests so the twins cannot
// differ untested: filter bounds on local days across zones and a clock
// change, the type filter, rows of deleted or missing students, updates that
// keep what they must, the watched row, paging over rows of one second, and
// the list controller's pages, filter changes and writes.

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "database/sqlite_handle.h"
#include "features/ledgers/presentation/controllers/ledger_transactions_controller.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "support/main_loop.h"
#include "support/scoped_time_zone.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::drainMainLoop;
using TenantDb = std::shared_ptr<TenantDatabase>;

template <class Ledger>
struct LedgerWorld {
  explicit LedgerWorld(const char* zone = "Europe/Moscow") { testing::isolateUserFolders(dir, zone); }

  testing::TempDir dir;
  TenantDb db = std::make_shared<TenantDatabase>(std::filesystem::path(dir.path()) / "support", "org_ledgers", "key");
  DateTime clock = DateTime(seconds(1714550400));
  int ids = 0;
  LedgerTransactionsRepository<Ledger> repository{db, [this] { return "id" + std::to_string(1000 + ++ids); },
                                                  [this] { return clock; }};

  void student(const std::string& id, std::int64_t gender = 0, bool deleted = false) const {
    (void)db->students().insert(StudentsCompanion::insert(id, "Имя " + id, clock, clock, std::nullopt, std::nullopt,
                                                          gender, std::optional<CalendarDate>(),
                                                          std::optional<std::string>(), deleted));
  }
  // A row as stored, at a given instant.
  void row(const std::string& id, DateTime at, std::int64_t debit, std::int64_t credit,
           std::optional<std::string> student = std::string("s1"), std::optional<std::string> ticket = std::nullopt,
           bool deleted = false) const {
    (void)LedgerTraits<Ledger>::table(*db).insert(LedgerTransactionsCompanion<Ledger>::insert(
        id, at, at, std::string("строка ") + id, BigInt(debit), BigInt(credit), std::move(student), std::move(ticket),
        deleted));
  }
  [[nodiscard]] std::vector<std::string> page(const LedgerTransactionsFilterModel<Ledger>& filter,
                                              std::int64_t offset = 0) const {
    std::vector<std::string> out;
    for (const auto& m : repository.getPage(filter, offset)) out.push_back(m.id);
    return out;
  }
};

// The instant of a local wall-clock reading in the process's zone.
DateTime localInstant(year_month_day day, int hour, int minute, int second) {
  const dates::Instant start = DateTimeNormalization::atStartOfDay(day);
  return toDateTime(start + hours(hour) + minutes(minute) + seconds(second));
}

template <class Ledger>
class LedgerTest : public ::testing::Test {};
using Ledgers = ::testing::Types<MoneyLedger, BonusLedger>;
TYPED_TEST_SUITE(LedgerTest, Ledgers);

// A from and to at odd times of one day list that whole local day and
// nothing of its neighbours, in Moscow, in Berlin on the day the clocks go
// forward, and in Auckland.
TYPED_TEST(LedgerTest, SameDayBoundsListThatLocalDay) {
  struct Zone {
    const char* name;
    year_month_day day;
  };
  for (const Zone zone : {Zone{"Europe/Moscow", 2024y / May / 1}, Zone{"Europe/Berlin", 2024y / March / 31},
                          Zone{"Pacific/Auckland", 2024y / April / 7}}) {
    LedgerWorld<TypeParam> w(zone.name);
    w.student("s1");
    const year_month_day before{sys_days{zone.day} - days{1}};
    const year_month_day after{sys_days{zone.day} + days{1}};
    w.row("a-first", localInstant(zone.day, 0, 0, 0), 10, 0);
    w.row("b-last", toDateTime(DateTimeNormalization::atEndOfDay(zone.day)), 10, 0);
    w.row("c-noon", localInstant(zone.day, 12, 0, 0), 10, 0);
    w.row("x-before", toDateTime(DateTimeNormalization::atEndOfDay(before)), 10, 0);
    w.row("y-after", localInstant(after, 0, 0, 0), 10, 0);
    const dates::Instant morning = DateTimeNormalization::atStartOfDay(zone.day) + hours(7) + minutes(13);
    const dates::Instant evening = DateTimeNormalization::atStartOfDay(zone.day) + hours(20) + minutes(47);
    const LedgerTransactionsFilterModel<TypeParam> filter(std::nullopt, evening, morning);
    EXPECT_EQ(w.page(filter), (std::vector<std::string>{"b-last", "c-noon", "a-first"})) << zone.name;
    // Cleared bounds list everything; a kept bound stays.
    EXPECT_EQ(w.page(filter.copyWith({.from = [] { return std::optional<dates::Instant>(); }})).size(), 4u);
    EXPECT_EQ(filter.copyWith({}).from(), filter.from());
  }
}

// The type filter: a row with both sides 0 only under "all"; a deleted row
// never; a deleted student's row with that student; a row without a student
// without one.
TYPED_TEST(LedgerTest, TypeFilterAndStudentsOfRows) {
  LedgerWorld<TypeParam> w;
  w.student("s1", 2, /*deleted=*/true);
  const DateTime t = w.clock;
  w.row("r1-debit", t, 1500, 0);
  w.row("r2-credit", t + 1s, 0, 300);
  w.row("r3-zero", t + 2s, 0, 0);
  w.row("r4-nobody", t + 3s, 5, 0, std::nullopt);
  w.row("r5-deleted", t + 4s, 5, 0, std::string("s1"), std::nullopt, /*deleted=*/true);
  using F = LedgerTransactionsFilterModel<TypeParam>;
  EXPECT_EQ(w.page(F()), (std::vector<std::string>{"r4-nobody", "r3-zero", "r2-credit", "r1-debit"}));
  EXPECT_EQ(w.page(F(std::nullopt, std::nullopt, std::nullopt, LedgerTransactionType::credit)),
            std::vector<std::string>{"r2-credit"});
  EXPECT_EQ(w.page(F(std::nullopt, std::nullopt, std::nullopt, LedgerTransactionType::debit)),
            (std::vector<std::string>{"r4-nobody", "r1-debit"}));
  EXPECT_EQ(w.page(F(std::string("s1"))), (std::vector<std::string>{"r3-zero", "r2-credit", "r1-debit"}));

  const auto rows = w.repository.getPage(F(), 0);
  ASSERT_TRUE(rows[3].student.has_value());
  EXPECT_TRUE(rows[3].student->isDeleted);
  EXPECT_EQ(rows[3].debit, BigInt(1500));
  EXPECT_FALSE(rows[0].student.has_value());
}

// An update writes amounts and description only; a create stores the form's
// student and no ticket; a soft delete hides the watched row at once.
TYPED_TEST(LedgerTest, WritesKeepWhatTheyMustAndTheWatchFollows) {
  LedgerWorld<TypeParam> w;
  w.student("s1");
  w.student("s2");
  (void)w.db->tickets().insert(TicketsCompanion::insert("t1", "Абонемент", 0, 0, w.clock, w.clock, w.clock));
  w.row("sale", w.clock, 1000, 0, std::string("s1"), std::string("t1"));
  w.clock += hours(2);
  EXPECT_EQ(w.repository.update("sale", {"s2", BigInt(7), BigInt(0), "  правка  "}), 1);
  w.repository.create({"s2", BigInt(0), BigInt(40), "вручную"});

  const auto rows = LedgerTraits<TypeParam>::table(*w.db).select("ORDER BY \"id\" DESC");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].studentId, "s1");
  EXPECT_EQ(rows[0].ticketId, "t1");
  EXPECT_EQ(rows[0].createdAt, w.clock - hours(2));
  EXPECT_EQ(rows[0].updatedAt, w.clock);
  EXPECT_EQ(rows[0].description, "  правка  ");
  EXPECT_EQ(rows[0].debit, BigInt(7));
  EXPECT_EQ(rows[1].studentId, "s2");
  EXPECT_EQ(rows[1].ticketId, std::nullopt);
  EXPECT_EQ(rows[1].credit, BigInt(40));

  std::vector<std::optional<LedgerTransactionModel<TypeParam>>> seen;
  std::vector<std::optional<LedgerTransactionModel<TypeParam>>> unknown;
  Subscription a = w.repository.watchTransactionById("sale").listen({[&](const auto& v) { seen.push_back(v); }, {}});
  Subscription b = w.repository.watchTransactionById("nope").listen({[&](const auto& v) { unknown.push_back(v); }, {}});
  drainMainLoop();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].has_value());
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_FALSE(unknown[0].has_value());
  w.repository.softDelete("sale");
  drainMainLoop();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[1].has_value());
}

// The balance that bounds a bonus write-off: the student's live rows only,
// deposits minus write-offs, 0 for a student without rows; the edited row's
// own amounts are added back by the form, not here.
TYPED_TEST(LedgerTest, BalanceCountsTheStudentsLiveRows) {
  LedgerWorld<TypeParam> w;
  w.student("s1");
  w.student("s2");
  w.row("a", w.clock, 50, 0);
  w.row("b", w.clock, 0, 20);
  w.row("gone", w.clock, 0, 1000, std::string("s1"), std::nullopt, true);
  w.row("other", w.clock, 9, 0, std::string("s2"));
  w.row("big", w.clock, INT64_MAX, 0, std::string("s2"));
  EXPECT_EQ(w.repository.balanceOf("s1"), BigInt(30));
  EXPECT_EQ(w.repository.balanceOf("nobody"), BigInt(0));
  // Past 64 bits in SQL's sum: an error for the caller, never a wrapped figure.
  EXPECT_ANY_THROW((void)w.repository.balanceOf("s2"));
}

// Three rows of one second across the end of the first page: the two pages
// hold each row once, by offset and after the last row alike.
TYPED_TEST(LedgerTest, RowsOfOneSecondPageWithoutRepeatsOrGaps) {
  LedgerWorld<TypeParam> w;
  w.student("s1");
  for (int i = 0; i < 18; ++i) w.row("older" + std::to_string(10 + i), w.clock - seconds(100 + i), 1, 0);
  for (const char* id : {"sale-a", "sale-b", "sale-c"}) w.row(id, w.clock, 1, 0);
  std::vector<std::string> all = w.page(LedgerTransactionsFilterModel<TypeParam>());
  const std::vector<std::string> second = w.page(LedgerTransactionsFilterModel<TypeParam>(), 20);
  EXPECT_EQ(second.size(), 1u);
  const auto first = w.repository.getPage(LedgerTransactionsFilterModel<TypeParam>(), 0);
  const auto after = w.repository.getPageAfter(LedgerTransactionsFilterModel<TypeParam>(), first.back());
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].id, second[0]) << "the page after the last row is the next offset's";
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 21u);
  EXPECT_EQ((std::vector<std::string>(all.begin(), all.begin() + 3)),
            (std::vector<std::string>{"sale-c", "sale-b", "sale-a"}));
}

// A student with more rows than a sort is worth is paged by walking the
// rows newest first: the same rows, in the same order, as for a student
// with a few.
TYPED_TEST(LedgerTest, AStudentWithManyRowsPagesLikeOneWithFew) {
  LedgerWorld<TypeParam> w;
  w.student("s1");
  w.student("s2");
  w.db->transaction([&] {
    for (int i = 0; i < 1010; ++i) {
      const std::string owner = i % 101 == 0 ? "s2" : "s1";
      w.row(owner + "-" + std::to_string(10000 + i), w.clock - seconds(i / 3), 1, 0, owner);
    }
  });
  using F = LedgerTransactionsFilterModel<TypeParam>;
  for (const char* student : {"s1", "s2"}) {
    const auto first = w.repository.getPage(F(std::string(student)), 0);
    const auto second = w.repository.getPageAfter(F(std::string(student)), first.back());
    std::vector<std::string> expected;
    for (const auto& row : LedgerTraits<TypeParam>::table(*w.db).select(
             "WHERE \"student_id\" = ? ORDER BY \"created_at\" DESC, \"id\" DESC LIMIT 40", {student})) {
      expected.push_back(row.id);
    }
    std::vector<std::string> got;
    for (const auto& row : first) got.push_back(row.id);
    for (const auto& row : second) got.push_back(row.id);
    EXPECT_EQ(got, expected) << student;
  }
}

// ---------------------------------------------------------------- the list

// Pages the test completes itself, for loads that overlap.
template <class Ledger>
class DeferredList : public LedgerTransactionsController<Ledger> {
 public:
  using Page = std::vector<LedgerTransactionModel<Ledger>>;
  struct Request {
    std::int64_t offset;
    std::optional<std::string> studentId;
    Promise<Page> page;
  };
  bool deferred = false;
  std::vector<Request> requests;

 protected:
  Future<Page> fetchPage(const LedgerTransactionsFilterModel<Ledger>& filter, std::int64_t offset,
                         const LedgerTransactionModel<Ledger>* after) override {
    if (!deferred) return LedgerTransactionsController<Ledger>::fetchPage(filter, offset, after);
    requests.push_back({offset, filter.studentId(), {}});
    return requests.back().page.future();
  }
};

template <class Ledger>
class LedgerListTest : public ::testing::Test {
 protected:
  LedgerWorld<Ledger> w;
  TenantDb database = w.db;
  ProviderContainer root;
  ProviderContainer scope{
      root,
      {overrideWith(currentTenantDatabaseProvider, [this](Ref&) { return Future<TenantDb>::ready(database); }),
       overrideWith(ledgerControllerProvider<Ledger>(), [] { return std::make_unique<DeferredList<Ledger>>(); })}};
  std::optional<Subscription> watching;

  void SetUp() override { w.student("s1"); }
  void open() {
    watching.emplace(scope.listen(ledgerControllerProvider<Ledger>(), [](const auto&) {}));
    drainMainLoop();
  }
  DeferredList<Ledger>& list() {
    return static_cast<DeferredList<Ledger>&>(scope.notifier(ledgerControllerProvider<Ledger>()));
  }
  LedgerTransactionsState<Ledger> state() { return scope.read(ledgerControllerProvider<Ledger>()); }
  void rows(int count, const std::string& student = "s1") {
    w.db->transaction([&] {
      for (int i = 0; i < count; ++i) w.row(student + "-" + std::to_string(100 + i), w.clock - seconds(i), 1, 0, student);
    });
  }
};
TYPED_TEST_SUITE(LedgerListTest, Ledgers);

// 19 rows end the list with the first page; 20 need one more, empty, page;
// 45 come as 20, 20 and 5.
TYPED_TEST(LedgerListTest, PagesOf19And20And45Rows) {
  for (const auto& [count, pages] : std::vector<std::pair<int, int>>{{19, 1}, {20, 2}, {45, 3}}) {
    (void)this->w.db->execute(strCat("DELETE FROM ", quoteSqlIdentifier(TypeParam::kSqlName)));
    this->rows(count);
    this->scope.invalidate(ledgerControllerProvider<TypeParam>());
    this->open();
    int loads = 1;
    while (!this->state().hasReachedMax && loads < 5) {
      ASSERT_TRUE(this->list().loadNextPage().result()->value());
      ++loads;
    }
    EXPECT_EQ(loads, pages) << count;
    EXPECT_EQ(static_cast<int>(this->state().items.size()), count);
    EXPECT_FALSE(this->list().loadNextPage().result()->value()) << "nothing more to ask for";
  }
}

// A page asked for before a filter change arrives after it and is dropped:
// the list ends on the new filter's rows. A failed page shows, and the retry
// brings the same page.
TYPED_TEST(LedgerListTest, ALatePageIsDroppedAndAFailedPageIsRetried) {
  this->w.student("s2");
  this->rows(25, "s1");
  this->rows(3, "s2");
  this->open();
  ASSERT_EQ(this->state().items.size(), 20u);
  this->list().deferred = true;
  (void)this->list().loadNextPage();
  ASSERT_EQ(this->list().requests.size(), 1u);
  EXPECT_EQ(this->list().requests[0].offset, 20);

  auto& filter = this->scope.notifier(ledgerFilterProvider<TypeParam>());
  filter.set(this->scope.read(ledgerFilterProvider<TypeParam>()).copyWith({.studentId = [] {
    return std::optional<std::string>("s2");
  }}));
  drainMainLoop();
  ASSERT_EQ(this->list().requests.size(), 2u);
  EXPECT_EQ(this->list().requests[1].studentId, "s2");
  this->list().requests[1].page.resolve(this->w.repository.getPage(this->state().filter, 0));
  this->list().requests[0].page.resolve(this->w.repository.getPage(LedgerTransactionsFilterModel<TypeParam>(), 20));
  ASSERT_EQ(this->state().items.size(), 3u);
  for (const auto& row : this->state().items) EXPECT_EQ(row.student->id, "s2");

  // The same filter again restarts the list too.
  filter.set(this->scope.read(ledgerFilterProvider<TypeParam>()));
  drainMainLoop();
  ASSERT_EQ(this->list().requests.size(), 3u);
  this->list().requests[2].page.reject(std::make_exception_ptr(InvalidDataError("сбой")));
  EXPECT_EQ(this->state().errorMessage, kLedgerLoadErrorMessage);
  (void)this->list().retry();
  ASSERT_EQ(this->list().requests.size(), 4u);
  EXPECT_EQ(this->list().requests[3].offset, 0);
}

// A write is true once stored, even when the reload after it fails (the
// failure shows in the list); a refresh passes its failure on.
TYPED_TEST(LedgerListTest, ACommittedWriteIsTrueWhateverTheReload) {
  this->open();
  this->list().deferred = true;
  EXPECT_TRUE(this->list().create({"s1", BigInt(500), BigInt(0), "наличные"}));
  ASSERT_EQ(this->list().requests.size(), 1u);
  this->list().requests[0].page.reject(std::make_exception_ptr(InvalidDataError("сбой")));
  EXPECT_EQ(this->state().errorMessage, kLedgerLoadErrorMessage);
  EXPECT_EQ(this->w.repository.getPage(LedgerTransactionsFilterModel<TypeParam>(), 0).size(), 1u);

  const Future<bool> refreshed = this->list().refresh();
  this->list().requests[1].page.reject(std::make_exception_ptr(InvalidDataError("сбой")));
  ASSERT_TRUE(refreshed.isReady());
  EXPECT_FALSE(refreshed.result()->ok());

  EXPECT_FALSE(this->list().create({"nobody", BigInt(1), BigInt(0), ""})) << "a student that does not exist";
  EXPECT_EQ(this->list().requests.size(), 2u) << "nothing written, nothing reloaded";
}

// Without an organization: an empty list that loads nothing, a refresh that
// fails with the ledger's state error, writes that answer false, and a row
// stream of none.
TYPED_TEST(LedgerListTest, WithoutAnOrganization) {
  this->database = nullptr;
  this->open();
  EXPECT_TRUE(this->state().items.empty());
  EXPECT_FALSE(this->state().isLoading);
  const Future<bool> refreshed = this->list().refresh();
  ASSERT_TRUE(refreshed.isReady() && !refreshed.result()->ok());
  EXPECT_EQ(describeError(refreshed.result()->error()), LedgerTraits<TypeParam>::kNoRepositoryMessage);
  EXPECT_FALSE(this->list().create({"s1", BigInt(1), BigInt(0), ""}));

  std::optional<AsyncValue<std::optional<LedgerTransactionModel<TypeParam>>>> row;
  Subscription s = this->scope.listen(ledgerTransactionStreamProvider<TypeParam>()("x"),
                                      [&](const auto& v) { row = v; }, {.fireImmediately = true});
  drainMainLoop();
  ASSERT_TRUE(row && row->hasValue());
  EXPECT_FALSE(row->value().has_value());
}

}  // namespace
}  // namespace klemvora
