// Both ledgers at a large organization's scale: 100,000 students and
// 1,000,000 rows in each ledger over two years (one student with 50,000 of
// them, one with 10; write-offs 1 % of the rows, deleted rows 2 %), in an
// encrypted organization database built by the generator below. For each
// ledger (<Money> and <Bonus>):
//  - FirstPage, Offset2000, Offset100000: list pages as LIMIT/OFFSET;
//  - Keyset100000: the page at offset 100,000 as the list asks for it,
//    after the last row it holds;
//  - Credit: the first page of write-offs only;
//  - WhaleStudent / MinnowStudent: the first page of a student with 50,000
//    rows and of one with 10;
//  - DayYearBack: the first page of one local day a year back;
//  - WatchRerun: one write to the ledger and the re-run of a watched row;
//  - WriteWith1000Streams: the same while 1,000 row streams listen, until the
//    written row's stream has its new value (the write names its row, so the
//    other 999 streams are not run again; reruns_per_write counts them).
// Each has a twin <Operation>Direct: the same SQL through the sqlite3 C API
// on the same connection, its texts caught from the repository as it runs
// them (a student's page with the count that picks its index; a write's
// UPDATE and the one re-run it causes, in both write cases alike). Query plans are printed to stderr
// first. Like an organization's own file, which the app never analyses, the
// database has no statistics: the plans are the ones users get.
// Run: ledgers_bench [--benchmark_repetitions=5]; TMPDIR picks the disk.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/ledgers/presentation/controllers/ledger_transactions_controller.h"
#include "generated_organization.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using bench::drain;

constexpr int kStudents = 100'000;
constexpr int kRows = 1'000'000;
constexpr int kWhaleRows = 50'000;
constexpr int kStreams = 1'000;
const DateTime kNow = DateTime(seconds(1714550400));
constexpr const char* kWhale = "whale";
constexpr const char* kMinnow = "minnow";

std::string studentId(int i) { return "s" + std::to_string(i); }

struct Fixture : bench::TenantFixture {
  // Live rows of each ledger, by table, for the watched rows.
  std::map<std::string, std::vector<std::string>> watchedIds;

  Fixture() : TenantFixture("kv-bench-ledgers-XXXXXX", "bench-tenant-key") {
    generate();
  }

  void generate() {
    sqlite3* h = db->handle();
    executeSql(h, "BEGIN");
    sqlite3_stmt* student = nullptr;
    checkSqlite(h, sqlite3_prepare_v2(h,
                                      "INSERT INTO students (id, first_name, last_name, gender, created_at, updated_at) "
                                      "VALUES (?, ?, 'Фамилия', ?, 0, 0)",
                                      -1, &student, nullptr));
    auto addStudent = [&](const std::string& id, int gender) {
      sqlite3_bind_text(student, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(student, 2, ("Имя " + id).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(student, 3, gender);
      (void)sqlite3_step(student);
      sqlite3_reset(student);
    };
    for (int i = 0; i < kStudents; ++i) addStudent(studentId(i), i % 3);
    addStudent(kWhale, 1);
    addStudent(kMinnow, 2);
    sqlite3_finalize(student);
    for (const char* table : {"student_money_transactions", "student_bonus_transactions"}) {
      sqlite3_stmt* row = nullptr;
      checkSqlite(h, sqlite3_prepare_v2(h,
                                        strCat("INSERT INTO ", table,
                                               " (id, description, debit, credit, student_id, created_at, updated_at, "
                                               "is_deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                                            .c_str(),
                                        -1, &row, nullptr));
      for (int i = 0; i < kRows; ++i) {
        const std::string id = generateUuidV7();
        // Two years back from now, one row about every 63 seconds.
        const std::int64_t at = kNow.time_since_epoch().count() - static_cast<std::int64_t>(i) * 63;
        const std::string owner = i % 20 == 0 ? std::string(kWhale) : (i >= 1 && i <= 10) ? std::string(kMinnow) : studentId(i % kStudents);
        const bool credit = i % 100 == 7;
        sqlite3_bind_text(row, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 2, "Пополнение", -1, SQLITE_STATIC);
        sqlite3_bind_int64(row, 3, credit ? 0 : 100 + i % 900);
        sqlite3_bind_int64(row, 4, credit ? 50 + i % 100 : 0);
        sqlite3_bind_text(row, 5, owner.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(row, 6, at);
        sqlite3_bind_int64(row, 7, at);
        sqlite3_bind_int(row, 8, i % 50 == 3 ? 1 : 0);
        (void)sqlite3_step(row);
        sqlite3_reset(row);
        std::vector<std::string>& watched = watchedIds[table];
        if (i % 50 != 3 && watched.size() < static_cast<std::size_t>(kStreams)) watched.push_back(id);
      }
      sqlite3_finalize(row);
    }
    executeSql(h, "COMMIT");
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

enum class Case { first, offset2000, offset100000, credit, whale, minnow, dayYearBack };

template <class Ledger>
LedgerTransactionsFilterModel<Ledger> filterOf(Case c) {
  using F = LedgerTransactionsFilterModel<Ledger>;
  switch (c) {
    case Case::credit:
      return F(std::nullopt, std::nullopt, std::nullopt, LedgerTransactionType::credit);
    case Case::whale:
      return F(std::string(kWhale));
    case Case::minnow:
      return F(std::string(kMinnow));
    case Case::dayYearBack: {
      const dates::Instant day = dates::Instant{kNow} - days{365};
      return F(std::nullopt, day, day);
    }
    default:
      return F();
  }
}

std::int64_t offsetOf(Case c) { return c == Case::offset2000 ? 2000 : c == Case::offset100000 ? 100'000 : 0; }

template <class Ledger>
std::shared_ptr<LedgerTransactionsRepository<Ledger>> repository() {
  static auto r = std::make_shared<LedgerTransactionsRepository<Ledger>>(fixture().db, generateUuidV7);
  return r;
}

// The page's parameters in the order the repository binds them.
template <class Ledger>
SqlParams pageParams(const LedgerTransactionsFilterModel<Ledger>& filter, std::int64_t offset,
                     const LedgerTransactionModel<Ledger>* after = nullptr) {
  SqlParams params;
  if (filter.studentId()) params.emplace_back(*filter.studentId());
  if (filter.from()) params.emplace_back(floor<seconds>(*filter.from()).time_since_epoch().count());
  if (filter.to()) params.emplace_back(floor<seconds>(*filter.to()).time_since_epoch().count());
  if (after != nullptr) {
    params.emplace_back(after->createdAt);
    params.emplace_back(after->createdAt);
    params.emplace_back(after->id);
  }
  params.emplace_back(std::int64_t{20});
  if (after == nullptr) params.emplace_back(offset);
  return params;
}

// The SELECTs one page runs through the repository, as SQLite ran them: the
// page query last, before it the count of a student's rows that picks the
// index (bound to the student).
template <class Ledger>
std::vector<std::string> pageSqls(const LedgerTransactionsFilterModel<Ledger>& filter, std::int64_t offset,
                                  const LedgerTransactionModel<Ledger>* after = nullptr) {
  const auto r = repository<Ledger>();
  return bench::capturedSelects(fixture().db->handle(), [&] {
    if (after != nullptr) {
      (void)r->getPageAfter(filter, *after);
    } else {
      (void)r->getPage(filter, offset);
    }
  });
}

std::string columnText(sqlite3_stmt* stmt, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
}

std::optional<std::string> optionalText(sqlite3_stmt* stmt, int i) {
  if (sqlite3_column_type(stmt, i) == SQLITE_NULL) return std::nullopt;
  return columnText(stmt, i);
}

// A row of the page and watch queries (the ledger's columns, then the
// student's) as the repository builds it: the row, and its student bare.
template <class Ledger>
LedgerTransactionModel<Ledger> readRow(sqlite3_stmt* stmt) {
  LedgerTransactionModel<Ledger> m;
  m.id = columnText(stmt, 0);
  m.description = columnText(stmt, 1);
  m.debit = BigInt(sqlite3_column_int64(stmt, 2));
  m.credit = BigInt(sqlite3_column_int64(stmt, 3));
  m.ticketId = optionalText(stmt, 5);
  m.createdAt = DateTime(seconds(sqlite3_column_int64(stmt, 6)));
  m.isDeleted = sqlite3_column_int(stmt, 8) != 0;
  if (sqlite3_column_type(stmt, 9) != SQLITE_NULL) {
    StudentModel s;
    s.id = columnText(stmt, 9);
    s.firstName = columnText(stmt, 10);
    s.lastName = optionalText(stmt, 11);
    s.middleName = optionalText(stmt, 12);
    s.gender = StudentGender::fromValue(sqlite3_column_int64(stmt, 13));
    s.createdAt = DateTime(seconds(sqlite3_column_int64(stmt, 16)));
    s.isDeleted = sqlite3_column_int(stmt, 18) != 0;
    m.student = std::move(s);
  }
  return m;
}

template <class Ledger>
void explain() {
  static bool done = false;
  if (done) return;
  done = true;
  for (Case c : {Case::first, Case::offset100000, Case::credit, Case::whale, Case::dayYearBack}) {
    const auto filter = filterOf<Ledger>(c);
    bench::printPlan(fixture().db->handle(), Ledger::kSqlName.data(), pageSqls<Ledger>(filter, offsetOf(c)).back(),
                     pageParams<Ledger>(filter, offsetOf(c)));
  }
}

template <class Ledger>
void pageMapped(benchmark::State& state, Case c) {
  explain<Ledger>();
  const auto r = repository<Ledger>();
  const auto filter = filterOf<Ledger>(c);
  for (auto _ : state) {
    auto page = r->getPage(filter, offsetOf(c));
    if (page.empty()) state.SkipWithError("empty page");
    benchmark::DoNotOptimize(page.data());
  }
}

// The row at offset 99,999: the last row the list holds before the page at
// offset 100,000 when it continues after it.
template <class Ledger>
const LedgerTransactionModel<Ledger>& rowBefore100000() {
  static const LedgerTransactionModel<Ledger> row =
      repository<Ledger>()->getPage(LedgerTransactionsFilterModel<Ledger>(), 99'999).front();
  return row;
}

template <class Ledger>
void keysetMapped(benchmark::State& state) {
  const auto r = repository<Ledger>();
  const auto& last = rowBefore100000<Ledger>();
  const auto expected = r->getPage(LedgerTransactionsFilterModel<Ledger>(), 100'000);
  if (r->getPageAfter(LedgerTransactionsFilterModel<Ledger>(), last).front().id != expected.front().id) {
    state.SkipWithError("not the rows of the offset");
  }
  for (auto _ : state) {
    auto page = r->getPageAfter(LedgerTransactionsFilterModel<Ledger>(), last);
    benchmark::DoNotOptimize(page.data());
  }
}

template <class Ledger>
void pageDirect(benchmark::State& state, Case c, const LedgerTransactionModel<Ledger>* after = nullptr) {
  sqlite3* db = fixture().db->handle();
  const auto filter = filterOf<Ledger>(c);
  const std::vector<std::string> sqls = pageSqls<Ledger>(filter, offsetOf(c), after);
  const SqlParams params = pageParams<Ledger>(filter, offsetOf(c), after);
  std::vector<Statement> before;
  for (std::size_t i = 0; i + 1 < sqls.size(); ++i) before.emplace_back(db, sqls[i]);
  Statement page(db, sqls.back());
  sqlite3_stmt* stmt = page.get();
  for (auto _ : state) {
    for (Statement& count : before) {
      count.bindAll({*filter.studentId()});
      while (sqlite3_step(count.get()) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(count.get(), 0));
      sqlite3_reset(count.get());
    }
    page.bindAll(params);
    std::vector<LedgerTransactionModel<Ledger>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) rows.push_back(readRow<Ledger>(stmt));
    sqlite3_reset(stmt);
    if (rows.empty()) state.SkipWithError("empty page");
    benchmark::DoNotOptimize(rows.data());
  }
}

// One update of a watched row while `streams` row streams listen, then the
// main loop until the written row's stream has its new value. The other
// streams' rows did not change, and the write names its row, so they are
// not run again; the counter reruns_per_write shows how many streams were.
// A main loop with nothing left to run before the written row's value is in
// ends the run with an error instead of waiting for ever.
template <class Ledger>
void watchRerun(benchmark::State& state, int streams) {
  const std::vector<std::string>& ids = fixture().watchedIds[std::string(Ledger::kSqlName)];
  const auto r = repository<Ledger>();
  std::int64_t delivered = 0;
  std::int64_t ofWrittenRow = 0;
  std::vector<Subscription> views;
  for (int i = 0; i < streams; ++i) {
    views.push_back(r->watchTransactionById(ids[static_cast<std::size_t>(i)]).listen({[&, i](const auto&) {
      ++delivered;
      if (i == 0) ++ofWrittenRow;
    }, {}}));
  }
  drain();
  if (delivered != streams) state.SkipWithError("streams did not start");
  const std::int64_t started = delivered;
  std::int64_t round = 0;
  for (auto _ : state) {
    const std::int64_t expected = ofWrittenRow + 1;
    (void)r->update(ids[0], {kWhale, BigInt(100 + round++ % 2), BigInt(0), "правка"});
    while (ofWrittenRow < expected) {
      if (!g_main_context_iteration(nullptr, FALSE)) break;
    }
    if (ofWrittenRow < expected) {
      state.SkipWithError("the written row's stream was not run again");
      break;
    }
  }
  drain();
  state.counters["reruns_per_write"] = static_cast<double>(delivered - started) / static_cast<double>(std::max<std::int64_t>(round, 1));
}

// What the layer runs for that write, caught from it: the repository's
// UPDATE, bound by column, and the query of the one stream it runs again (in
// the read transaction the layer would share, were there several), mapped.
template <class Ledger>
void watchRerunDirect(benchmark::State& state) {
  Fixture& f = fixture();
  const std::vector<std::string>& ids = f.watchedIds[std::string(Ledger::kSqlName)];
  const auto r = repository<Ledger>();
  sqlite3* db = f.db->handle();
  std::string sql;
  std::vector<std::string> writeSqls;
  {
    std::int64_t got = 0;
    std::vector<Subscription> probes;
    sql = bench::capturedSelect(db, [&] {
      probes.push_back(r->watchTransactionById(ids[0]).listen({[&](const auto&) { ++got; }, {}}));
      while (got < 1) g_main_context_iteration(nullptr, TRUE);
    });
    probes.push_back(r->watchTransactionById(ids[1]).listen({[&](const auto&) { ++got; }, {}}));
    while (got < 2) g_main_context_iteration(nullptr, TRUE);
    writeSqls = bench::capturedStatements(db, [&] {
      (void)r->update(ids[0], {kWhale, BigInt(100), BigInt(0), "правка"});
      while (got < 3) g_main_context_iteration(nullptr, TRUE);
      drain();
    });
  }
  const std::optional<bench::RerunTransaction> shared = bench::rerunTransaction(writeSqls);
  bench::CapturedStatement update(db, bench::statementStartingWith(writeSqls, "UPDATE"));
  Statement one(db, sql);
  std::int64_t round = 0;
  for (auto _ : state) {
    const auto now = std::chrono::time_point_cast<DateTime::duration>(std::chrono::system_clock::now());
    update.bind({{"description", "правка"},
                 {"debit", std::int64_t{100} + round++ % 2},
                 {"credit", std::int64_t{0}},
                 {"updated_at", DateTime(now)},
                 {"id", ids[0]}});
    bench::run(db, update.get());
    if (shared) executeSql(db, shared->begin);
    one.bindAll({ids[0]});
    std::optional<LedgerTransactionModel<Ledger>> value;
    if (sqlite3_step(one.get()) == SQLITE_ROW) value = readRow<Ledger>(one.get());
    benchmark::DoNotOptimize(value);
    sqlite3_reset(one.get());
    if (shared) executeSql(db, shared->commit);
  }
}

#define LEDGER_BENCHES(Name, Ledger)                                                                          \
  void Name##FirstPage(benchmark::State& s) { pageMapped<Ledger>(s, Case::first); }                           \
  void Name##FirstPageDirect(benchmark::State& s) { pageDirect<Ledger>(s, Case::first); }                     \
  void Name##Offset2000(benchmark::State& s) { pageMapped<Ledger>(s, Case::offset2000); }                     \
  void Name##Offset2000Direct(benchmark::State& s) { pageDirect<Ledger>(s, Case::offset2000); }               \
  void Name##Offset100000(benchmark::State& s) { pageMapped<Ledger>(s, Case::offset100000); }                 \
  void Name##Offset100000Direct(benchmark::State& s) { pageDirect<Ledger>(s, Case::offset100000); }           \
  void Name##Keyset100000(benchmark::State& s) { keysetMapped<Ledger>(s); }                                  \
  void Name##Keyset100000Direct(benchmark::State& s) {                                                        \
    pageDirect<Ledger>(s, Case::first, &rowBefore100000<Ledger>());                                           \
  }                                                                                                           \
  void Name##Credit(benchmark::State& s) { pageMapped<Ledger>(s, Case::credit); }                             \
  void Name##CreditDirect(benchmark::State& s) { pageDirect<Ledger>(s, Case::credit); }                       \
  void Name##WhaleStudent(benchmark::State& s) { pageMapped<Ledger>(s, Case::whale); }                        \
  void Name##WhaleStudentDirect(benchmark::State& s) { pageDirect<Ledger>(s, Case::whale); }                  \
  void Name##MinnowStudent(benchmark::State& s) { pageMapped<Ledger>(s, Case::minnow); }                      \
  void Name##MinnowStudentDirect(benchmark::State& s) { pageDirect<Ledger>(s, Case::minnow); }                \
  void Name##DayYearBack(benchmark::State& s) { pageMapped<Ledger>(s, Case::dayYearBack); }                   \
  void Name##DayYearBackDirect(benchmark::State& s) { pageDirect<Ledger>(s, Case::dayYearBack); }             \
  void Name##WatchRerun(benchmark::State& s) { watchRerun<Ledger>(s, 1); }                                    \
  void Name##WatchRerunDirect(benchmark::State& s) { watchRerunDirect<Ledger>(s); }                           \
  void Name##WriteWith1000Streams(benchmark::State& s) { watchRerun<Ledger>(s, kStreams); }                   \
  void Name##WriteWith1000StreamsDirect(benchmark::State& s) { watchRerunDirect<Ledger>(s); }                \
  BENCHMARK(Name##FirstPage)->Unit(benchmark::kMillisecond);                                                  \
  BENCHMARK(Name##FirstPageDirect)->Unit(benchmark::kMillisecond);                                            \
  BENCHMARK(Name##Offset2000)->Unit(benchmark::kMillisecond);                                                 \
  BENCHMARK(Name##Offset2000Direct)->Unit(benchmark::kMillisecond);                                           \
  BENCHMARK(Name##Offset100000)->Unit(benchmark::kMillisecond);                                               \
  BENCHMARK(Name##Offset100000Direct)->Unit(benchmark::kMillisecond);                                         \
  BENCHMARK(Name##Keyset100000)->Unit(benchmark::kMillisecond);                                              \
  BENCHMARK(Name##Keyset100000Direct)->Unit(benchmark::kMillisecond);                                        \
  BENCHMARK(Name##Credit)->Unit(benchmark::kMillisecond);                                                     \
  BENCHMARK(Name##CreditDirect)->Unit(benchmark::kMillisecond);                                               \
  BENCHMARK(Name##WhaleStudent)->Unit(benchmark::kMillisecond);                                               \
  BENCHMARK(Name##WhaleStudentDirect)->Unit(benchmark::kMillisecond);                                         \
  BENCHMARK(Name##MinnowStudent)->Unit(benchmark::kMillisecond);                                              \
  BENCHMARK(Name##MinnowStudentDirect)->Unit(benchmark::kMillisecond);                                        \
  BENCHMARK(Name##DayYearBack)->Unit(benchmark::kMillisecond);                                                \
  BENCHMARK(Name##DayYearBackDirect)->Unit(benchmark::kMillisecond);                                          \
  BENCHMARK(Name##WatchRerun)->Unit(benchmark::kMillisecond);                                                 \
  BENCHMARK(Name##WatchRerunDirect)->Unit(benchmark::kMillisecond);                                           \
  BENCHMARK(Name##WriteWith1000Streams)->Unit(benchmark::kMillisecond);                                       \
  BENCHMARK(Name##WriteWith1000StreamsDirect)->Unit(benchmark::kMillisecond);

LEDGER_BENCHES(Money, MoneyLedger)
LEDGER_BENCHES(Bonus, BonusLedger)

}  // namespace
}  // namespace klemvora

BENCHMARK_MAIN();
