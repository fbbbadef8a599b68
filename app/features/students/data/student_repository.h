#pragma once

// The only code that reads and writes the students and their phones of the
// open organization. It builds StudentModel values, computes each student's
// money and bonus balance from the two ledgers, and carries out every write
// of the students feature.
//
// Every call is synchronous on the UI thread and raises database and data
// errors to its caller. Every value that comes from the user reaches SQL as a
// bound parameter.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/students/domain/student_filter.h"
#include "features/students/domain/student_import_model.h"
#include "features/students/domain/student_model.h"
#include "platform/providers/providers.h"

namespace klemvora {

class TenantDatabase;

// One phone of the student form. An empty field counts as the empty text.
struct StudentPhoneEntry {
  std::string number;
  std::string comment;
};

// The message of updateStudent when a student is named as their own referrer.
inline constexpr const char* kSelfReferrerMessage = "Нельзя указать самого себя в качестве пригласившего студента";

class StudentRepository {
 public:
  using IdGenerator = std::function<std::string()>;

  // Rows of the students list and of a search.
  static constexpr std::int64_t kPageSize = 20;
  static constexpr std::int64_t kSearchLimit = 30;
  // Rows per insert batch of the import.
  static constexpr std::size_t kImportStudentBatch = 500;
  static constexpr std::size_t kImportPhoneBatch = 1000;

  // `newId` makes the UUID version 7 of every new row.
  StudentRepository(std::shared_ptr<TenantDatabase> db, IdGenerator newId);

  // One page of the live students under `filter`, with referrer and
  // balances, in name order (first, middle, last name, then id, so equal
  // names never swap between pages). A page of fewer than kPageSize rows is
  // the last.
  [[nodiscard]] std::vector<StudentModel> getStudentsPaged(const StudentFilter& filter, std::int64_t offset) const;
  // The page that follows `last` in the same order: the same rows as the
  // offset of the rows loaded so far, without reading past them again.
  [[nodiscard]] std::vector<StudentModel> getStudentsPagedAfter(const StudentFilter& filter,
                                                                const StudentModel& last) const;

  // Up to kSearchLimit live students whose first or last name contains
  // `query` (trimmed; "%" and "_" are wildcards), none of `excludeIds`, in
  // name order. No referrer, no phones; balances only when asked. A blank
  // query gives nothing without touching the database.
  [[nodiscard]] std::vector<StudentModel> searchStudents(std::string_view query,
                                                         const std::vector<std::string>& excludeIds,
                                                         bool withBalances) const;

  // The student with its referrer, live phones and balances, deleted or not;
  // none when no row has the id. Again after every write to the students,
  // their phones or the ledgers (one value per transaction). The stream
  // keeps the database alive while it is listened to.
  [[nodiscard]] Stream<std::optional<StudentModel>> watchStudentById(std::string studentId) const;

  // A new student and its phones in one transaction. Entries whose number is
  // blank are skipped; the others are stored as given.
  void createStudent(const std::string& firstName, const std::optional<std::string>& lastName,
                     const std::optional<std::string>& middleName, StudentGender gender,
                     const std::optional<CalendarDate>& birthday, const std::optional<std::string>& referrerId,
                     const std::vector<StudentPhoneEntry>& phones) const;

  // Every field of the student as given (an absent one clears its column),
  // and its phones replaced by `phones`, in one transaction. Raises
  // InvalidDataError(kSelfReferrerMessage) before any write when the student
  // is their own referrer. An unknown id changes nothing.
  void updateStudent(const std::string& studentId, const std::string& firstName,
                     const std::optional<std::string>& lastName, const std::optional<std::string>& middleName,
                     StudentGender gender, const std::optional<CalendarDate>& birthday,
                     const std::optional<std::string>& referrerId,
                     const std::vector<StudentPhoneEntry>& phones) const;

  void addStudentPhone(const std::string& studentId, const std::string& number, const std::string& comment) const;
  // Also on a deleted phone.
  void updateStudentPhone(const std::string& phoneId, const std::string& number, const std::string& comment) const;
  // Marks the phone deleted.
  void deleteStudentPhone(const std::string& phoneId) const;

  // Marks the student and all its phones deleted, in one transaction. Its
  // ledger rows, tickets and visits stay, and it stays the referrer of whoever
  // names it.
  void softDelete(const std::string& studentId) const;

  // Inserts every row with its non-blank phones (trimmed) in one transaction
  // and answers their number; on any failure nothing of the import remains.
  // No duplicate check and no referrer.
  std::int64_t bulkImportStudents(const std::vector<ParsedStudentImportRow>& rows) const;

  [[nodiscard]] const std::shared_ptr<TenantDatabase>& database() const { return db_; }

 private:
  void insertPhones(const std::string& studentId, const std::vector<StudentPhoneEntry>& phones, DateTime now) const;

  std::shared_ptr<TenantDatabase> db_;
  IdGenerator newId_;
};

// A new repository on the open organization's database; none (null) while no
// database is loaded. Lives in the organization's scope.
extern const Provider<std::shared_ptr<StudentRepository>> studentRepositoryProvider;

}  // namespace klemvora
