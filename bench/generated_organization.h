#pragma once

// The large organization the data benchmarks run on: 100,000 students with
// 1,000,000 money and 1,000,000 bonus ledger rows, written through the
// sqlite3 C API into an open tenant database in one transaction.

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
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

// The SQL texts of every statement that `operation` runs, writes and
// transaction control included, in order, caught as SQLite runs them, so
// each *Direct twin runs exactly those texts.
inline std::vector<std::string> capturedStatements(sqlite3* h, const std::function<void()>& operation) {
  std::vector<std::string> sqls;
  sqlite3_trace_v2(
      h, SQLITE_TRACE_STMT,
      [](unsigned, void* out, void* stmt, void* expanded) {
        // A trigger's statements come as "-- " comments: the twin's own
        // statement fires the same triggers.
        if (expanded != nullptr && std::string_view(static_cast<const char*>(expanded)).starts_with("--")) return 0;
        const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (text != nullptr) static_cast<std::vector<std::string>*>(out)->emplace_back(text);
        return 0;
      },
      &sqls);
  operation();
  sqlite3_trace_v2(h, 0, nullptr, nullptr);
  return sqls;
}

// The SQL texts of the SELECTs that `operation` runs, in order.
inline std::vector<std::string> capturedSelects(sqlite3* h, const std::function<void()>& operation) {
  std::vector<std::string> sqls;
  for (std::string& sql : capturedStatements(h, operation)) {
    if (sql.starts_with("SELECT")) sqls.push_back(std::move(sql));
  }
  return sqls;
}

// The first of `sqls` that starts with `prefix`. None is a broken twin: the
// layer no longer runs that statement, and the twin must not run its own.
inline const std::string& statementStartingWith(const std::vector<std::string>& sqls, std::string_view prefix) {
  for (const std::string& sql : sqls) {
    if (sql.starts_with(prefix)) return sql;
  }
  std::fprintf(stderr, "the layer ran no statement starting with %.*s\n", static_cast<int>(prefix.size()),
               prefix.data());
  std::abort();
}

// The transaction the watched queries' re-runs after a write share, as
// caught in `sqls` (a write, then its re-runs): the statement before the
// first SELECT after the last write, and the COMMIT after that SELECT. None
// when the re-runs run one by one.
struct RerunTransaction {
  std::string begin;
  std::string commit;
};
inline std::optional<RerunTransaction> rerunTransaction(const std::vector<std::string>& sqls) {
  std::size_t lastWrite = 0;
  for (std::size_t i = 0; i < sqls.size(); ++i) {
    if (sqls[i].starts_with("INSERT") || sqls[i].starts_with("UPDATE") || sqls[i].starts_with("DELETE")) lastWrite = i;
  }
  for (std::size_t i = lastWrite + 1; i < sqls.size(); ++i) {
    if (!sqls[i].starts_with("SELECT")) continue;
    if (!sqls[i - 1].starts_with("BEGIN")) return std::nullopt;
    for (std::size_t j = i + 1; j < sqls.size(); ++j) {
      if (sqls[j].starts_with("COMMIT")) return RerunTransaction{sqls[i - 1], sqls[j]};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// A statement the layer runs, prepared from its captured text, bound by the
// column each "?" stands for: an INSERT's column list, else the quoted name
// before each "= ?" (LIMIT and OFFSET by those words). The twin thus binds
// the same values whatever order the layer writes its columns in.
class CapturedStatement {
 public:
  CapturedStatement(sqlite3* h, std::string sql) : sql_(std::move(sql)), stmt_(h, sql_), columns_(columnsOf(sql_)) {}

  [[nodiscard]] sqlite3_stmt* get() const { return stmt_.get(); }
  [[nodiscard]] const std::string& sql() const { return sql_; }

  // Binds every parameter from `values` by its column; a column the layer
  // binds and `values` lacks is a broken twin.
  void bind(const std::vector<std::pair<std::string, SqlValue>>& values) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const auto found = std::find_if(values.begin(), values.end(),
                                      [&](const auto& value) { return value.first == columns_[i]; });
      if (found == values.end()) {
        std::fprintf(stderr, "no value for %s in %s\n", columns_[i].c_str(), sql_.c_str());
        std::abort();
      }
      stmt_.bind(static_cast<int>(i) + 1, found->second);
    }
  }

 private:
  static std::vector<std::string> columnsOf(std::string_view sql) {
    std::vector<std::string> columns;
    const auto quotedNames = [](std::string_view list) {
      std::vector<std::string> names;
      for (std::size_t at = list.find('"'); at != std::string_view::npos; at = list.find('"', at)) {
        const std::size_t end = list.find('"', at + 1);
        names.emplace_back(list.substr(at + 1, end - at - 1));
        at = end + 1;
      }
      return names;
    };
    if (sql.starts_with("INSERT")) {
      const std::size_t open = sql.find('(');
      return quotedNames(sql.substr(open, sql.find(')', open) - open));
    }
    for (std::size_t at = sql.find('?'); at != std::string_view::npos; at = sql.find('?', at + 1)) {
      const std::string_view before = sql.substr(0, at);
      if (before.ends_with("LIMIT ")) {
        columns.emplace_back("LIMIT");
      } else if (before.ends_with("OFFSET ")) {
        columns.emplace_back("OFFSET");
      } else {
        const std::size_t end = before.rfind('"');
        const std::size_t start = before.rfind('"', end - 1);
        columns.emplace_back(before.substr(start + 1, end - start - 1));
      }
    }
    return columns;
  }

  std::string sql_;
  Statement stmt_;
  std::vector<std::string> columns_;
};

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
