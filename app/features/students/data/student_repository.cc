#include "features/students/data/student_repository.h"

#include <algorithm>
#include <utility>

#include "core/utils/text.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "database/unicode_like.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/errors.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

// The aliases under which the list queries label their columns.
constexpr std::string_view kStudent = "students";
constexpr std::string_view kReferrer = "referrer";

// COALESCE(SUM(debit) - SUM(credit), 0) over the student's live rows of one
// ledger, correlated with the outer students row, through the ledger's
// student_id index. The unary + keeps SQLite off the is_deleted index: with
// almost every row live that index selects nearly the whole ledger, and the
// planner, which cannot know that, may pick it and scan a million rows per
// student.
std::string balanceSubquery(std::string_view ledger) {
  const std::string table = quoteSqlIdentifier(ledger);
  return strCat("(SELECT COALESCE(SUM(", table, ".\"debit\") - SUM(", table, ".\"credit\"), 0) FROM ", table,
                " WHERE ", table, ".\"student_id\" = \"students\".\"id\" AND +", table, ".\"is_deleted\" = 0)");
}

const std::string& moneyBalanceSubquery() {
  static const std::string sql = balanceSubquery("student_money_transactions");
  return sql;
}
const std::string& bonusBalanceSubquery() {
  static const std::string sql = balanceSubquery("student_bonus_transactions");
  return sql;
}

std::string balanceColumns() {
  return strCat(", ", moneyBalanceSubquery(), " AS \"money_balance\", ", bonusBalanceSubquery(),
                " AS \"bonus_balance\"");
}

// The order of both lists. The id at the end makes it total, so paging over
// equal names neither repeats nor skips a student.
constexpr std::string_view kNameOrder =
    " ORDER BY \"students\".\"first_name\", \"students\".\"middle_name\", \"students\".\"last_name\", "
    "\"students\".\"id\"";

// First or last name contains the trimmed query, case folded in every
// alphabet. The usual query, plain text, is looked for in name_folded, where
// the names are folded already (as foldCase folds the query) and joined by a
// line feed, which no such query holds, so a match never spans both names.
// A query with "%" or "_" (wildcards, as in LIKE) or a line feed of its own
// folds every name as it goes: slower, and rare.
void addNameSearch(std::string& where, SqlParams& params, std::string_view query) {
  const std::string_view trimmed = text::trim(query);
  if (trimmed.find_first_of("%_\n") == std::string_view::npos) {
    where += " AND instr(\"students\".\"name_folded\", ?) > 0";
    params.emplace_back(foldCase(trimmed));
    return;
  }
  where += " AND (like_folded(?, \"students\".\"first_name\") OR like_folded(?, COALESCE(\"students\".\"last_name\", '')))";
  const std::string pattern = strCat("%", trimmed, "%");
  params.emplace_back(pattern);
  params.emplace_back(pattern);
}

// Rows strictly after `last` in the name order. NULL sorts before any text,
// so a NULL key is passed by "IS NOT NULL" rather than ">". The leading
// ">=" on the first name lets the name index seek to the position.
void addAfter(std::string& where, SqlParams& params, const StudentModel& last) {
  auto after = [&params](std::string_view column, const std::optional<std::string>& value) {
    if (!value) return strCat(column, " IS NOT NULL");
    params.emplace_back(*value);
    return strCat(column, " > ?");
  };
  constexpr std::string_view first = "\"students\".\"first_name\"";
  constexpr std::string_view middle = "\"students\".\"middle_name\"";
  constexpr std::string_view lastName = "\"students\".\"last_name\"";
  where += strCat(" AND ", first, " >= ? AND (", first, " > ?");
  params.emplace_back(last.firstName);
  params.emplace_back(last.firstName);
  where += strCat(" OR ", after(middle, last.middleName));
  where += strCat(" OR (", middle, " IS ?");
  params.emplace_back(last.middleName);
  where += strCat(" AND (", after(lastName, last.lastName));
  where += strCat(" OR (", lastName, " IS ? AND \"students\".\"id\" > ?))))");
  params.emplace_back(last.lastName);
  params.emplace_back(last.id);
}

struct BalanceIndexes {
  int money = -1;
  int bonus = -1;
};

void readBalances(const ResultRow& row, const BalanceIndexes& at, StudentModel& student) {
  student.moneyBalance = row.int64At(at.money).value_or(0);
  student.bonusBalance = row.int64At(at.bonus).value_or(0);
}

// The students list query: every student column, the referrer's, both
// balances; conditions from the filter, name order, one page: at `offset`, or
// after `after` when one is given. The page is chosen first, over the
// students alone, and only its rows get a referrer and balances: a page at an
// offset would otherwise sum the ledgers of every student it skips.
std::vector<StudentModel> queryPage(TenantDatabase& db, const StudentFilter& filter, const StudentModel* after,
                                    std::int64_t offset) {
  static const std::string head =
      strCat("SELECT ", db.students().selectColumns(), ", ",
             db.students().createAlias(std::string(kReferrer)).selectColumns(), balanceColumns(), " FROM (");
  static const std::string tail = strCat(") AS \"students\" LEFT OUTER JOIN \"students\" AS \"referrer\" ON ",
                                         "\"referrer\".\"id\" = \"students\".\"referrer_id\"", kNameOrder);
  // "+" as in balanceSubquery: the rows come in name order from the name
  // index, and reading stops once a page is full.
  std::string chosen = "SELECT * FROM \"students\" WHERE +\"students\".\"is_deleted\" = 0";
  SqlParams params;
  if (!text::trim(filter.searchQuery).empty()) addNameSearch(chosen, params, filter.searchQuery);
  if (filter.gender) {
    chosen += " AND \"students\".\"gender\" = ?";
    params.emplace_back(*filter.gender);
  }
  if (filter.onlyDebtors) chosen += strCat(" AND ", moneyBalanceSubquery(), " < 0");
  if (after != nullptr) addAfter(chosen, params, *after);
  chosen += strCat(kNameOrder, " LIMIT ?");
  params.emplace_back(StudentRepository::kPageSize);
  if (after == nullptr) {
    chosen += " OFFSET ?";
    params.emplace_back(offset);
  }
  const std::string sql = strCat(head, chosen, tail);

  Rows rows = db.query(sql, params);
  const auto student = StudentsTable::reader(rows, kStudent);
  const auto referrer = StudentsTable::reader(rows, kReferrer);
  const BalanceIndexes balances{rows.indexOf("money_balance"), rows.indexOf("bonus_balance")};
  std::vector<StudentModel> page;
  page.reserve(StudentRepository::kPageSize);
  while (rows.next()) {
    const ResultRow& row = rows.row();
    StudentModel model = StudentModel::fromRow(student.read(row));
    if (std::optional<Student> r = referrer.readOptional(row)) {
      model.referrer = std::make_shared<const StudentModel>(StudentModel::fromRow(std::move(*r)));
    }
    readBalances(row, balances, model);
    page.push_back(std::move(model));
  }
  return page;
}

// The single-student query: the student, its referrer, one row per live
// phone (or one row without phone columns) and both balances.
const std::string& studentByIdSql(TenantDatabase& db) {
  static const std::string sql = strCat(
      "SELECT ", db.students().selectColumns(), ", ", db.students().createAlias(std::string(kReferrer)).selectColumns(),
      ", \"student_phones\".\"id\" AS \"phone.id\", \"student_phones\".\"number\" AS \"phone.number\", "
      "\"student_phones\".\"comment\" AS \"phone.comment\"",
      balanceColumns(),
      " FROM \"students\" LEFT OUTER JOIN \"students\" AS \"referrer\" ON \"referrer\".\"id\" = "
      "\"students\".\"referrer_id\" LEFT OUTER JOIN \"student_phones\" ON \"student_phones\".\"student_id\" = "
      "\"students\".\"id\" AND \"student_phones\".\"is_deleted\" = 0 WHERE \"students\".\"id\" = ?"
      // Phones in the order they were entered.
      " ORDER BY \"student_phones\".\"rowid\"");
  return sql;
}

std::optional<StudentModel> mapStudentById(Rows& rows) {
  const auto student = StudentsTable::reader(rows, kStudent);
  const auto referrer = StudentsTable::reader(rows, kReferrer);
  const BalanceIndexes balances{rows.indexOf("money_balance"), rows.indexOf("bonus_balance")};
  const int phoneId = rows.indexOf("phone.id");
  const int phoneNumber = rows.indexOf("phone.number");
  const int phoneComment = rows.indexOf("phone.comment");
  std::optional<StudentModel> model;
  while (rows.next()) {
    const ResultRow& row = rows.row();
    if (!model) {
      model = StudentModel::fromRow(student.read(row));
      if (std::optional<Student> r = referrer.readOptional(row)) {
        model->referrer = std::make_shared<const StudentModel>(StudentModel::fromRow(std::move(*r)));
      }
      readBalances(row, balances, *model);
    }
    if (std::optional<std::string> id = row.textAt(phoneId)) {
      model->phones.push_back(StudentPhoneModel{std::move(*id), row.textAt(phoneNumber).value_or(""),
                                                row.textAt(phoneComment).value_or("")});
    }
  }
  return model;
}

}  // namespace

StudentRepository::StudentRepository(std::shared_ptr<TenantDatabase> db, IdGenerator newId)
    : db_(std::move(db)), newId_(std::move(newId)) {}

std::vector<StudentModel> StudentRepository::getStudentsPaged(const StudentFilter& filter,
                                                              std::int64_t offset) const {
  return queryPage(*db_, filter, nullptr, offset);
}

std::vector<StudentModel> StudentRepository::getStudentsPagedAfter(const StudentFilter& filter,
                                                                   const StudentModel& last) const {
  return queryPage(*db_, filter, &last, 0);
}

std::vector<StudentModel> StudentRepository::searchStudents(std::string_view query,
                                                            const std::vector<std::string>& excludeIds,
                                                            bool withBalances) const {
  if (text::trim(query).empty()) return {};
  std::string sql = strCat("SELECT \"students\".*", withBalances ? balanceColumns() : std::string(),
                           " FROM \"students\" WHERE +\"students\".\"is_deleted\" = 0");
  SqlParams params;
  addNameSearch(sql, params, query);
  if (!excludeIds.empty()) {
    sql += " AND \"students\".\"id\" NOT IN (";
    for (std::size_t i = 0; i < excludeIds.size(); ++i) {
      sql += i == 0 ? "?" : ", ?";
      params.emplace_back(excludeIds[i]);
    }
    sql += ")";
  }
  sql += strCat(kNameOrder, " LIMIT ?");
  params.emplace_back(kSearchLimit);

  Rows rows = db_->query(sql, params);
  const auto student = StudentsTable::reader(rows);
  const BalanceIndexes balances{rows.indexOf("money_balance"), rows.indexOf("bonus_balance")};
  std::vector<StudentModel> found;
  while (rows.next()) {
    StudentModel model = StudentModel::fromRow(student.read(rows.row()));
    if (withBalances) readBalances(rows.row(), balances, model);
    found.push_back(std::move(model));
  }
  return found;
}

Stream<std::optional<StudentModel>> StudentRepository::watchStudentById(std::string studentId) const {
  return watchQuery<std::optional<StudentModel>>(*db_, studentByIdSql(*db_), {std::move(studentId)}, &mapStudentById);
}

void StudentRepository::insertPhones(const std::string& studentId, const std::vector<StudentPhoneEntry>& phones,
                                     DateTime now) const {
  for (const StudentPhoneEntry& phone : phones) {
    if (text::trim(phone.number).empty()) continue;
    (void)db_->studentPhones().insert(
        StudentPhonesCompanion::insert(newId_(), phone.number, studentId, now, now, phone.comment));
  }
}

void StudentRepository::createStudent(const std::string& firstName, const std::optional<std::string>& lastName,
                                      const std::optional<std::string>& middleName, StudentGender gender,
                                      const std::optional<CalendarDate>& birthday,
                                      const std::optional<std::string>& referrerId,
                                      const std::vector<StudentPhoneEntry>& phones) const {
  const DateTime now = currentDateTime();
  const std::string id = newId_();
  db_->transaction([&] {
    (void)db_->students().insert(StudentsCompanion::insert(id, firstName, now, now, lastName, middleName,
                                                           gender.value(), birthday, referrerId));
    insertPhones(id, phones, now);
  });
}

void StudentRepository::updateStudent(const std::string& studentId, const std::string& firstName,
                                      const std::optional<std::string>& lastName,
                                      const std::optional<std::string>& middleName, StudentGender gender,
                                      const std::optional<CalendarDate>& birthday,
                                      const std::optional<std::string>& referrerId,
                                      const std::vector<StudentPhoneEntry>& phones) const {
  if (referrerId && *referrerId == studentId) throw InvalidDataError(kSelfReferrerMessage);
  const DateTime now = currentDateTime();
  StudentsCompanion changes;
  changes.firstName = firstName;
  changes.lastName = lastName;
  changes.middleName = middleName;
  changes.gender = gender.value();
  changes.birthday = birthday;
  changes.referrerId = referrerId;
  changes.updatedAt = now;
  db_->transaction([&] {
    // An unknown student gets no phones either: they would name nobody.
    if (db_->students().updateById(changes, studentId) == 0) return;
    (void)db_->studentPhones().deleteWhere("\"student_id\" = ?", {studentId});
    insertPhones(studentId, phones, now);
  });
}

void StudentRepository::addStudentPhone(const std::string& studentId, const std::string& number,
                                        const std::string& comment) const {
  const DateTime now = currentDateTime();
  (void)db_->studentPhones().insert(
      StudentPhonesCompanion::insert(newId_(), number, studentId, now, now, comment, false));
}

void StudentRepository::updateStudentPhone(const std::string& phoneId, const std::string& number,
                                           const std::string& comment) const {
  StudentPhonesCompanion changes;
  changes.number = number;
  changes.comment = comment;
  changes.updatedAt = currentDateTime();
  (void)db_->studentPhones().updateById(changes, phoneId);
}

void StudentRepository::deleteStudentPhone(const std::string& phoneId) const {
  StudentPhonesCompanion changes;
  changes.isDeleted = true;
  changes.updatedAt = currentDateTime();
  (void)db_->studentPhones().updateById(changes, phoneId);
}

void StudentRepository::softDelete(const std::string& studentId) const {
  const DateTime now = currentDateTime();
  db_->transaction([&] {
    StudentsCompanion student;
    student.isDeleted = true;
    student.updatedAt = now;
    (void)db_->students().updateById(student, studentId);
    StudentPhonesCompanion phone;
    phone.isDeleted = true;
    phone.updatedAt = now;
    (void)db_->studentPhones().update(phone, "\"student_id\" = ?", {studentId});
  });
}

std::int64_t StudentRepository::bulkImportStudents(const std::vector<ParsedStudentImportRow>& rows) const {
  if (rows.empty()) return 0;
  const DateTime now = currentDateTime();
  std::vector<StudentsCompanion> students;
  std::vector<StudentPhonesCompanion> phones;
  students.reserve(rows.size());
  for (const ParsedStudentImportRow& row : rows) {
    std::string id = newId_();
    for (const StudentImportPhoneModel& phone : row.phones) {
      const std::string_view number = text::trim(phone.number);
      if (number.empty()) continue;
      phones.push_back(StudentPhonesCompanion::insert(newId_(), std::string(number), id, now, now,
                                                      std::string(text::trim(phone.comment)), false));
    }
    students.push_back(StudentsCompanion::insert(std::move(id), row.firstName, now, now, row.lastName,
                                                 row.middleName, row.gender.value(), row.birthday,
                                                 std::optional<std::string>(), false));
  }
  // Batches nest inside the one transaction: a failure anywhere undoes all.
  auto insertInBatches = [this](const auto& table, const auto& companions, std::size_t size) {
    for (std::size_t start = 0; start < companions.size(); start += size) {
      const std::size_t end = std::min(companions.size(), start + size);
      db_->batch([&] {
        for (std::size_t i = start; i < end; ++i) (void)table.insert(companions[i]);
      });
    }
  };
  db_->transaction([&] {
    insertInBatches(db_->students(), students, kImportStudentBatch);
    insertInBatches(db_->studentPhones(), phones, kImportPhoneBatch);
  });
  return static_cast<std::int64_t>(rows.size());
}

const Provider<std::shared_ptr<StudentRepository>> studentRepositoryProvider{
    "studentRepositoryProvider",
    [](Ref& ref) -> std::shared_ptr<StudentRepository> {
      std::shared_ptr<TenantDatabase> db = watchLoadedTenantDatabase(ref);
      if (!db) return nullptr;
      return std::make_shared<StudentRepository>(std::move(db), generateUuidV7);
    },
    tenantScopedOptions()};

}  // namespace klemvora
