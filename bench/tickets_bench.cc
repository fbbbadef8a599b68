// The tickets data layer on the large organization of the students benchmark
// (100,000 students, 1,000,000 rows in each ledger) plus 50,000 tickets with
// 150,000 links and about 200,000 visits. Each operation runs through the
// tickets repository and, beside it (*Direct), as the same statements through
// the sqlite3 C API on the same connection, building the same values:
//  - Sale1 / Sale10 / Sale250: a sale to 1, 10 and 250 students (the payer
//    referred, the partner program on), with the commit's sync to disk;
//    Sale1NoSync the same without it, so the sync shows apart;
//  - FirstPage, PageAtOffset2000, StudentWith1Ticket, StudentWith1000Tickets,
//    OneDayRange: pages of the tickets list;
//  - AttendedClasses5000: the watched visits of a ticket with 5,000 visits,
//    from listening to the grouped value;
//  - WriteWith300Families: an edit of one ticket while 300 tickets each have
//    their ticket, students and visits watched, until every watcher has its
//    new value.
// Before the runs it prints each list query's plan (EXPLAIN QUERY PLAN).
// Targets: every read and a one-student sale within one frame (16 ms) and
// 1.3x of the direct SQL. Build optimised (CMAKE_BUILD_TYPE=Release).

#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/classes/domain/class_time_text.h"
#include "features/ticket_templates/data/ticket_template_repository.h"
#include "features/ticket_templates/presentation/controllers/ticket_templates_controller.h"
#include "features/tickets/data/tickets_repository.h"
#include "features/tickets/presentation/controllers/ticket_providers.h"
#include "features/tickets/presentation/controllers/tickets_controller.h"
#include "generated_organization.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

// Times the tickets repository and its providers against the same SQL stepped by hand, on one
// generated database. A single fixture, built on first use, holds the data, the repository and the
// connection for the whole process, so rows written by one benchmark stay for those after it. A
// direct variant first runs the repository's operation under a capture, prepares the caught SQL
// before its timed loop, and then binds and steps it itself, so both sides run the same query
// text. The page runs choose their query by index from one table, which the printed plans use too.
// The page, visit and template runs also check the size of their result and report an error when
// it is wrong.
constexpr int kVisits = 195'000;
// Both the number of visits written for the big ticket and the number of groups the visit
// benchmarks expect back; the two agree because each of these visits is to a different class.
constexpr int kBigTicketVisits = 5'000;
constexpr int kFamilies = 300;

using bench::cpuMs;
using bench::kClasses;
using bench::kFirstSale;
using bench::kTickets;
using bench::run;
using bench::spinUntil;
using bench::timeAt;
using bench::wait;

// Fills the database in its constructor, then only hands out ids. The constructor goes through
// db->handle() rather than the free function handle(), since that one calls fixture() and would
// re-enter the static while it is still being built.
struct Fixture : bench::TenantFixture {
  std::unique_ptr<TicketsRepository> repository;
  std::vector<std::string> students;
  std::vector<std::string> tickets;
  // Has exactly one ticket: the random choice starts at index 100 and saleForm at index 200, so
  // neither picks the student at index 2.
  std::string studentWithOne;
  std::string studentWithThousand;
  std::string bigTicket;

  Fixture() : TenantFixture("kv-bench-tickets-XXXXXX", "bench-tenant-key-0123456789abcdef") {
    repository = std::make_unique<TicketsRepository>(db, generateUuidV7);
    // Must come before generateTickets(), which reads the student ids back from the database.
    bench::generateStudentsOrganization(db->handle());
    generateTickets();
  }

  // Tickets sold every 20 minutes to three students each; the first 1,000 to
  // one student, one more to another; visits of the ticket's first student,
  // 5,000 of them on one ticket. Sale payers are referred, 10 % for ever.
  void generateTickets() {
    sqlite3* h = db->handle();
    students = bench::studentIdsOf(h);
    studentWithThousand = students[1];
    studentWithOne = students[2];
    // A fixed seed, so the same standard library chooses the same students in each run and results
    // can be compared between runs.
    std::mt19937 rng(20261217);
    // Starts at 100 to keep the low indexes for special parts: 1 and 2 are the students with a
    // known number of tickets, 3 is the referrer that saleForm sets. A lower bound here would
    // break those counts.
    std::uniform_int_distribution<std::size_t> anyStudent(100, students.size() - 1);
    // One transaction around all the generated tickets, classes and visits, so the disk is not
    // synced for each insert. SQLite refuses a BEGIN inside a transaction, so the helpers called
    // before the COMMIT must not open one of their own.
    executeSql(h, "BEGIN");
    // Prepared once and bound again for each visit. With OR IGNORE, a row that breaks a uniqueness
    // rule is skipped and the load goes on, so the number of stored visits can be lower than the
    // number of inserts.
    Statement visit(h,
                    "INSERT OR IGNORE INTO attended_classes (id, class_start_at, class_name, ticket_name, class_id, "
                    "ticket_id, student_id, created_at, updated_at) VALUES (?, ?, 'Йога', 'Абонемент', ?, ?, ?, ?, ?)");
    bench::SoldTickets sold = bench::sellTickets(h, [&](int i, int j) {
      std::string student = students[anyStudent(rng)];
      // Only the first student of a ticket (j == 0) is replaced: tickets 0 to 999 go to one
      // student and ticket 1000 to the other. The remaining places on those tickets keep their
      // random students.
      if (j == 0 && i < 1000) student = studentWithThousand;
      if (j == 0 && i == 1000) student = studentWithOne;
      return student;
    });
    tickets = std::move(sold.ids);
    const std::vector<std::string>& payers = sold.payers;
    const auto [classIds, classStarts] = bench::generateClasses(h, std::chrono::hours(0));
    bigTicket = tickets[kTickets / 2];
    // Uses k directly as the class index, so there must be at least kBigTicketVisits classes. A
    // different class for each visit makes the grouped result 5,000 entries long.
    for (int k = 0; k < kBigTicketVisits; ++k) {
      visit.bindAll({generateUuidV7(), classStarts[k], classIds[k], bigTicket, payers[kTickets / 2], kFirstSale,
                     kFirstSale});
      run(h, visit.get());
    }
    for (int k = 0; k < kVisits; ++k) {
      // 7919 shares no factor with 50,000, so every 50,000 steps reach each ticket once, and
      // 195,000 steps give a ticket three or four visits. The largest product, 194,999 * 7919 =
      // 1,544,197,081, still fits a 32-bit int; a much larger kVisits would not.
      const int t = (k * 7919) % kTickets;
      // Keeps the big ticket at exactly 5,000 visits. Without the skip, k = 25,000, 75,000,
      // 125,000 and 175,000 would each try to add one more.
      if (t == kTickets / 2) continue;
      const int c = k % kClasses;
      visit.bindAll({generateUuidV7(), classStarts[c], classIds[c], tickets[t], payers[t], kFirstSale, kFirstSale});
      run(h, visit.get());
    }
    // Turns the referral bonus on for the sales: DirectSale::sell reads this percent back and
    // computes the referrer's bonus from it.
    executeSql(h, "UPDATE partner_settings SET percent = 10, max_days = 0");
    executeSql(h, "COMMIT");
  }
};

Fixture& fixture() {
  // Built by the first call and kept until the process ends. Generating the data takes long, so a
  // benchmark must reach this before its timed loop; that is why several of them call fixture()
  // and drop the result.
  static Fixture f;
  return f;
}

sqlite3* handle() { return fixture().db->handle(); }

// ---- the sale ---------------------------------------------------------------------

// A referred payer and `count` students in all, different in each run.
TicketFormModelCreate saleForm(int count, std::size_t& next) {
  Fixture& f = fixture();
  // Money and bonuses together come to 3,500 of the 4,000 price, so the sale is part paid and uses
  // both ledgers.
  TicketFormModelCreate form{.name = "Абонемент на 8 занятий",
                             .price = 4000,
                             .totalAmount = 8,
                             .paidMoney = 3000,
                             .paidBonuses = 500,
                             .startDate = dates::Instant{currentDateTime()},
                             .lastDate = std::nullopt,
                             .studentIds = {}};
  // The caller's counter moves on with each student, so forms built one after another take
  // consecutive students. The modulo keeps the index between 200 and 90,199, clear of the reserved
  // low ones. For example, next = 95,000 gives 95,000 % 90,000 = 5,000, which is students[5200].
  for (int i = 0; i < count; ++i) form.studentIds.push_back(f.students[200 + (next++ % 90'000)]);
  // Makes the first student a referred one, so that the sale also writes the referrer's bonus.
  // DirectSale::sell depends on this too: it reads referrer_id as text and needs it to be set. The
  // payer's index is 200 or more, so nobody becomes their own referrer.
  Statement refer(handle(), "UPDATE students SET referrer_id = ? WHERE id = ?");
  refer.bindAll({f.students[3], form.studentIds.front()});
  run(handle(), refer.get());
  return form;
}

void sale(benchmark::State& state, int count, bool sync) {
  (void)fixture();
  if (!sync) executeSql(handle(), "PRAGMA synchronous = OFF");
  std::size_t next = 0;
  for (auto _ : state) {
    // Building the form also writes the payer's referrer, with a commit of its own, so it is kept
    // out of the measured time.
    state.PauseTiming();
    const TicketFormModelCreate form = saleForm(count, next);
    state.ResumeTiming();
    benchmark::DoNotOptimize(fixture().repository->createTicket(form));
  }
  if (!sync) executeSql(handle(), "PRAGMA synchronous = FULL");
}

// The same statements of the sale through the C API, their texts caught from
// one sale through the repository: prepared once, one transaction, the
// links in savepoints of 100.
struct DirectSale {
  // Members are initialised in the order they are declared: the handle, then the caught texts,
  // then the references and prepared statements that read both. Moving one above sqls would make
  // it read a string list that does not exist yet.
  sqlite3* h = handle();
  // Performs one real sale, which stays in the database, and keeps the SQL it ran. The form is
  // built inside the capture, so the caught texts can include saleForm's UPDATE; the members below
  // therefore pick theirs by prefix.
  std::vector<std::string> sqls = bench::capturedStatements(h, [] {
    std::size_t next = 95'000;
    (void)fixture().repository->createTicket(saleForm(1, next));
  });
  // The transaction statements are taken from the capture as well, so the direct sale opens and
  // closes its transaction exactly as the repository does. These are references to the caught
  // strings, so sqls must stay unchanged while they are in use.
  const std::string& begin = bench::statementStartingWith(sqls, "BEGIN");
  const std::string& savepoint = bench::statementStartingWith(sqls, "SAVEPOINT");
  const std::string& release = bench::statementStartingWith(sqls, "RELEASE");
  const std::string& commit = bench::statementStartingWith(sqls, "COMMIT");
  bench::CapturedStatement ticket{h, bench::statementStartingWith(sqls, "INSERT INTO \"tickets\"")};
  bench::CapturedStatement link{h, bench::statementStartingWith(sqls, "INSERT INTO \"ticket_students\"")};
  bench::CapturedStatement money{h, bench::statementStartingWith(sqls, "INSERT INTO \"student_money_transactions\"")};
  bench::CapturedStatement bonus{h, bench::statementStartingWith(sqls, "INSERT INTO \"student_bonus_transactions\"")};
  // The payer's row, the program's settings, the referrer's existence: the
  // SELECTs in the order the sale runs them.
  std::vector<std::string> selects = [this] {
    std::vector<std::string> found;
    for (const std::string& sql : sqls) {
      if (sql.starts_with("SELECT")) found.push_back(sql);
    }
    // The three members below pick their SELECT by position. If the repository's sale began to
    // read more or less, they would bind the wrong queries, so a different count stops the program
    // instead of giving a misleading time.
    if (found.size() != 3) {
      std::fprintf(stderr, "the sale ran %zu SELECTs, not 3\n", found.size());
      std::abort();
    }
    return found;
  }();
  bench::CapturedStatement payer{h, selects[0]};
  bench::CapturedStatement settings{h, selects[1]};
  bench::CapturedStatement referrer{h, selects[2]};

  // Finds a column by name, so the direct sale does not depend on the column order of the caught
  // SELECT. It gives -1 when there is no such column, and sell() passes the result straight to
  // SQLite, so the names it asks for must be in the query.
  static int columnNamed(sqlite3_stmt* stmt, std::string_view name) {
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (name == sqlite3_column_name(stmt, i)) return i;
    }
    return -1;
  }

  // Writes one row to the money or the bonus ledger, whichever statement is passed. The callers
  // put the amount in either debit or credit and 0 in the other.
  void ledgerRow(bench::CapturedStatement& ledger, std::string description, std::int64_t debit, std::int64_t credit,
                 const std::string& studentId, const std::string& ticketId, std::int64_t now) {
    ledger.bind({{"id", generateUuidV7()},
                 {"description", std::move(description)},
                 {"debit", debit},
                 {"credit", credit},
                 {"student_id", studentId},
                 {"ticket_id", ticketId},
                 {"created_at", now},
                 {"updated_at", now},
                 {"is_deleted", false}});
    run(h, ledger.get());
  }

  // Writes the ticket, its links and the ledger rows in one transaction, so they become durable
  // together at the commit. The form needs at least one student, because the first one is the
  // payer.
  void sell(const TicketFormModelCreate& form) {
    // One timestamp for every row of the sale.
    const std::int64_t now = currentDateTime().time_since_epoch().count();
    const std::string id = generateUuidV7();
    const TicketPaymentCalculation split =
        TicketPaymentCalculation::fromForm(form.paidBonuses, form.paidMoney, form.price);
    executeSql(h, begin);
    ticket.bind({{"id", id},
                 {"name", form.name},
                 {"price", form.price},
                 {"paid_money", split.moneyApplied},
                 {"paid_bonuses", split.bonusesApplied},
                 {"total_amount", form.totalAmount},
                 {"start_date", toDateTime(form.startDate)},
                 {"last_date", SqlValue()},
                 {"created_at", now},
                 {"updated_at", now},
                 {"is_deleted", false}});
    run(h, ticket.get());
    // Links go in chunks of 100, each in its own savepoint: 250 students make the ranges 0-99,
    // 100-199 and 200-249. Releasing a savepoint only folds it into the open transaction. The same
    // savepoint text can be used again because each one is released before the next opens.
    for (std::size_t start = 0; start < form.studentIds.size(); start += 100) {
      executeSql(h, savepoint);
      for (std::size_t i = start; i < std::min(form.studentIds.size(), start + 100); ++i) {
        link.bind({{"id", generateUuidV7()},
                   {"student_id", form.studentIds[i]},
                   {"ticket_id", id},
                   {"created_at", now},
                   {"updated_at", now},
                   {"is_deleted", false}});
        run(h, link.get());
      }
      executeSql(h, release);
    }
    const std::string& payerId = form.studentIds.front();
    // The deposit records all the money handed over, form.paidMoney, while the ticket row above
    // stores split.moneyApplied. The two payment rows after it take the applied bonuses and the
    // money due from the payer's ledgers.
    ledgerRow(money, strCat(kTicketDepositDescription, form.name), form.paidMoney, 0, payerId, id, now);
    ledgerRow(bonus, strCat(kTicketPaymentDescription, form.name), 0, split.bonusesApplied, payerId, id, now);
    ledgerRow(money, strCat(kTicketPaymentDescription, form.name), 0, split.moneyDue, payerId, id, now);
    payer.bind({{"id", payerId}, {"LIMIT", std::int64_t{1}}});
    (void)sqlite3_step(payer.get());
    // The text is copied into a string before the reset below, because SQLite's pointer is valid
    // only until the statement is stepped again, reset or finalised. The id is still needed for
    // the next query and for the bonus row.
    const std::string referrerId(
        reinterpret_cast<const char*>(sqlite3_column_text(payer.get(), columnNamed(payer.get(), "referrer_id"))));
    // A stepped statement must be reset before it can take new values, so without this the bind in
    // the next sale would fail.
    sqlite3_reset(payer.get());
    settings.bind({{"id", std::string("global")}, {"LIMIT", std::int64_t{1}}});
    (void)sqlite3_step(settings.get());
    const std::int64_t percent = sqlite3_column_int64(settings.get(), columnNamed(settings.get(), "percent"));
    sqlite3_reset(settings.get());
    // Stepped for the cost of the lookup; the bonus row below is written whatever it returns.
    referrer.bind({{"id", referrerId}, {"LIMIT", std::int64_t{1}}});
    (void)sqlite3_step(referrer.get());
    sqlite3_reset(referrer.get());
    // Multiplies before dividing because percent is an integer: 10 / 100 alone would be 0, while
    // 3,500 * 10 / 100 is 350.
    ledgerRow(bonus, std::string(kReferralBonusDescription), split.moneyDue * percent / 100, 0, referrerId, id, now);
    executeSql(h, commit);
  }
};

void saleDirect(benchmark::State& state, int count, bool sync) {
  (void)fixture();
  if (!sync) executeSql(handle(), "PRAGMA synchronous = OFF");
  DirectSale direct;
  // Starts at students[50200], away from the students sale() uses: its largest run, 30 sales to
  // 250 students, ends at students[7699].
  std::size_t next = 50'000;
  for (auto _ : state) {
    state.PauseTiming();
    const TicketFormModelCreate form = saleForm(count, next);
    state.ResumeTiming();
    direct.sell(form);
  }
  if (!sync) executeSql(handle(), "PRAGMA synchronous = FULL");
}

// Each pair passes the same count and sync setting to both variants, so their times can be
// compared directly.
void Sale1(benchmark::State& s) { sale(s, 1, true); }
void Sale1Direct(benchmark::State& s) { saleDirect(s, 1, true); }
void Sale1NoSync(benchmark::State& s) { sale(s, 1, false); }
void Sale1NoSyncDirect(benchmark::State& s) { saleDirect(s, 1, false); }
void Sale10(benchmark::State& s) { sale(s, 10, true); }
void Sale10Direct(benchmark::State& s) { saleDirect(s, 10, true); }
void Sale250(benchmark::State& s) { sale(s, 250, true); }
void Sale250Direct(benchmark::State& s) { saleDirect(s, 250, true); }

// ---- pages --------------------------------------------------------------------------

TicketsFilterModel oneDay() {
  // Day 200 lies well inside the generated period: one ticket every 20 minutes is 72 a day, so
  // about 14,400 tickets come before it and the day itself fills a page of 20.
  const dates::Instant day{std::chrono::seconds(kFirstSale + 200 * 86'400)};
  return {.from = DateTimeNormalization::atStartOfDay(day), .to = DateTimeNormalization::atEndOfDay(day)};
}

struct PageQuery {
  const char* name;
  TicketsFilterModel filter;
  std::int64_t offset;
  // The fewest rows a run may return. It guards against timing a query that matches nothing, which
  // would look very fast.
  std::size_t expectAtLeast;
};

std::vector<PageQuery> pageQueries() {
  Fixture& f = fixture();
  // The order matters: FirstPage to OneDayRange and their direct variants pick an entry by its
  // index, 0 to 4. A new query belongs at the end, or those indexes must change with it.
  return {{"first page", {}, 0, 20},
          {"page at offset 2000", {}, 2000, 20},
          {"student with 1 ticket", {.studentId = f.studentWithOne}, 0, 1},
          {"student with 1000 tickets", {.studentId = f.studentWithThousand}, 0, 20},
          {"one-day range", oneDay(), 0, 20}};
}

// The query's parameters in the order the repository binds them.
SqlParams paramsOf(const PageQuery& q) {
  SqlParams params;
  // The caught SQL has a placeholder only for a filter that is set, so an unset one is left out
  // here and not bound as null. A null would push every later value to the wrong place.
  if (q.filter.studentId) params.emplace_back(*q.filter.studentId);
  // The lower bound is rounded up and the upper one down, so rounding to whole seconds never
  // widens the range: from 10.2 s to 20.9 s becomes 11 to 20.
  if (q.filter.from) params.emplace_back(std::chrono::ceil<std::chrono::seconds>(*q.filter.from));
  if (q.filter.to) params.emplace_back(std::chrono::floor<std::chrono::seconds>(*q.filter.to));
  params.emplace_back(TicketsRepository::kPageSize);
  params.emplace_back(q.offset);
  return params;
}

void page(benchmark::State& state, int which) {
  // Taken before the loop, so neither building the table nor, on first use, the fixture is timed.
  const PageQuery q = pageQueries()[static_cast<std::size_t>(which)];
  for (auto _ : state) {
    std::vector<TicketModel> rows = fixture().repository->getTickets(q.filter, q.offset);
    if (rows.size() < q.expectAtLeast) state.SkipWithError("too few rows");
    benchmark::DoNotOptimize(rows.data());
  }
}

void pageDirect(benchmark::State& state, int which) {
  const PageQuery q = pageQueries()[static_cast<std::size_t>(which)];
  // Runs the repository's query once to catch its text and prepares it here, so the loop measures
  // stepping and building rows, not the preparing of the SQL.
  Statement stmt(handle(), bench::capturedSelect(handle(), [&] { (void)fixture().repository->getTickets(q.filter, q.offset); }));
  // Bound once for all iterations, since sqlite3_reset rewinds a statement but keeps its bound
  // values.
  stmt.bindAll(paramsOf(q));
  for (auto _ : state) {
    std::vector<TicketModel> rows;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
      rows.push_back(bench::ticketAt(stmt.get()));
    }
    sqlite3_reset(stmt.get());
    if (rows.size() < q.expectAtLeast) state.SkipWithError("too few rows");
    benchmark::DoNotOptimize(rows.data());
  }
}

void FirstPage(benchmark::State& s) { page(s, 0); }
void FirstPageDirect(benchmark::State& s) { pageDirect(s, 0); }
void PageAtOffset2000(benchmark::State& s) { page(s, 1); }
void PageAtOffset2000Direct(benchmark::State& s) { pageDirect(s, 1); }
void StudentWith1Ticket(benchmark::State& s) { page(s, 2); }
void StudentWith1TicketDirect(benchmark::State& s) { pageDirect(s, 2); }
void StudentWith1000Tickets(benchmark::State& s) { page(s, 3); }
void StudentWith1000TicketsDirect(benchmark::State& s) { pageDirect(s, 3); }
void OneDayRange(benchmark::State& s) { page(s, 4); }
void OneDayRangeDirect(benchmark::State& s) { pageDirect(s, 4); }

// ---- watched queries ---------------------------------------------------------------------

void AttendedClasses5000(benchmark::State& state) {
  (void)fixture();
  for (auto _ : state) {
    std::size_t groups = 0;
    // A new subscription in each iteration, so each one pays for a first value. It is declared
    // after groups and so destroyed before it, which matters because the callback writes to groups
    // by reference.
    Subscription s = fixture().repository->watchTicketAttendedClasses(fixture().bigTicket).listen(
        {[&](const std::vector<TicketAttendedClass>& v) { groups = v.size(); }, nullptr});
    // A count other than 0 marks the arrival of the value, so this wait needs a ticket with at
    // least one visit; an empty result would never end it.
    spinUntil([&] { return groups != 0; });
    if (groups != kBigTicketVisits) state.SkipWithError("wrong group count");
  }
}

// The same SQL, grouped the same way.
void AttendedClasses5000Direct(benchmark::State& state) {
  std::string sql;
  {
    // Lives only in this block, so the watch used to catch the SQL is gone before the timed loop
    // starts.
    Subscription probe;
    sql = bench::capturedSelect(handle(), [&] {
      bool got = false;
      probe = fixture().repository->watchTicketAttendedClasses(fixture().bigTicket).listen(
          {[&](const std::vector<TicketAttendedClass>&) { got = true; }, nullptr});
      spinUntil([&] { return got; });
    });
  }
  Statement stmt(handle(), sql);
  stmt.bindAll({fixture().bigTicket});
  auto text = [](sqlite3_stmt* s, int i) -> std::optional<std::string> {
    // Tests for NULL first, because sqlite3_column_text returns a null pointer for it and a
    // std::string cannot be built from that.
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
  };
  for (auto _ : state) {
    std::vector<TicketAttendedClass> classes;
    std::unordered_map<std::string, std::size_t> byClass;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
      sqlite3_stmt* s = stmt.get();
      // Maps a class id to its position in classes. The size passed in is where a new class is
      // about to be placed; for a known class try_emplace leaves the old position alone. Rows for
      // classes A, B, A give positions 0, 1, 0, so the third row joins the first entry and classes
      // keep the order in which they first appear.
      auto [at, isNew] = byClass.try_emplace(*text(s, 0), classes.size());
      if (isNew) classes.push_back({*text(s, 1), *parseClassTime(*text(s, 2)), {}});
      // Reached through an index, not a pointer, because push_back may move the vector's elements.
      // Columns 4 and 5 may be NULL and stay optional; the dereferenced ones must have a value.
      classes[at->second].students.push_back({*text(s, 3), text(s, 4), text(s, 5)});
    }
    sqlite3_reset(stmt.get());
    if (classes.size() != kBigTicketVisits) state.SkipWithError("wrong group count");
    benchmark::DoNotOptimize(classes.data());
  }
}

// 300 tickets, each with its ticket, students and visits watched, as the
// ticket detail's providers keep them; one edit re-runs the 300 queries that
// read tickets, not the links and visits it cannot change.
void WriteWith300Families(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<Subscription> watching;
  std::size_t values = 0;
  for (int i = 0; i < kFamilies; ++i) {
    // Steps of 97 spread the watched tickets over the table: the last index is 299 * 97 = 29,003,
    // below the 50,000 tickets. Index 0, the ticket being edited, is among them; the big ticket at
    // 25,000 is not, as 97 does not divide it.
    const std::string& id = f.tickets[static_cast<std::size_t>(i) * 97];
    watching.push_back(f.repository->watchTicket(id).listen({[&](const auto&) { ++values; }, nullptr}));
    watching.push_back(f.repository->watchTicketStudents(id).listen({[&](const auto&) { ++values; }, nullptr}));
    watching.push_back(f.repository->watchTicketAttendedClasses(id).listen({[&](const auto&) { ++values; }, nullptr}));
  }
  // Waits for all 900 first values, so the initial queries are finished before the timing starts
  // and cannot be counted as a reaction to an edit.
  spinUntil([&] { return values == 3 * kFamilies; });
  int round = 0;
  for (auto _ : state) {
    // Cleared before the edit, so that the count below holds only values that came after it.
    values = 0;
    (void)f.repository->updateTicket({.id = f.tickets[0], .name = "Абонемент " + std::to_string(++round), .totalAmount = 8});
    // Reaching 300 is not enough by itself: the main loop must also have nothing pending, so that
    // work left from this edit does not run into the next iteration.
    spinUntil([&] { return values >= kFamilies && g_main_context_pending(nullptr) == FALSE; });
  }
}

// The same edit and the same 300 ticket queries through the C API, in the
// read transaction the layer's re-runs share.
void WriteWith300FamiliesDirect(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* h = handle();
  std::vector<std::string> sqls(3);
  {
    std::vector<Subscription> probes;
    bool got = false;
    sqls[0] = bench::capturedSelect(h, [&] {
      probes.push_back(f.repository->watchTicket(f.tickets[0]).listen({[&](const auto&) { got = true; }, nullptr}));
      spinUntil([&] { return got; });
    });
    // Cleared before each capture; left true from the one before, it would end the wait at once,
    // perhaps before the query had run.
    got = false;
    sqls[1] = bench::capturedSelect(h, [&] {
      probes.push_back(f.repository->watchTicketStudents(f.tickets[0]).listen({[&](const auto&) { got = true; }, nullptr}));
      spinUntil([&] { return got; });
    });
    got = false;
    sqls[2] = bench::capturedSelect(h, [&] {
      probes.push_back(
          f.repository->watchTicketAttendedClasses(f.tickets[0]).listen({[&](const auto&) { got = true; }, nullptr}));
      spinUntil([&] { return got; });
    });
  }
  std::vector<Statement> queries;
  for (const std::string& sql : sqls) queries.emplace_back(h, sql);
  // One edit through the repository while two tickets are watched: its
  // UPDATE and the transaction its re-runs share.
  std::vector<std::string> writeSqls;
  {
    std::vector<Subscription> probes;
    int got = 0;
    // Two watched tickets, so the edit sets off more than one re-run and the capture shows how
    // they are grouped into a transaction.
    for (const std::string& id : {f.tickets[0], f.tickets[97]}) {
      probes.push_back(f.repository->watchTicket(id).listen({[&](const auto&) { ++got; }, nullptr}));
    }
    spinUntil([&] { return got == 2; });
    writeSqls = bench::capturedStatements(h, [&] {
      (void)f.repository->updateTicket({.id = f.tickets[0], .name = "Абонемент", .totalAmount = 8});
      // The two first values are already counted, so 4 means that both watchers have delivered
      // again after the edit.
      spinUntil([&] { return got == 4 && g_main_context_pending(nullptr) == FALSE; });
    });
  }
  bench::CapturedStatement update(h, bench::statementStartingWith(writeSqls, "UPDATE \"tickets\""));
  // Empty when the capture shows no transaction around the re-runs; the loop then runs its queries
  // without BEGIN and COMMIT, as the layer did.
  const std::optional<bench::RerunTransaction> shared = bench::rerunTransaction(writeSqls);
  int round = 0;
  for (auto _ : state) {
    update.bind({{"name", "Абонемент " + std::to_string(++round)},
                 {"total_amount", 8},
                 {"last_date", SqlValue()},
                 {"updated_at", currentDateTime()},
                 {"id", f.tickets[0]}});
    // Runs outside the shared transaction, so SQLite commits the edit by itself before the queries
    // begin.
    run(h, update.get());
    if (shared) executeSql(h, shared->begin);
    // Adds up column counts as the rows are stepped, which gives the loop a result to hand to
    // DoNotOptimize. No model is built here.
    std::int64_t rows = 0;
    for (int i = 0; i < kFamilies; ++i) {
      const std::string& id = f.tickets[static_cast<std::size_t>(i) * 97];
      Statement& q = queries[0];
      q.bindAll({id});
      while (sqlite3_step(q.get()) == SQLITE_ROW) rows += sqlite3_column_count(q.get());
      sqlite3_reset(q.get());
    }
    if (shared) executeSql(h, shared->commit);
    benchmark::DoNotOptimize(rows);
  }
}

// ---- the screens' frames ------------------------------------------------------------
//
// What the tickets screen asks of the database on the UI thread, through the
// providers and the list's controller the screens use, each on a container
// of its own (a screen opened anew). The counter worst_ms is the CPU time of
// the slowest step, the database time of one frame.

// Not owned: the fixture keeps the repository for the whole run.
std::shared_ptr<TicketsRepository> sharedTickets() {
  // Uses the aliasing constructor with an empty owner: the pointer can be used, but no count is
  // kept and nothing is deleted when a container drops it. It is valid only as long as the
  // fixture, which lives until the process ends.
  return {std::shared_ptr<void>(), fixture().repository.get()};
}

constexpr int kSaleTemplates = 150;

// 150 templates, one in three archived, so the sale's list of 100 active
// ones stops at its limit; written once, on first use.
const std::shared_ptr<TicketTemplateRepository>& saleTemplates() {
  // The static makes the insert happen once, however often and from whichever benchmark it is
  // called. A second load would leave more active templates than the limit.
  static const std::shared_ptr<TicketTemplateRepository> repository = [] {
    sqlite3* h = handle();
    Statement insert(h,
                     "INSERT INTO \"ticket_templates\" (\"id\", \"name\", \"description\", \"price\", \"amount\", "
                     "\"limit_format\", \"limit_value\", \"status\", \"created_at\", \"updated_at\", \"is_deleted\") "
                     "VALUES (?, ?, '', ?, 8, 3, 1, ?, ?, ?, 0)");
    executeSql(h, "BEGIN");
    for (int i = 0; i < kSaleTemplates; ++i) {
      // Numbering from 1000 keeps the names the same length, so they sort as text in the order of
      // their numbers. Status is 0 when i % 3 is 2 and 1 otherwise: i = 0 and 1 get 1, i = 2 gets
      // 0, which makes 50 archived and 100 active.
      insert.bindAll({generateUuidV7(), "Абонемент " + std::to_string(1000 + i) + " на 8 занятий",
                      std::int64_t{2000 + i * 10}, std::int64_t{i % 3 == 2 ? 0 : 1}, kFirstSale, kFirstSale});
      run(h, insert.get());
    }
    executeSql(h, "COMMIT");
    return std::make_shared<TicketTemplateRepository>(fixture().db, generateUuidV7);
  }();
  return repository;
}

// The sale sheet opening: its one read, the active templates.
void SaleSheetTemplates100(benchmark::State& state) {
  // Fetched before the loop, so writing the templates on first use is not timed.
  const auto templates = saleTemplates();
  double worst = 0;
  for (auto _ : state) {
    const double start = cpuMs();
    // A new container in each iteration, so the provider has no earlier value to return and must
    // read the templates again.
    ProviderContainer container{{overrideWith(ticketTemplateRepositoryProvider, [&](Ref&) { return templates; })}};
    std::size_t offered = 0;
    Subscription s = container.listen(
        activeTicketTemplatesProvider,
        [&](const AsyncValue<std::vector<TicketTemplateModel>>& v) {
          if (v.hasValue()) offered = v.value().size();
        },
        {.fireImmediately = true});
    // Taken before the container is destroyed, so worst_ms leaves out its teardown, while the
    // benchmark's own time includes it.
    worst = std::max(worst, cpuMs() - start);
    if (offered != static_cast<std::size_t>(kActiveTicketTemplatesLimit)) state.SkipWithError("not 100 templates");
  }
  state.counters["worst_ms"] = worst;
}

void SaleSheetTemplates100Direct(benchmark::State& state) {
  const auto templates = saleTemplates();
  Statement stmt(handle(), bench::capturedSelect(handle(), [&] {
                   (void)templates->getTicketTemplatesPage(kActiveTicketTemplates, kActiveTicketTemplatesLimit, 0);
                 }));
  // The limit, then the offset, in the order of the caught query's placeholders.
  const SqlParams params = {kActiveTicketTemplatesLimit, std::int64_t{0}};
  double worst = 0;
  for (auto _ : state) {
    const double start = cpuMs();
    stmt.bindAll(params);
    std::vector<TicketTemplateModel> out;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
      sqlite3_stmt* q = stmt.get();
      // Columns are read by position, in the order of the caught SELECT; a change to the
      // repository's column list must be repeated here. The text columns and the creation time
      // must not be NULL.
      out.push_back(TicketTemplateModel{.id = reinterpret_cast<const char*>(sqlite3_column_text(q, 0)),
                                        .name = reinterpret_cast<const char*>(sqlite3_column_text(q, 1)),
                                        .description = reinterpret_cast<const char*>(sqlite3_column_text(q, 2)),
                                        .price = sqlite3_column_int64(q, 3),
                                        .amount = sqlite3_column_int64(q, 4),
                                        .limitFormat = sqlite3_column_int64(q, 5),
                                        .limitValue = sqlite3_column_int64(q, 6),
                                        .status = sqlite3_column_int64(q, 7),
                                        .createdAt = *timeAt(q, 8)});
    }
    sqlite3_reset(stmt.get());
    worst = std::max(worst, cpuMs() - start);
    if (out.size() != static_cast<std::size_t>(kActiveTicketTemplatesLimit)) state.SkipWithError("not 100 templates");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["worst_ms"] = worst;
}

constexpr int kScrolledTickets = 1'000;

// The screen opened and its list scrolled to the 1,000th ticket, each
// further page asked for as a scroll near the end asks for it.
void TicketsScroll1000(benchmark::State& state) {
  (void)fixture();
  // The opening and the further pages are tracked apart, because the opening also builds the
  // container and the controller and would hide a slow page.
  double worstOpen = 0;
  double worstPage = 0;
  for (auto _ : state) {
    ProviderContainer container{{overrideWith(ticketsRepositoryProvider, [](Ref&) { return sharedTickets(); })}};
    double start = cpuMs();
    Subscription watching = container.listen(ticketsControllerProvider, [](const TicketsState&) {});
    TicketsController& list = container.notifier(ticketsControllerProvider);
    while (list.state().isLoading || list.state().items.empty()) g_main_context_iteration(nullptr, FALSE);
    worstOpen = std::max(worstOpen, cpuMs() - start);
    while (static_cast<int>(list.state().items.size()) < kScrolledTickets) {
      start = cpuMs();
      // Waits for each page to finish before asking for the next, so one measured step holds one
      // page load.
      wait(list.loadNextPage());
      worstPage = std::max(worstPage, cpuMs() - start);
    }
  }
  // The opening (the controller built, its first page) and the slowest
  // further page apart.
  state.counters["worst_ms"] = std::max(worstOpen, worstPage);
  state.counters["open_ms"] = worstOpen;
  state.counters["worst_page_ms"] = worstPage;
}

void TicketsScroll1000Direct(benchmark::State& state) {
  const PageQuery first = pageQueries()[0];
  Statement stmt(handle(), bench::capturedSelect(handle(), [&] { (void)fixture().repository->getTickets({}, 0); }));
  double worst = 0;
  for (auto _ : state) {
    std::vector<TicketModel> rows;
    // Each pass appends one page, and the number of rows so far is the next offset. Only a page
    // with rows moves the loop forward, so the table must hold at least kScrolledTickets tickets.
    while (static_cast<int>(rows.size()) < kScrolledTickets) {
      const double start = cpuMs();
      PageQuery q = first;
      q.offset = static_cast<std::int64_t>(rows.size());
      // Bound again for every page, because the offset changes each time.
      stmt.bindAll(paramsOf(q));
      while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        rows.push_back(bench::ticketAt(stmt.get()));
      }
      sqlite3_reset(stmt.get());
      worst = std::max(worst, cpuMs() - start);
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["worst_ms"] = worst;
}

// The ticket with 5,000 visits opened: the detail's three watched values
// (the ticket, its students, its visited classes) from listening until all
// three are in.
void TicketDetail5000(benchmark::State& state) {
  const std::string id = fixture().bigTicket;
  double worst = 0;
  for (auto _ : state) {
    const double start = cpuMs();
    ProviderContainer container{{overrideWith(ticketsRepositoryProvider, [](Ref&) { return sharedTickets(); })}};
    int values = 0;
    std::size_t groups = 0;
    std::vector<Subscription> views;
    views.push_back(container.listen(ticketProvider(id), [&](const AsyncValue<std::optional<TicketModel>>& v) {
      // A provider may first report a state without a value, such as loading; only states that
      // carry a value are counted.
      if (v.hasValue()) ++values;
    }));
    views.push_back(container.listen(ticketStudentsProvider(id), [&](const AsyncValue<std::vector<StudentModel>>& v) {
      if (v.hasValue()) ++values;
    }));
    views.push_back(container.listen(ticketAttendedClassesProvider(id),
                                     [&](const AsyncValue<std::vector<TicketAttendedClass>>& v) {
                                       if (!v.hasValue()) return;
                                       ++values;
                                       groups = v.value().size();
                                     }));
    // Counts values over all three views together, not one for each. The group check below
    // confirms that the visits are among them.
    spinUntil([&] { return values >= 3; });
    worst = std::max(worst, cpuMs() - start);
    if (groups != kBigTicketVisits) state.SkipWithError("wrong group count");
  }
  state.counters["worst_ms"] = worst;
}

// The detail's three queries, their texts caught from the repository, each
// row read into the same values.
void TicketDetail5000Direct(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* h = handle();
  std::vector<Statement> queries;
  {
    std::vector<Subscription> probes;
    int got = 0;
    // Starts one watch, waits for its first value and prepares the SQL that ran. The order of the
    // calls fixes the indexes used in the loop: 0 for the ticket, 1 for its students, 2 for its
    // visits.
    const auto catchOne = [&](auto&& listen) {
      queries.emplace_back(h, bench::capturedSelect(h, [&] {
                             // The counter is shared by all the probes and never reset, so each
                             // wait compares with the value at its own start; a plain check for
                             // non-zero would pass at once for the second and third.
                             const int before = got;
                             probes.push_back(listen());
                             spinUntil([&] { return got > before; });
                           }));
    };
    catchOne([&] { return f.repository->watchTicket(f.bigTicket).listen({[&](const auto&) { ++got; }, nullptr}); });
    catchOne(
        [&] { return f.repository->watchTicketStudents(f.bigTicket).listen({[&](const auto&) { ++got; }, nullptr}); });
    catchOne([&] {
      return f.repository->watchTicketAttendedClasses(f.bigTicket).listen({[&](const auto&) { ++got; }, nullptr});
    });
  }
  auto text = [](sqlite3_stmt* s, int i) -> std::optional<std::string> {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
  };
  double worst = 0;
  for (auto _ : state) {
    const double start = cpuMs();
    for (Statement& q : queries) q.bindAll({f.bigTicket});
    std::optional<TicketModel> ticket;
    if (sqlite3_step(queries[0].get()) == SQLITE_ROW) {
      ticket = bench::ticketAt(queries[0].get());
    }
    sqlite3_reset(queries[0].get());
    // Students are kept as rows of optional text and not built into models, so this part does a
    // little less than the provider's side.
    std::vector<std::vector<std::optional<std::string>>> students;
    while (sqlite3_step(queries[1].get()) == SQLITE_ROW) {
      sqlite3_stmt* s = queries[1].get();
      std::vector<std::optional<std::string>> row;
      for (int c = 0; c < sqlite3_column_count(s); ++c) row.push_back(text(s, c));
      students.push_back(std::move(row));
    }
    sqlite3_reset(queries[1].get());
    std::vector<TicketAttendedClass> classes;
    std::unordered_map<std::string, std::size_t> byClass;
    while (sqlite3_step(queries[2].get()) == SQLITE_ROW) {
      sqlite3_stmt* s = queries[2].get();
      // Groups by class in the same way as AttendedClasses5000Direct: the first row of a class
      // adds an entry, later rows add only a student to it.
      auto [at, isNew] = byClass.try_emplace(*text(s, 0), classes.size());
      if (isNew) classes.push_back({*text(s, 1), *parseClassTime(*text(s, 2)), {}});
      classes[at->second].students.push_back({*text(s, 3), text(s, 4), text(s, 5)});
    }
    sqlite3_reset(queries[2].get());
    worst = std::max(worst, cpuMs() - start);
    if (!ticket || classes.size() != kBigTicketVisits) state.SkipWithError("wrong detail");
    benchmark::DoNotOptimize(students.data());
  }
  state.counters["worst_ms"] = worst;
}

// Benchmarks run in the order they are registered, so these screen runs come before the sales
// further down add their tickets.
BENCHMARK(SaleSheetTemplates100)->Unit(benchmark::kMillisecond);
BENCHMARK(SaleSheetTemplates100Direct)->Unit(benchmark::kMillisecond);
// The iteration count is fixed because one iteration is a whole scroll to the 1,000th ticket.
BENCHMARK(TicketsScroll1000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(TicketsScroll1000Direct)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(TicketDetail5000)->Unit(benchmark::kMillisecond);
BENCHMARK(TicketDetail5000Direct)->Unit(benchmark::kMillisecond);

// Catches each page query by running it once and explains it with the same values bound. It is
// also normally the first user of the fixture, so the data is generated here, before any
// benchmark.
void printPlans() {
  for (const PageQuery& q : pageQueries()) {
    bench::printPlan(handle(), q.name,
                     bench::capturedSelect(handle(), [&] { (void)fixture().repository->getTickets(q.filter, q.offset); }),
                     paramsOf(q));
  }
}

// Every sale leaves rows behind, so the counts are fixed: the tables then grow by the same amount
// for the repository and the direct variant, and a faster one does not get a larger database. The
// paused set-up would also make an automatically chosen count slow to run.
BENCHMARK(Sale1)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Sale1Direct)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Sale1NoSync)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Sale1NoSyncDirect)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Sale10)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(Sale10Direct)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(Sale250)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(Sale250Direct)->Unit(benchmark::kMillisecond)->Iterations(30);
// Reads leave the data as it is, so the library may choose how often to repeat them.
BENCHMARK(FirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPageDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(PageAtOffset2000)->Unit(benchmark::kMillisecond);
BENCHMARK(PageAtOffset2000Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(StudentWith1Ticket)->Unit(benchmark::kMillisecond);
BENCHMARK(StudentWith1TicketDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(StudentWith1000Tickets)->Unit(benchmark::kMillisecond);
BENCHMARK(StudentWith1000TicketsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(OneDayRange)->Unit(benchmark::kMillisecond);
BENCHMARK(OneDayRangeDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(AttendedClasses5000)->Unit(benchmark::kMillisecond);
BENCHMARK(AttendedClasses5000Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteWith300Families)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteWith300FamiliesDirect)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace klemvora

int main(int argc, char** argv) { return klemvora::bench::runBenchmarks(argc, argv, klemvora::printPlans); }
