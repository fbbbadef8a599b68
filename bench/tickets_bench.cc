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

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/classes/domain/class_time_text.h"
#include "features/tickets/data/tickets_repository.h"
#include "generated_organization.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

constexpr int kTickets = 50'000;
constexpr int kLinksPerTicket = 3;
constexpr int kClasses = 20'000;
constexpr int kVisits = 195'000;
constexpr int kBigTicketVisits = 5'000;
constexpr int kFamilies = 300;
// 2025-01-01 00:00:00 UTC, then one sale every 20 minutes.
constexpr std::int64_t kFirstSale = 1'735'689'600;
constexpr std::int64_t kSaleStep = 1'200;

using bench::run;

struct Fixture {
  std::filesystem::path folder;
  std::shared_ptr<TenantDatabase> db;
  std::unique_ptr<TicketsRepository> repository;
  std::vector<std::string> students;
  std::vector<std::string> tickets;
  std::string studentWithOne;
  std::string studentWithThousand;
  std::string bigTicket;

  Fixture() {
    gchar* dir = g_dir_make_tmp("kv-bench-tickets-XXXXXX", nullptr);
    folder = dir;
    g_free(dir);
    db = std::make_shared<TenantDatabase>(folder, "org_bench", "bench-tenant-key-0123456789abcdef");
    repository = std::make_unique<TicketsRepository>(db, generateUuidV7);
    bench::generateStudentsOrganization(db->handle());
    generateTickets();
  }
  ~Fixture() {
    repository.reset();
    db->close();
    db.reset();
    std::filesystem::remove_all(folder);
  }

  // Tickets sold every 20 minutes to three students each; the first 1,000 to
  // one student, one more to another; visits of the ticket's first student,
  // 5,000 of them on one ticket. Sale payers are referred, 10 % for ever.
  void generateTickets() {
    sqlite3* h = db->handle();
    {
      Statement ids(h, "SELECT id FROM students ORDER BY rowid");
      while (ids.step()) students.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(ids.get(), 0)));
    }
    studentWithThousand = students[1];
    studentWithOne = students[2];
    std::mt19937 rng(20261217);
    std::uniform_int_distribution<std::size_t> anyStudent(100, students.size() - 1);
    executeSql(h, "BEGIN");
    Statement ticket(h,
                     "INSERT INTO tickets (id, name, price, paid_money, paid_bonuses, total_amount, start_date, "
                     "last_date, created_at, updated_at) VALUES (?, 'Абонемент на 8 занятий', 4000, 4000, 0, 8, ?, ?, "
                     "?, ?)");
    Statement link(h,
                   "INSERT INTO ticket_students (id, student_id, ticket_id, created_at, updated_at) VALUES (?, ?, ?, "
                   "?, ?)");
    Statement klass(h,
                    "INSERT INTO classes (id, name, start_at, end_at, created_at, updated_at) VALUES (?, 'Йога', ?, ?, "
                    "?, ?)");
    Statement visit(h,
                    "INSERT OR IGNORE INTO attended_classes (id, class_start_at, class_name, ticket_name, class_id, "
                    "ticket_id, student_id, created_at, updated_at) VALUES (?, ?, 'Йога', 'Абонемент', ?, ?, ?, ?, ?)");
    std::vector<std::string> payers;
    for (int i = 0; i < kTickets; ++i) {
      const std::string id = generateUuidV7();
      const std::int64_t at = kFirstSale + i * kSaleStep;
      ticket.bindAll({id, at, at + 30 * 86'400, at, at});
      run(h, ticket.get());
      tickets.push_back(id);
      for (int j = 0; j < kLinksPerTicket; ++j) {
        std::string student = students[anyStudent(rng)];
        if (j == 0 && i < 1000) student = studentWithThousand;
        if (j == 0 && i == 1000) student = studentWithOne;
        if (j == 0) payers.push_back(student);
        link.bindAll({generateUuidV7(), student, id, at, at});
        run(h, link.get());
      }
    }
    std::vector<std::string> classIds;
    std::vector<std::string> classStarts;
    for (int c = 0; c < kClasses; ++c) {
      const auto start = dates::LocalTime{std::chrono::seconds(kFirstSale)} + std::chrono::hours(c);
      classIds.push_back(generateUuidV7());
      classStarts.push_back(formatClassTime(start));
      klass.bindAll({classIds.back(), classStarts.back(), classStarts.back(), kFirstSale, kFirstSale});
      run(h, klass.get());
    }
    bigTicket = tickets[kTickets / 2];
    for (int k = 0; k < kBigTicketVisits; ++k) {
      visit.bindAll({generateUuidV7(), classStarts[k], classIds[k], bigTicket, payers[kTickets / 2], kFirstSale,
                     kFirstSale});
      run(h, visit.get());
    }
    for (int k = 0; k < kVisits; ++k) {
      const int t = (k * 7919) % kTickets;
      if (t == kTickets / 2) continue;
      const int c = k % kClasses;
      visit.bindAll({generateUuidV7(), classStarts[c], classIds[c], tickets[t], payers[t], kFirstSale, kFirstSale});
      run(h, visit.get());
    }
    executeSql(h, "UPDATE partner_settings SET percent = 10, max_days = 0");
    executeSql(h, "COMMIT");
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

sqlite3* handle() { return fixture().db->handle(); }

// ---- the sale ---------------------------------------------------------------------

// A referred payer and `count` students in all, different in each run.
TicketFormModelCreate saleForm(int count, std::size_t& next) {
  Fixture& f = fixture();
  TicketFormModelCreate form{.name = "Абонемент на 8 занятий",
                             .price = 4000,
                             .totalAmount = 8,
                             .paidMoney = 3000,
                             .paidBonuses = 500,
                             .startDate = dates::Instant{currentDateTime()},
                             .lastDate = std::nullopt,
                             .studentIds = {}};
  for (int i = 0; i < count; ++i) form.studentIds.push_back(f.students[200 + (next++ % 90'000)]);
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
    state.PauseTiming();
    const TicketFormModelCreate form = saleForm(count, next);
    state.ResumeTiming();
    benchmark::DoNotOptimize(fixture().repository->createTicket(form));
  }
  if (!sync) executeSql(handle(), "PRAGMA synchronous = FULL");
}

// The same statements of the sale through the C API: prepared once, one
// transaction, the links in savepoints of 100.
struct DirectSale {
  sqlite3* h = handle();
  Statement ticket{h,
                   "INSERT INTO \"tickets\" (\"id\", \"name\", \"price\", \"paid_money\", \"paid_bonuses\", "
                   "\"total_amount\", \"start_date\", \"last_date\", \"created_at\", \"updated_at\", \"is_deleted\") "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
  Statement link{h,
                 "INSERT INTO \"ticket_students\" (\"id\", \"student_id\", \"ticket_id\", \"created_at\", "
                 "\"updated_at\", \"is_deleted\") VALUES (?, ?, ?, ?, ?, ?)"};
  Statement money{h,
                  "INSERT INTO \"student_money_transactions\" (\"id\", \"description\", \"debit\", \"credit\", "
                  "\"student_id\", \"ticket_id\", \"created_at\", \"updated_at\", \"is_deleted\") VALUES (?, ?, ?, ?, "
                  "?, ?, ?, ?, ?)"};
  Statement bonus{h,
                  "INSERT INTO \"student_bonus_transactions\" (\"id\", \"description\", \"debit\", \"credit\", "
                  "\"student_id\", \"ticket_id\", \"created_at\", \"updated_at\", \"is_deleted\") VALUES (?, ?, ?, ?, "
                  "?, ?, ?, ?, ?)"};
  Statement payer{h, "SELECT * FROM \"students\" WHERE \"id\" = ? LIMIT 1"};
  Statement settings{h, "SELECT * FROM \"partner_settings\" WHERE \"id\" = ? LIMIT 1"};
  Statement referrer{h, "SELECT 1 FROM \"students\" WHERE \"id\" = ? LIMIT 1"};

  void sell(const TicketFormModelCreate& form) {
    const std::int64_t now = currentDateTime().time_since_epoch().count();
    const std::string id = generateUuidV7();
    const TicketPaymentCalculation split =
        TicketPaymentCalculation::fromForm(form.paidBonuses, form.paidMoney, form.price);
    executeSql(h, "BEGIN");
    ticket.bindAll({id, form.name, form.price, split.moneyApplied, split.bonusesApplied, form.totalAmount,
                    toDateTime(form.startDate), SqlValue(), now, now, false});
    run(h, ticket.get());
    for (std::size_t start = 0; start < form.studentIds.size(); start += 100) {
      executeSql(h, "SAVEPOINT links");
      for (std::size_t i = start; i < std::min(form.studentIds.size(), start + 100); ++i) {
        link.bindAll({generateUuidV7(), form.studentIds[i], id, now, now, false});
        run(h, link.get());
      }
      executeSql(h, "RELEASE links");
    }
    const std::string& payerId = form.studentIds.front();
    money.bindAll({generateUuidV7(), strCat(kTicketDepositDescription, form.name), form.paidMoney, 0, payerId, id, now,
                   now, false});
    run(h, money.get());
    bonus.bindAll({generateUuidV7(), strCat(kTicketPaymentDescription, form.name), 0, split.bonusesApplied, payerId, id,
                   now, now, false});
    run(h, bonus.get());
    money.bindAll({generateUuidV7(), strCat(kTicketPaymentDescription, form.name), 0, split.moneyDue, payerId, id, now,
                   now, false});
    run(h, money.get());
    payer.bindAll({payerId});
    (void)payer.step();
    const std::string referrerId(reinterpret_cast<const char*>(sqlite3_column_text(payer.get(), 6)));
    sqlite3_reset(payer.get());
    settings.bindAll({std::string("global")});
    (void)settings.step();
    const std::int64_t percent = sqlite3_column_int64(settings.get(), 1);
    sqlite3_reset(settings.get());
    referrer.bindAll({referrerId});
    (void)referrer.step();
    sqlite3_reset(referrer.get());
    bonus.bindAll({generateUuidV7(), std::string(kReferralBonusDescription), split.moneyDue * percent / 100, 0,
                   referrerId, id, now, now, false});
    run(h, bonus.get());
    executeSql(h, "COMMIT");
  }
};

void saleDirect(benchmark::State& state, int count, bool sync) {
  (void)fixture();
  if (!sync) executeSql(handle(), "PRAGMA synchronous = OFF");
  DirectSale direct;
  std::size_t next = 50'000;
  for (auto _ : state) {
    state.PauseTiming();
    const TicketFormModelCreate form = saleForm(count, next);
    state.ResumeTiming();
    direct.sell(form);
  }
  if (!sync) executeSql(handle(), "PRAGMA synchronous = FULL");
}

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
  const dates::Instant day{std::chrono::seconds(kFirstSale + 200 * 86'400)};
  return {.from = DateTimeNormalization::atStartOfDay(day), .to = DateTimeNormalization::atEndOfDay(day)};
}

struct PageQuery {
  const char* name;
  TicketsFilterModel filter;
  std::int64_t offset;
  std::size_t expectAtLeast;
};

std::vector<PageQuery> pageQueries() {
  Fixture& f = fixture();
  return {{"first page", {}, 0, 20},
          {"page at offset 2000", {}, 2000, 20},
          {"student with 1 ticket", {.studentId = f.studentWithOne}, 0, 1},
          {"student with 1000 tickets", {.studentId = f.studentWithThousand}, 0, 20},
          {"one-day range", oneDay(), 0, 20}};
}

// The query's parameters in the order the repository binds them.
SqlParams paramsOf(const PageQuery& q) {
  SqlParams params;
  if (q.filter.studentId) params.emplace_back(*q.filter.studentId);
  if (q.filter.from) params.emplace_back(std::chrono::ceil<std::chrono::seconds>(*q.filter.from));
  if (q.filter.to) params.emplace_back(std::chrono::floor<std::chrono::seconds>(*q.filter.to));
  params.emplace_back(TicketsRepository::kPageSize);
  params.emplace_back(q.offset);
  return params;
}

std::optional<DateTime> timeAt(sqlite3_stmt* stmt, int i) {
  if (sqlite3_column_type(stmt, i) == SQLITE_NULL) return std::nullopt;
  return DateTime(std::chrono::seconds(sqlite3_column_int64(stmt, i)));
}

void page(benchmark::State& state, int which) {
  const PageQuery q = pageQueries()[static_cast<std::size_t>(which)];
  for (auto _ : state) {
    std::vector<TicketModel> rows = fixture().repository->getTickets(q.filter, q.offset);
    if (rows.size() < q.expectAtLeast) state.SkipWithError("too few rows");
    benchmark::DoNotOptimize(rows.data());
  }
}

void pageDirect(benchmark::State& state, int which) {
  const PageQuery q = pageQueries()[static_cast<std::size_t>(which)];
  Statement stmt(handle(), bench::capturedSelect(handle(), [&] { (void)fixture().repository->getTickets(q.filter, q.offset); }));
  stmt.bindAll(paramsOf(q));
  for (auto _ : state) {
    std::vector<TicketModel> rows;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
      sqlite3_stmt* s = stmt.get();
      rows.push_back(TicketModel{.id = reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                 .name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                                 .price = sqlite3_column_int64(s, 2),
                                 .paidMoney = sqlite3_column_int64(s, 3),
                                 .paidBonuses = sqlite3_column_int64(s, 4),
                                 .totalAmount = sqlite3_column_int64(s, 5),
                                 .startDate = *timeAt(s, 6),
                                 .lastDate = timeAt(s, 7),
                                 .createdAt = *timeAt(s, 8),
                                 .updatedAt = *timeAt(s, 9),
                                 .isDeleted = sqlite3_column_int(s, 10) != 0});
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

// Runs the main loop until `done`.
void spinUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

void AttendedClasses5000(benchmark::State& state) {
  (void)fixture();
  for (auto _ : state) {
    std::size_t groups = 0;
    Subscription s = fixture().repository->watchTicketAttendedClasses(fixture().bigTicket).listen(
        {[&](const std::vector<TicketAttendedClass>& v) { groups = v.size(); }, nullptr});
    spinUntil([&] { return groups != 0; });
    if (groups != kBigTicketVisits) state.SkipWithError("wrong group count");
  }
}

// The same SQL, grouped the same way.
void AttendedClasses5000Direct(benchmark::State& state) {
  std::string sql;
  {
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
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
  };
  for (auto _ : state) {
    std::vector<TicketAttendedClass> classes;
    std::unordered_map<std::string, std::size_t> byClass;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
      sqlite3_stmt* s = stmt.get();
      auto [at, isNew] = byClass.try_emplace(*text(s, 0), classes.size());
      if (isNew) classes.push_back({*text(s, 1), *parseClassTime(*text(s, 2)), {}});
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
    const std::string& id = f.tickets[static_cast<std::size_t>(i) * 97];
    watching.push_back(f.repository->watchTicket(id).listen({[&](const auto&) { ++values; }, nullptr}));
    watching.push_back(f.repository->watchTicketStudents(id).listen({[&](const auto&) { ++values; }, nullptr}));
    watching.push_back(f.repository->watchTicketAttendedClasses(id).listen({[&](const auto&) { ++values; }, nullptr}));
  }
  spinUntil([&] { return values == 3 * kFamilies; });
  int round = 0;
  for (auto _ : state) {
    values = 0;
    (void)f.repository->updateTicket({.id = f.tickets[0], .name = "Абонемент " + std::to_string(++round), .totalAmount = 8});
    spinUntil([&] { return values >= kFamilies && g_main_context_pending(nullptr) == FALSE; });
  }
}

// The same edit and the same 300 ticket queries through the C API.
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
  Statement update(h, "UPDATE \"tickets\" SET \"name\" = ?, \"total_amount\" = ?, \"last_date\" = ?, \"updated_at\" = ? WHERE \"id\" = ?");
  int round = 0;
  for (auto _ : state) {
    update.bindAll({"Абонемент " + std::to_string(++round), 8, SqlValue(), currentDateTime(), f.tickets[0]});
    run(h, update.get());
    std::int64_t rows = 0;
    for (int i = 0; i < kFamilies; ++i) {
      const std::string& id = f.tickets[static_cast<std::size_t>(i) * 97];
      Statement& q = queries[0];
      q.bindAll({id});
      while (sqlite3_step(q.get()) == SQLITE_ROW) rows += sqlite3_column_count(q.get());
      sqlite3_reset(q.get());
    }
    benchmark::DoNotOptimize(rows);
  }
}

void printPlans() {
  for (const PageQuery& q : pageQueries()) {
    bench::printPlan(handle(), q.name,
                     bench::capturedSelect(handle(), [&] { (void)fixture().repository->getTickets(q.filter, q.offset); }),
                     paramsOf(q));
  }
}

BENCHMARK(Sale1)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Sale1Direct)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Sale1NoSync)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Sale1NoSyncDirect)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Sale10)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(Sale10Direct)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(Sale250)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(Sale250Direct)->Unit(benchmark::kMillisecond)->Iterations(30);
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

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  klemvora::printPlans();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
