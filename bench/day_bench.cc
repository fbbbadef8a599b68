// A day of use replayed on the large organization: 100,000 students with
// 1,000,000 rows in each ledger (the students benchmark's generator), plus
// 50,000 tickets with 150,000 links, 20,000 classes and about 200,000 visits.
// Each operation is one frame of a screen the day opens: the reads that
// screen makes before it can show its first page or its detail, through the
// application's repositories. Its twin <Operation>Direct runs the same
// SELECTs, caught as SQLite runs them: the same texts with the same values
// bound (written in, they would get other plans than the layer's), through
// the sqlite3 C API on the same connection, reading every column of every
// row:
//  - StudentsFirstPage, StudentsSearch, Debtors: the students list, its
//    search field, its debtors filter;
//  - PickerSearch: the student picker of the sale and ledger sheets, with
//    balances;
//  - StudentDetail: a student with its balances, its tickets and the two
//    balances the ledger sheet bounds a write-off with;
//  - TicketsFirstPage, TicketDetail: the tickets list, one ticket with its
//    students and visits;
//  - MoneyLedgerOfStudent, BonusLedgerOfStudent: a ledger's first page
//    filtered by a student;
//  - CheckInFirstPage: the check-in's first page of students with a ticket
//    that admits them to a class.
// Before the runs it prints each frame's SELECTs and their plans for bound
// values, the plans both sides run. Target:
// every frame's database time within one frame (16 ms) and within 1.3x of
// the direct SQL. Build optimised (CMAKE_BUILD_TYPE=Release); it is no test.
// Run: day_bench [--benchmark_repetitions=5].

#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/attendance/data/attendance_repository.h"
#include "features/classes/domain/class_time_text.h"
#include "features/ledgers/data/ledger_transactions_repository.h"
#include "features/students/data/student_repository.h"
#include "features/tickets/data/tickets_repository.h"
#include "generated_organization.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

constexpr int kVisits = 200'000;

using bench::kClasses;
using bench::kFirstSale;
using bench::kTickets;
using bench::run;
using bench::spinUntil;

struct Fixture : bench::TenantFixture {
  std::unique_ptr<StudentRepository> students;
  std::unique_ptr<TicketsRepository> tickets;
  std::unique_ptr<StudentMoneyTransactionsRepository> money;
  std::unique_ptr<StudentBonusTransactionsRepository> bonus;
  std::unique_ptr<AttendanceRepository> attendance;
  std::vector<std::string> studentIds;
  std::vector<std::string> ticketIds;
  std::vector<std::string> classIds;
  // A payer with tickets, visits and ledger rows; the ticket it paid; a class
  // on a day some 2,000 tickets cover.
  std::string student;
  std::string ticket;
  std::string checkInClass;

  Fixture() : TenantFixture("kv-bench-day-XXXXXX", "bench-tenant-key-0123456789abcdef") {
    students = std::make_unique<StudentRepository>(db, generateUuidV7);
    tickets = std::make_unique<TicketsRepository>(db, generateUuidV7);
    money = std::make_unique<StudentMoneyTransactionsRepository>(db, generateUuidV7);
    bonus = std::make_unique<StudentBonusTransactionsRepository>(db, generateUuidV7);
    attendance = std::make_unique<AttendanceRepository>(db);
    bench::generateStudentsOrganization(db->handle());
    generateTicketsAndVisits();
  }

  // Tickets sold every 20 minutes to three students each, the first student
  // paying; classes one an hour from the first sale; visits of each ticket's
  // payer on classes the ticket covers, four a ticket on average.
  void generateTicketsAndVisits() {
    sqlite3* h = db->handle();
    studentIds = bench::studentIdsOf(h);
    std::mt19937 rng(20261217);
    std::uniform_int_distribution<std::size_t> anyStudent(0, studentIds.size() - 1);
    executeSql(h, "BEGIN");
    Statement visit(h,
                    "INSERT OR IGNORE INTO attended_classes (id, class_start_at, class_name, ticket_name, class_id, "
                    "ticket_id, student_id, created_at, updated_at) VALUES (?, ?, 'Йога', 'Абонемент на 8 занятий', ?, "
                    "?, ?, ?, ?)");
    bench::SoldTickets sold = bench::sellTickets(h, [&](int, int) { return studentIds[anyStudent(rng)]; });
    ticketIds = std::move(sold.ids);
    const std::vector<std::string>& payers = sold.payers;
    bench::GeneratedClasses classes = bench::generateClasses(h, std::chrono::hours(1));
    classIds = std::move(classes.ids);
    const std::vector<std::string>& classStarts = classes.starts;
    // Ticket t is sold at hour t / 3 and covers 720 hours from there.
    std::uniform_int_distribution<int> within(0, 719);
    for (int k = 0; k < kVisits; ++k) {
      const int t = k % kTickets;
      const int c = t / 3 + within(rng);
      if (c >= kClasses) continue;
      visit.bindAll({generateUuidV7(), classStarts[static_cast<std::size_t>(c)], classIds[static_cast<std::size_t>(c)],
                     ticketIds[static_cast<std::size_t>(t)], payers[static_cast<std::size_t>(t)], kFirstSale,
                     kFirstSale});
      run(h, visit.get());
    }
    executeSql(h, "UPDATE partner_settings SET percent = 10, max_days = 30");
    executeSql(h, "COMMIT");
    ticket = ticketIds[kTickets / 2];
    student = payers[kTickets / 2];
    // Day 300 at 18:00: the tickets sold in the 30 days before cover it.
    checkInClass = classIds[300 * 24 + 18];
    Rows count = db->query("SELECT COUNT(*) FROM attended_classes");
    if (count.next()) std::fprintf(stderr, "visits stored: %lld\n", static_cast<long long>(*count.row().int64At(0)));
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

sqlite3* handle() { return fixture().db->handle(); }

// The first value of a watched stream, as a detail screen waits for it.
template <class T>
std::size_t firstValue(Stream<T> stream) {
  bool got = false;
  std::size_t size = 0;
  Subscription s = stream.listen({[&](const T& value) {
                                    got = true;
                                    if constexpr (requires { value.size(); }) {
                                      size = value.size();
                                    } else {
                                      size = value ? 1 : 0;
                                    }
                                  },
                                  nullptr});
  spinUntil([&] { return got; });
  return size;
}

// ---- the frames ----------------------------------------------------------------------

struct Frame {
  const char* name;
  // The reads of the screen; answers how many rows or values it got.
  std::function<std::size_t()> reads;
};

const StudentFilter kSearch{.searchQuery = bench::kCommonText};
const StudentFilter kDebtors{.onlyDebtors = true};

std::vector<Frame> frames() {
  return {
      {"students first page", [] { return fixture().students->getStudentsPaged(kDefaultStudentFilter, 0).size(); }},
      {"students search", [] { return fixture().students->getStudentsPaged(kSearch, 0).size(); }},
      {"debtors", [] { return fixture().students->getStudentsPaged(kDebtors, 0).size(); }},
      {"picker search", [] { return fixture().students->searchStudents(bench::kCommonText, {}, true).size(); }},
      {"student detail",
       [] {
         Fixture& f = fixture();
         std::size_t n = firstValue(f.students->watchStudentById(f.student));
         n += f.tickets->getTickets({.studentId = f.student}, 0).size();
         n += f.money->balanceOf(f.student) != 0 ? 1 : 0;
         n += f.bonus->balanceOf(f.student) != 0 ? 1 : 0;
         return n;
       }},
      {"tickets first page", [] { return fixture().tickets->getTickets({}, 0).size(); }},
      {"ticket detail",
       [] {
         Fixture& f = fixture();
         return firstValue(f.tickets->watchTicket(f.ticket)) + firstValue(f.tickets->watchTicketStudents(f.ticket)) +
                firstValue(f.tickets->watchTicketAttendedClasses(f.ticket));
       }},
      {"money ledger of a student",
       [] { return fixture().money->getPage(StudentMoneyTransactionsFilterModel(fixture().student), 0).size(); }},
      {"bonus ledger of a student",
       [] { return fixture().bonus->getPage(StudentBonusTransactionsFilterModel(fixture().student), 0).size(); }},
      {"check-in first page", [] { return fixture().attendance->getAllowedForAttend(fixture().checkInClass, 0).size(); }},
  };
}

// The values sqlite3_expanded_sql wrote in place of each "?" or "?N" of
// `sql`, by parameter number: NULL, a number, or a quoted text with its
// quotes doubled. The rest of the two texts is the same, quoted parts of
// `sql` included.
SqlParams boundValues(std::string_view sql, std::string_view expanded) {
  SqlParams values;
  const auto broken = [&] {
    std::fprintf(stderr, "cannot read the bound values of %.*s from %.*s\n", static_cast<int>(sql.size()),
                 sql.data(), static_cast<int>(expanded.size()), expanded.data());
    std::abort();
  };
  char quote = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c != '?' || quote != 0) {
      if (j >= expanded.size() || expanded[j] != c) broken();
      ++j;
      if (c == '\'' || c == '"') quote = quote == 0 ? c : (quote == c ? 0 : quote);
      continue;
    }
    // A bare "?" takes the number after the largest one so far.
    std::size_t number = values.size() + 1;
    if (i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])) != 0) {
      number = 0;
      while (i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])) != 0) {
        number = number * 10 + static_cast<std::size_t>(sql[++i] - '0');
      }
    }
    if (values.size() < number) values.resize(number);
    SqlValue& value = values[number - 1];
    const std::string_view rest = expanded.substr(j);
    if (rest.starts_with("NULL")) {
      value = SqlValue();
      j += 4;
    } else if (rest.starts_with("'")) {
      std::string text;
      std::size_t k = 1;
      for (;; ++k) {
        if (k >= rest.size()) broken();
        if (rest[k] != '\'') {
          text += rest[k];
        } else if (k + 1 < rest.size() && rest[k + 1] == '\'') {
          text += '\'';
          ++k;
        } else {
          break;
        }
      }
      value = SqlValue(std::move(text));
      j += k + 1;
    } else {
      const std::size_t end = rest.find_first_not_of("+-0123456789.eE");
      const std::string literal(rest.substr(0, end));
      if (literal.empty()) broken();
      if (literal.find_first_of(".eE") == std::string::npos) {
        value = SqlValue(static_cast<std::int64_t>(std::stoll(literal)));
      } else {
        value = SqlValue(std::stod(literal));
      }
      j += literal.size();
    }
  }
  if (j != expanded.size()) broken();
  return values;
}

// A SELECT a frame runs: its text as the layer prepares it and the values
// the layer binds to it.
struct CapturedQuery {
  std::string sql;
  SqlParams params;
};

std::vector<CapturedQuery> selectsOf(const Frame& frame) {
  std::vector<CapturedQuery> queries;
  sqlite3_trace_v2(
      handle(), SQLITE_TRACE_STMT,
      [](unsigned, void* out, void* stmt, void*) {
        auto* statement = static_cast<sqlite3_stmt*>(stmt);
        const char* text = sqlite3_sql(statement);
        if (text != nullptr && std::string_view(text).starts_with("SELECT")) {
          char* expanded = sqlite3_expanded_sql(statement);
          if (expanded == nullptr) {
            std::fprintf(stderr, "no expanded text of %s\n", text);
            std::abort();
          }
          static_cast<std::vector<CapturedQuery>*>(out)->push_back({text, boundValues(text, expanded)});
          sqlite3_free(expanded);
        }
        return 0;
      },
      &queries);
  (void)frame.reads();
  sqlite3_trace_v2(handle(), 0, nullptr, nullptr);
  return queries;
}

void runFrame(benchmark::State& state, int which) {
  const Frame frame = frames()[static_cast<std::size_t>(which)];
  for (auto _ : state) benchmark::DoNotOptimize(frame.reads());
}

// The same statements, prepared once as the layer's cache keeps them, the
// same values bound on each run; every column of every row copied out as the
// mapping layer would.
void runFrameDirect(benchmark::State& state, int which) {
  const Frame frame = frames()[static_cast<std::size_t>(which)];
  const std::vector<CapturedQuery> captured = selectsOf(frame);
  std::vector<Statement> statements;
  for (const CapturedQuery& query : captured) statements.emplace_back(handle(), query.sql);
  for (auto _ : state) {
    std::size_t rows = 0;
    for (std::size_t q = 0; q < statements.size(); ++q) {
      statements[q].bindAll(captured[q].params);
      sqlite3_stmt* s = statements[q].get();
      std::vector<SqlValue> values;
      while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        const int columns = sqlite3_column_count(s);
        for (int i = 0; i < columns; ++i) {
          switch (sqlite3_column_type(s, i)) {
            case SQLITE_INTEGER:
              values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(s, i)));
              break;
            case SQLITE_NULL:
              values.emplace_back();
              break;
            default:
              values.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                              static_cast<std::size_t>(sqlite3_column_bytes(s, i))));
          }
        }
      }
      sqlite3_reset(s);
      benchmark::DoNotOptimize(values.data());
    }
    benchmark::DoNotOptimize(rows);
  }
}

#define DAY_FRAME(Name, index)                                          \
  void Name(benchmark::State& s) { runFrame(s, index); }               \
  void Name##Direct(benchmark::State& s) { runFrameDirect(s, index); } \
  BENCHMARK(Name)->Unit(benchmark::kMillisecond);                       \
  BENCHMARK(Name##Direct)->Unit(benchmark::kMillisecond);

DAY_FRAME(StudentsFirstPage, 0)
DAY_FRAME(StudentsSearch, 1)
DAY_FRAME(Debtors, 2)
DAY_FRAME(PickerSearch, 3)
DAY_FRAME(StudentDetail, 4)
DAY_FRAME(TicketsFirstPage, 5)
DAY_FRAME(TicketDetail, 6)
DAY_FRAME(MoneyLedgerOfStudent, 7)
DAY_FRAME(BonusLedgerOfStudent, 8)
DAY_FRAME(CheckInFirstPage, 9)

// Each frame's SELECTs, what they found and their plans, on standard error.
void printFrames() {
  for (const Frame& frame : frames()) {
    std::fprintf(stderr, "== %s: %zu values\n", frame.name, frame.reads());
    for (const CapturedQuery& query : selectsOf(frame)) {
      std::fprintf(stderr, "%s\n", query.sql.c_str());
      bench::printPlan(handle(), "  plan (values bound):", query.sql, query.params);
    }
  }
}

}  // namespace
}  // namespace klemvora

int main(int argc, char** argv) { return klemvora::bench::runBenchmarks(argc, argv, klemvora::printFrames); }
