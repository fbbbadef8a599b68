#pragma once

// The organization the deletion and restore scenarios start from, written
// into its encrypted file through the sqlite3 C API before it is first
// opened, and what they read of it from outside the program.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/tenant_files.h"

namespace klemvora::testing {

inline constexpr const char* kOrganization = "Студия танца";
inline constexpr const char* kS = "Светлана";
inline constexpr const char* kT = "Тимур";
inline constexpr const char* kTicket = "Абонемент";

// Writes `sql` into the organization's encrypted file, keyed with its key.
inline void writeRows(const testing::OrganizationFile& organization, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(organization.file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << organization.file;
    sqlite3_close(db);
    return;
  }
  char* message = nullptr;
  const std::string script = "PRAGMA key = '" + organization.key + "'; BEGIN; " + sql + " COMMIT;";
  const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// The organization's rows: S, T and R, the ticket of S and T, its ledger rows,
// a partner program, and a class today at 10:00.
inline std::string organizationRows(std::chrono::year_month_day today) {
  using namespace std::chrono;
  const auto now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  const std::string at = std::to_string(now);
  const std::string started = std::to_string(now - 10 * 86400);
  char day[16];
  std::snprintf(day, sizeof day, "%04d-%02u-%02u", static_cast<int>(today.year()),
                static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
  const auto student = [&](const char* id, const char* name, const char* referrer) {
    return std::string("INSERT INTO students (id, first_name, gender, referrer_id, created_at, updated_at) VALUES ('") +
           id + "', '" + name + "', 0, " + referrer + ", " + at + ", " + at + ");";
  };
  const auto ledger = [&](const char* table, const char* id, const char* studentId, int debit, int credit,
                          const char* ticket, const char* description) {
    return std::string("INSERT INTO ") + table +
           " (id, description, debit, credit, student_id, ticket_id, created_at, updated_at) VALUES ('" + id +
           "', '" + description + "', " + std::to_string(debit) + ", " + std::to_string(credit) + ", '" + studentId +
           "', " + ticket + ", " + at + ", " + at + ");";
  };
  return "UPDATE partner_settings SET percent = 10, max_days = 30;" + student("r", "Роман", "NULL") +
         student("s", kS, "'r'") + student("t", kT, "NULL") +
         "INSERT INTO tickets (id, name, price, paid_money, paid_bonuses, total_amount, start_date, created_at, "
         "updated_at) VALUES ('k', '" + kTicket + "', 1000, 1500, 0, 0, " + started + ", " + at + ", " + at + ");" +
         "INSERT INTO ticket_students (id, student_id, ticket_id, created_at, updated_at) VALUES "
         "('ks', 's', 'k', " + at + ", " + at + "), ('kt', 't', 'k', " + at + ", " + at + ");" +
         ledger("student_money_transactions", "m1", "s", 1500, 0, "'k'", "Внесение средств") +
         ledger("student_money_transactions", "m2", "s", 0, 1000, "'k'", "Оплата абонемента") +
         ledger("student_money_transactions", "m3", "t", 200, 0, "NULL", "") +
         ledger("student_bonus_transactions", "b1", "r", 100, 0, "'k'", "Начисление по партнерской программе") +
         "INSERT INTO classes (id, name, start_at, end_at, created_at, updated_at) VALUES ('c', 'Йога', '" + day +
         "T10:00:00.000', '" + day + "T11:00:00.000', " + at + ", " + at + ");";
}

// Balances by the one rule every screen follows: live rows only.
inline std::string balancesSql(const char* ledger) {
  return std::string("SELECT s.first_name, COALESCE(SUM(t.debit) - SUM(t.credit), 0) FROM students s LEFT JOIN ") +
         ledger + " t ON t.student_id = s.id AND t.is_deleted = 0 GROUP BY s.id ORDER BY s.first_name";
}

// How many descriptors of any process point at one of the organization's
// files ("org_<id>.sqlite" and its companions): the program's open databases
// seen from outside.
inline int openHandles(const std::filesystem::path& databaseFile) {
  int count = 0;
  const std::string prefix = databaseFile.string();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  while (dirent* process = readdir(proc)) {
    if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
    const std::string fds = std::string("/proc/") + process->d_name + "/fd";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
      std::error_code linkError;
      const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), linkError);
      if (!linkError && target.string().starts_with(prefix)) ++count;
    }
  }
  closedir(proc);
  return count;
}

}  // namespace klemvora::testing
