#pragma once

// An organization's database in a temporary folder with a student repository
// on it, and short ways to put students, phones and ledger rows in place
// directly, so a test states its fixture by hand.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "database/app_database.h"
#include "features/students/data/student_repository.h"
#include "platform/uuid.h"
#include "support/temp_dir.h"

namespace klemvora::testing {

struct StudentNames {
  std::optional<std::string> middle = std::nullopt;
  std::optional<std::string> last = std::nullopt;
  std::int64_t gender = 0;
  std::optional<std::string> referrer = std::nullopt;
  bool deleted = false;
};

struct StudentsWorld {
  StudentsWorld() { isolateUserFolders(dir); }

  TempDir dir;
  std::shared_ptr<TenantDatabase> db =
      std::make_shared<TenantDatabase>(std::filesystem::path(dir.path()) / "support", "org_students", "tenant-key");
  StudentRepository repository{db, generateUuidV7};

  // A student with a chosen id, so expected orders can be written down.
  void student(const std::string& id, const std::string& first, StudentNames names = {}) const {
    const DateTime at{std::chrono::seconds(1'700'000'000)};
    (void)db->students().insert(StudentsCompanion::insert(id, first, at, at, names.last, names.middle, names.gender,
                                                          std::optional<CalendarDate>(), names.referrer, names.deleted));
  }
  void phone(const std::string& studentId, const std::string& number, bool deleted = false) const {
    const DateTime at{std::chrono::seconds(1'700'000'000)};
    (void)db->studentPhones().insert(
        StudentPhonesCompanion::insert(generateUuidV7(), number, studentId, at, at, std::string(), deleted));
  }
  void money(const std::string& studentId, std::int64_t debit, std::int64_t credit, bool deleted = false) const {
    ledger(db->studentMoneyTransactions(), StudentMoneyTransactionsCompanion{}, studentId, debit, credit, deleted);
  }
  void bonus(const std::string& studentId, std::int64_t debit, std::int64_t credit, bool deleted = false) const {
    ledger(db->studentBonusTransactions(), StudentBonusTransactionsCompanion{}, studentId, debit, credit, deleted);
  }

  // COUNT(*) of a FROM clause, e.g. "students WHERE is_deleted = 0".
  [[nodiscard]] std::int64_t count(const std::string& from) const {
    Rows rows = db->query("SELECT COUNT(*) FROM " + from);
    return rows.next() ? rows.row().int64At(0).value_or(-1) : -1;
  }

 private:
  template <class Table, class Companion>
  static void ledger(const Table& table, Companion row, const std::string& studentId, std::int64_t debit,
                     std::int64_t credit, bool deleted) {
    const DateTime at{std::chrono::seconds(1'700'000'000)};
    row.id = generateUuidV7();
    row.debit = BigInt(debit);
    row.credit = BigInt(credit);
    row.studentId = std::optional<std::string>(studentId);
    row.createdAt = at;
    row.updatedAt = at;
    row.isDeleted = deleted;
    (void)table.insert(row);
  }
};

}  // namespace klemvora::testing
