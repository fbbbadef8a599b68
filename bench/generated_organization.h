#pragma once

// The large organization the data benchmarks run on: 100,000 students with
// 1,000,000 money and 1,000,000 bonus ledger rows, written through the
// sqlite3 C API into an open tenant database in one transaction.

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite_handle.h"
#include "database/values.h"
#include "platform/uuid.h"

namespace klemvora::bench {

constexpr int kStudents = 100'000;
constexpr int kLedgerRowsPerStudent = 10;
constexpr const char* kRareText = "Вознесенская";
constexpr const char* kCommonText = "ан";

constexpr std::array kFirstNames = {"Александр", "Алексей",  "Анна",      "Андрей",    "Анастасия", "Артём",
                                    "Борис",     "Валерия",  "Виктор",    "Вера",      "Георгий",   "Дарья",
                                    "Денис",     "Екатерина", "Елена",    "Иван",      "Ирина",     "Кирилл",
                                    "Ксения",    "Максим",   "Мария",     "Михаил",    "Наталья",   "Никита",
                                    "Ольга",     "Павел",    "Полина",    "Роман",     "Светлана",  "Сергей",
                                    "Софья",     "Татьяна",  "Тимофей",   "Юлия",      "Ярослав"};
constexpr std::array kMiddleNames = {"Александрович", "Алексеевна", "Андреевич", "Борисовна", "Викторович",
                                     "Дмитриевна",    "Иванович",   "Игоревна",  "Кириллович", "Максимовна",
                                     "Михайлович",    "Олеговна",   "Павлович",  "Романовна", "Сергеевич"};
constexpr std::array kLastNames = {"Иванов",  "Смирнова", "Кузнецов", "Попова",   "Васильев", "Петрова",  "Соколов",
                                   "Михайлова", "Новиков", "Федорова", "Морозов", "Волкова",  "Алексеев", "Лебедева",
                                   "Семёнов", "Егорова",  "Павлов",   "Козлова",  "Степанов", "Николаева", "Орлов",
                                   "Андреева", "Макаров", "Никитина", "Захаров",  "Зайцева",  "Соловьёв", "Борисова"};

inline void run(sqlite3* db, sqlite3_stmt* stmt) {
  if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE) checkSqlite(db, rc);
  sqlite3_reset(stmt);
}

// Students with names from the lists above (one in five without a middle
// name), three of them with kRareText; ten money and ten bonus rows each,
// one row in fifty deleted. One student in twenty ends in debt.
inline void generateStudentsOrganization(sqlite3* h) {
  std::mt19937 rng(20261217);
  auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)]; };
  std::uniform_int_distribution<int> amount(500, 3000);
  std::uniform_int_distribution<int> percent(0, 99);
  executeSql(h, "BEGIN");
  Statement student(h,
                    "INSERT INTO students (id, first_name, middle_name, last_name, gender, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, ?, 1700000000, 1700000000)");
  Statement money(h,
                  "INSERT INTO student_money_transactions (id, debit, credit, student_id, created_at, updated_at, "
                  "is_deleted) VALUES (?, ?, ?, ?, 1700000000, 1700000000, ?)");
  Statement bonus(h,
                  "INSERT INTO student_bonus_transactions (id, debit, credit, student_id, created_at, updated_at, "
                  "is_deleted) VALUES (?, ?, ?, ?, 1700000000, 1700000000, ?)");
  for (int i = 0; i < kStudents; ++i) {
    const std::string id = generateUuidV7();
    const std::string middle = percent(rng) < 20 ? std::string() : pick(kMiddleNames);
    const std::string last = i % 33'333 == 7 ? kRareText : pick(kLastNames);
    sqlite3_bind_text(student.get(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(student.get(), 2, pick(kFirstNames), -1, SQLITE_STATIC);
    if (middle.empty()) {
      sqlite3_bind_null(student.get(), 3);
    } else {
      sqlite3_bind_text(student.get(), 3, middle.c_str(), -1, SQLITE_TRANSIENT);
    }
    sqlite3_bind_text(student.get(), 4, last.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(student.get(), 5, i % 3);
    run(h, student.get());
    const bool debtor = percent(rng) < 5;
    std::int64_t balance = 0;
    for (int j = 0; j < kLedgerRowsPerStudent; ++j) {
      for (Statement* ledger : {&money, &bonus}) {
        std::int64_t debit = 0;
        std::int64_t credit = 0;
        if (j == kLedgerRowsPerStudent - 1 && ledger == &money) {
          // The last money row settles where the student ends.
          credit = debtor ? balance + amount(rng) : 0;
          debit = debtor ? 0 : amount(rng);
        } else if (j % 2 == 0) {
          debit = amount(rng);
        } else {
          credit = amount(rng) / 2;
        }
        const bool deleted = percent(rng) < 2 && j != kLedgerRowsPerStudent - 1;
        if (ledger == &money && !deleted) balance += debit - credit;
        const std::string rowId = generateUuidV7();
        sqlite3_bind_text(ledger->get(), 1, rowId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(ledger->get(), 2, debit);
        sqlite3_bind_int64(ledger->get(), 3, credit);
        sqlite3_bind_text(ledger->get(), 4, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(ledger->get(), 5, deleted ? 1 : 0);
        run(h, ledger->get());
      }
    }
  }
  executeSql(h, "COMMIT");
}

// The SQL texts of the SELECTs that `operation` runs, in order, caught as
// SQLite runs them, so each *Direct twin runs exactly those texts.
inline std::vector<std::string> capturedSelects(sqlite3* h, const std::function<void()>& operation) {
  std::vector<std::string> sqls;
  sqlite3_trace_v2(
      h, SQLITE_TRACE_STMT,
      [](unsigned, void* out, void* stmt, void*) {
        const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (text != nullptr && std::string_view(text).starts_with("SELECT")) {
          static_cast<std::vector<std::string>*>(out)->emplace_back(text);
        }
        return 0;
      },
      &sqls);
  operation();
  sqlite3_trace_v2(h, 0, nullptr, nullptr);
  return sqls;
}

// The text of the last SELECT that `operation` runs.
inline std::string capturedSelect(sqlite3* h, const std::function<void()>& operation) {
  std::vector<std::string> sqls = capturedSelects(h, operation);
  return sqls.empty() ? std::string() : std::move(sqls.back());
}

// EXPLAIN QUERY PLAN of `sql`, on standard error.
inline void printPlan(sqlite3* h, const char* name, const std::string& sql, const std::vector<SqlValue>& params) {
  Statement plan(h, "EXPLAIN QUERY PLAN " + sql);
  plan.bindAll(params);
  std::fprintf(stderr, "%s\n", name);
  while (plan.step()) {
    std::fprintf(stderr, "  %d %d %s\n", sqlite3_column_int(plan.get(), 0), sqlite3_column_int(plan.get(), 1),
                 reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3)));
  }
}

}  // namespace klemvora::bench
