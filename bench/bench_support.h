#pragma once

// What the benchmarks share besides the generated organization: the clock a
// frame's database time is read from, the main loop run until work is
// delivered, the temporary folder and tenant
// database their fixtures live in, the tickets sold over the large
// organization, and a tickets row read through the sqlite3 C API.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "database/values.h"
#include "features/classes/domain/class_time_text.h"
#include "features/tickets/domain/ticket_model.h"
#include "generated_organization.h"
#include "platform/providers/future.h"
#include "platform/uuid.h"

namespace klemvora::bench {

// A benchmark program's main: what `printFirst` prints (the query plans both
// sides run) goes out before the runs.
inline int runBenchmarks(int argc, char** argv, void (*printFirst)()) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  printFirst();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// CPU time of this thread, in milliseconds: the machine may be shared.
inline double cpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs the main loop until nothing is pending.
inline void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Runs the main loop until `done`.
inline void spinUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Runs the main loop until `future` completes.
inline void wait(const Future<bool>& future) {
  bool done = false;
  future.then([&done](const Result<bool>&) { done = true; });
  while (!done) g_main_context_iteration(nullptr, FALSE);
}

// A fresh folder under TMPDIR (so TMPDIR=/dev/shm puts it in memory), gone
// with everything in it when the fixture ends.
struct TempFolder {
  std::filesystem::path folder;

  explicit TempFolder(const char* nameTemplate) {
    gchar* dir = g_dir_make_tmp(nameTemplate, nullptr);
    folder = dir;
    g_free(dir);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

// One organization's database in a temporary folder. A fixture derives from
// it, so its repositories are gone before the database closes.
struct TenantFixture : TempFolder {
  std::shared_ptr<TenantDatabase> db;

  TenantFixture(const char* nameTemplate, const char* key)
      : TempFolder(nameTemplate), db(std::make_shared<TenantDatabase>(folder, "org_bench", key)) {}
  ~TenantFixture() {
    db->close();
    db.reset();
  }
};

// ---- tickets over the large organization ---------------------------------------------

constexpr int kTickets = 50'000;
constexpr int kLinksPerTicket = 3;
constexpr int kClasses = 20'000;
// 2025-01-01 00:00:00 UTC, then one sale every 20 minutes, each for 30 days.
constexpr std::int64_t kFirstSale = 1'735'689'600;
constexpr std::int64_t kSaleStep = 1'200;

// The ids of every student, in the order they were written.
inline std::vector<std::string> studentIdsOf(sqlite3* h) {
  std::vector<std::string> ids;
  Statement select(h, "SELECT id FROM students ORDER BY rowid");
  while (select.step()) ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)));
  return ids;
}

struct SoldTickets {
  std::vector<std::string> ids;
  // Each ticket's first linked student, who paid for it.
  std::vector<std::string> payers;
};

// kTickets tickets sold every kSaleStep from kFirstSale, each to the
// kLinksPerTicket students `linked(ticket, link)` names. Inside the caller's
// transaction.
inline SoldTickets sellTickets(sqlite3* h, const std::function<std::string(int, int)>& linked) {
  Statement ticket(h,
                   "INSERT INTO tickets (id, name, price, paid_money, paid_bonuses, total_amount, start_date, "
                   "last_date, created_at, updated_at) VALUES (?, 'Абонемент на 8 занятий', 4000, 4000, 0, 8, ?, ?, "
                   "?, ?)");
  Statement link(h,
                 "INSERT INTO ticket_students (id, student_id, ticket_id, created_at, updated_at) VALUES (?, ?, ?, "
                 "?, ?)");
  SoldTickets sold;
  for (int i = 0; i < kTickets; ++i) {
    const std::string id = generateUuidV7();
    const std::int64_t at = kFirstSale + i * kSaleStep;
    ticket.bindAll({id, at, at + 30 * 86'400, at, at});
    run(h, ticket.get());
    sold.ids.push_back(id);
    for (int j = 0; j < kLinksPerTicket; ++j) {
      const std::string student = linked(i, j);
      if (j == 0) sold.payers.push_back(student);
      link.bindAll({generateUuidV7(), student, id, at, at});
      run(h, link.get());
    }
  }
  return sold;
}

struct GeneratedClasses {
  std::vector<std::string> ids;
  std::vector<std::string> starts;  // as the classes table stores them
};

// kClasses classes of yoga, one an hour from the first sale, each `length`
// long. Inside the caller's transaction.
inline GeneratedClasses generateClasses(sqlite3* h, std::chrono::hours length) {
  Statement klass(h,
                  "INSERT INTO classes (id, name, start_at, end_at, created_at, updated_at) VALUES (?, 'Йога', ?, ?, "
                  "?, ?)");
  GeneratedClasses classes;
  for (int c = 0; c < kClasses; ++c) {
    const auto start = dates::LocalTime{std::chrono::seconds(kFirstSale)} + std::chrono::hours(c);
    classes.ids.push_back(generateUuidV7());
    classes.starts.push_back(formatClassTime(start));
    klass.bindAll({classes.ids.back(), classes.starts.back(), formatClassTime(start + length), kFirstSale, kFirstSale});
    run(h, klass.get());
  }
  return classes;
}

inline std::optional<DateTime> timeAt(sqlite3_stmt* stmt, int i) {
  if (sqlite3_column_type(stmt, i) == SQLITE_NULL) return std::nullopt;
  return DateTime(std::chrono::seconds(sqlite3_column_int64(stmt, i)));
}

// The tickets row `stmt` stands on, its columns in the table's order.
inline TicketModel ticketAt(sqlite3_stmt* s) {
  return TicketModel{.id = reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                     .name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                     .price = sqlite3_column_int64(s, 2),
                     .paidMoney = sqlite3_column_int64(s, 3),
                     .paidBonuses = sqlite3_column_int64(s, 4),
                     .totalAmount = sqlite3_column_int64(s, 5),
                     .startDate = *timeAt(s, 6),
                     .lastDate = timeAt(s, 7),
                     .createdAt = *timeAt(s, 8),
                     .updatedAt = *timeAt(s, 9),
                     .isDeleted = sqlite3_column_int(s, 10) != 0};
}

}  // namespace klemvora::bench
