#pragma once

// Helpers of the backup tests: an organization with rows in every table, a
// dump to compare two databases by, plain copies edited in memory, and a
// file dialog that answers as a user would.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "platform/file_dialogs.h"
#include "platform/scheduling.h"

namespace klemvora::testing {

// Rows in every table of `db`, some of them marked deleted.
inline void fillEveryTable(TenantDatabase& db) {
  const DateTime at(std::chrono::seconds(1700000000));
  const char* start = "2024-05-01T10:00:00.000";
  const char* end = "2024-05-01T11:00:00.000";
  (void)db.students().insert(StudentsCompanion::insert("s1", "Анна", at, at));
  StudentsCompanion deleted = StudentsCompanion::insert("s2", "Удалённый", at, at);
  deleted.isDeleted = true;
  (void)db.students().insert(deleted);
  (void)db.studentPhones().insert(StudentPhonesCompanion::insert("p1", "+7 900 000-00-00", "s1", at, at));
  (void)db.ticketTemplates().insert(TicketTemplatesCompanion::insert("tt1", "Разовый", at, at));
  (void)db.tickets().insert(TicketsCompanion::insert("t1", "Абонемент", 1000, 0, at, at, at));
  (void)db.ticketStudents().insert(TicketStudentsCompanion::insert("ts1", at, at));
  (void)db.studentMoneyTransactions().insert(StudentMoneyTransactionsCompanion::insert("m1", at, at));
  StudentMoneyTransactionsCompanion deletedMoney = StudentMoneyTransactionsCompanion::insert("m2", at, at);
  deletedMoney.isDeleted = true;
  (void)db.studentMoneyTransactions().insert(deletedMoney);
  (void)db.studentBonusTransactions().insert(StudentBonusTransactionsCompanion::insert("b1", at, at));
  (void)db.classes().insert(ClassesCompanion::insert("c1", "Йога", start, end, at, at));
  (void)db.attendedClasses().insert(
      AttendedClassesCompanion::insert("a1", start, "Йога", "Абонемент", "c1", "t1", "s1", at, at));
}

// Every row of every table, as text, table by table.
inline std::map<std::string, std::vector<std::string>> dumpTables(sqlite3* db) {
  std::map<std::string, std::vector<std::string>> out;
  std::vector<std::string> tables;
  {
    Statement list(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (list.step()) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
  }
  for (const std::string& table : tables) {
    Statement rows(db, strCat("SELECT * FROM ", quoteSqlIdentifier(table), " ORDER BY 1"));
    while (rows.step()) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(rows.get()); ++i) {
        const unsigned char* text = sqlite3_column_text(rows.get(), i);
        row += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
        row += '|';
      }
      out[table].push_back(row);
    }
  }
  return out;
}

// Marks a copy as written by a newer program than this one.
inline std::string newerSchemaVersionSql() {
  return "PRAGMA user_version = " + std::to_string(kTenantSchemaVersion + 1) + ";";
}

// `bytes` (a plain database) after `sql` has run on a copy in memory.
inline std::vector<std::uint8_t> editedCopy(const std::vector<std::uint8_t>& bytes, const std::string& sql) {
  sqlite3* raw = nullptr;
  checkSqlite(raw, sqlite3_open(":memory:", &raw));
  SqliteHandle db(raw);
  auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), buffer);
  checkSqlite(raw, sqlite3_deserialize(raw, "main", buffer, static_cast<sqlite3_int64>(bytes.size()),
                                       static_cast<sqlite3_int64>(bytes.size()),
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE));
  executeSql(raw, sql);
  sqlite3_int64 size = 0;
  unsigned char* data = sqlite3_serialize(raw, "main", &size, 0);
  std::vector<std::uint8_t> out(data, data + size);
  sqlite3_free(data);
  return out;
}

// Answers every save dialog with `saveTo` (none: cancelled) and every open
// dialog with `open`, on the main loop as the desktop's dialogs do.
class FakeFileDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> saveTo;
  std::vector<std::filesystem::path> open;
  std::vector<std::string> saveTitles;
  std::vector<std::string> suggestedNames;
  std::vector<std::string> openTitles;

  void chooseSaveLocation(const std::string& title, const std::string& suggestedName, SaveDone done) override {
    saveTitles.push_back(title);
    suggestedNames.push_back(suggestedName);
    runSoon([done = std::move(done), path = saveTo] { done(path); });
  }
  void chooseFilesToOpen(const std::string& title, OpenDone done) override {
    openTitles.push_back(title);
    runSoon([done = std::move(done), files = open] { done(files); });
  }
};

// The names of the files in `folder`, sorted; none when it does not exist.
inline std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace klemvora::testing
