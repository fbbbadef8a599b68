#include "features/attendance/data/attendance_repository.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/utils/date_extensions.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/classes/domain/class_time_text.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/errors.h"

namespace klemvora {
namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::seconds;

// The check-in list. Ticket dates are instants, the class date a local
// calendar date; "covers the date" is worked out as instant bounds of that
// local day (?3 the start of the next day, ?4 the start of the day), so any
// time zone of the machine gives the same answer as comparing local dates.
//
// A ticket's used visits are the distinct other classes on which any live
// visit used it (a deleted class still counts), read per listed ticket from
// attended_classes_ticket_usage_idx alone. A student linked twice to one
// ticket gives one row: the row of the first live link. The order ends with
// the ids, so equal names and dates never swap between pages.
constexpr std::string_view kAdmissionsColumns =
    R"sql(SELECT "s"."id" AS "student_id", "t"."id" AS "ticket_id", "s"."last_name" AS "last_name",
  "s"."first_name" AS "first_name", "s"."middle_name" AS "middle_name", "t"."total_amount" AS "total_amount",
  "t"."name" AS "ticket_name", "t"."start_date" AS "ticket_start_date", "t"."last_date" AS "ticket_last_date",
  (SELECT COUNT(DISTINCT "a"."class_id") FROM "attended_classes" AS "a"
   WHERE "a"."ticket_id" = "t"."id" AND "a"."is_deleted" = 0 AND "a"."class_id" <> ?1) AS "count_visits",
  EXISTS (SELECT 1 FROM "attended_classes" AS "c" WHERE "c"."class_id" = ?2 AND "c"."student_id" = "s"."id"
          AND "c"."ticket_id" = "t"."id" AND +"c"."is_deleted" = 0) AS "is_attended")sql";

// The plans are fixed by hand (CROSS JOIN keeps the order of the tables; "+"
// keeps SQLite off the low-selectivity is_deleted and start_date indexes).
// Few tickets cover the day: they lead, and their rows are sorted. Many
// do: the students lead in name order, from the name index, so a page stops
// after its rows instead of sorting every ticket's.
constexpr std::string_view kTicketsLead = R"sql(
FROM "tickets" AS "t"
CROSS JOIN "ticket_students" AS "ts" ON "ts"."ticket_id" = "t"."id" AND +"ts"."is_deleted" = 0
CROSS JOIN "students" AS "s" ON "s"."id" = "ts"."student_id" AND +"s"."is_deleted" = 0
WHERE +"t"."is_deleted" = 0)sql";

constexpr std::string_view kStudentsLead = R"sql(
FROM "students" AS "s"
CROSS JOIN "ticket_students" AS "ts" ON "ts"."student_id" = "s"."id" AND +"ts"."is_deleted" = 0
CROSS JOIN "tickets" AS "t" ON "t"."id" = "ts"."ticket_id" AND +"t"."is_deleted" = 0
WHERE +"s"."is_deleted" = 0)sql";

constexpr std::string_view kAdmissionsConditions = R"sql(
  AND +"t"."start_date" < ?3 AND ("t"."last_date" IS NULL OR "t"."last_date" >= ?4)
  AND ("t"."total_amount" = 0 OR "t"."total_amount" > "count_visits" OR "is_attended")
  AND NOT EXISTS (SELECT 1 FROM "ticket_students" AS "twin" WHERE "twin"."student_id" = "s"."id"
                  AND "twin"."ticket_id" = "t"."id" AND +"twin"."is_deleted" = 0 AND "twin"."rowid" < "ts"."rowid"))sql";

// Strictly after the row whose first, middle and last name, last date,
// student and ticket id are ?6 to ?11 (stored values, NULLs included), in the
// order below: NULL names first, NULL last dates last. The first two terms
// read the student alone, so students before the row are passed over in the
// name index without a look at their tickets.
constexpr std::string_view kAfterRow = R"sql(
  AND "s"."first_name" >= ?6
  AND ("s"."first_name" > ?6 OR "s"."middle_name" > ?7 OR (?7 IS NULL AND "s"."middle_name" IS NOT NULL)
       OR ("s"."middle_name" IS ?7 AND ("s"."last_name" >= ?8 OR ?8 IS NULL)))
  AND ("s"."first_name" > ?6 OR "s"."middle_name" IS NOT ?7 OR "s"."last_name" IS NOT ?8
       OR (?9 IS NOT NULL AND ("t"."last_date" IS NULL OR "t"."last_date" < ?9))
       OR ("t"."last_date" IS ?9 AND ("s"."id" > ?10 OR ("s"."id" = ?10 AND "t"."id" > ?11)))))sql";

constexpr std::string_view kAdmissionsOrder = R"sql(
ORDER BY "s"."first_name", "s"."middle_name", "s"."last_name", "t"."last_date" DESC, "s"."id", "t"."id")sql";

// At most ?3 tickets that cover the day (?1 the start of the next day, ?2 the
// start of the day), found through the last-date index.
constexpr const char* kCoveringTicketsSql =
    R"sql(SELECT COUNT(*) FROM (SELECT 1 FROM "tickets" WHERE +"is_deleted" = 0 AND +"start_date" < ?1
  AND ("last_date" IS NULL OR "last_date" >= ?2) LIMIT ?3))sql";

// The stored sort values of a check-in row.
constexpr const char* kRowKeySql =
    R"sql(SELECT "s"."first_name", "s"."middle_name", "s"."last_name", "t"."last_date"
FROM "students" AS "s", "tickets" AS "t" WHERE "s"."id" = ?1 AND "t"."id" = ?2)sql";

// Instants the date-time values of the application can show: years 1 to 9999.
constexpr std::int64_t kMinSeconds = -62'135'596'800;
constexpr std::int64_t kMaxSeconds = 253'402'300'799;
// A stored ticket date at or above this is taken as milliseconds.
constexpr std::int64_t kMillisecondsFrom = 10'000'000'000;

DateTime ticketInstant(std::int64_t stored, std::string_view column, const std::string& ticketId) {
  std::int64_t secondsValue = stored;
  if (stored >= kMillisecondsFrom) secondsValue = stored / 1000;
  if (secondsValue < kMinSeconds || secondsValue > kMaxSeconds) {
    throw InvalidDataError(strCat("Абонемент ", ticketId, ": ", column, " = ", std::to_string(stored),
                                  " вне допустимого диапазона дат"));
  }
  return DateTime(seconds(secondsValue));
}

std::int64_t secondsOf(dates::Instant instant) { return floor<seconds>(instant).time_since_epoch().count(); }

// A result value as stored, whatever its type.
SqlValue storedValue(const ResultRow& row, int index) {
  sqlite3_stmt* stmt = row.statement();
  switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
      return SqlValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT:
      return SqlValue(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT:
      return SqlValue(row.textAt(index).value_or(std::string()));
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, index));
      return SqlValue(Bytes(data, data + sqlite3_column_bytes(stmt, index)));
    }
    default:
      return SqlValue();
  }
}

// The visits list and the single visit: every visit column and every
// student column, under the table names as prefixes.
std::string visitsHead(TenantDatabase& db) {
  return strCat("SELECT ", db.attendedClasses().selectColumns(), ", ", db.students().selectColumns(),
                " FROM \"attended_classes\" JOIN \"students\" ON \"students\".\"id\" = "
                "\"attended_classes\".\"student_id\"");
}

std::vector<AttendedClassModel> mapVisits(Rows& rows) {
  const auto visit = AttendedClassesTable::reader(rows, "attended_classes");
  const auto student = StudentsTable::reader(rows, "students");
  std::vector<AttendedClassModel> out;
  while (rows.next()) out.push_back(AttendedClassModel::fromRow(visit.read(rows.row()), student.read(rows.row())));
  return out;
}

std::optional<AttendedClassModel> mapFirstVisit(Rows& rows) {
  std::vector<AttendedClassModel> all = mapVisits(rows);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

// Runs `write` on each slice of at most `size` items, each slice its own
// batch inside the caller's transaction.
template <class T, class F>
void inBatches(TenantDatabase& db, const std::vector<T>& items, std::size_t size, F&& write) {
  for (std::size_t start = 0; start < items.size(); start += size) {
    const std::size_t end = std::min(items.size(), start + size);
    db.batch([&] {
      for (std::size_t i = start; i < end; ++i) write(items[i]);
    });
  }
}

}  // namespace

AttendanceRepository::AttendanceRepository(std::shared_ptr<TenantDatabase> db, Clock now,
                                           std::int64_t studentsLeadFrom)
    : db_(std::move(db)), now_(std::move(now)), studentsLeadFrom_(studentsLeadFrom) {}

std::vector<AdmissionModel> AttendanceRepository::getAllowedForAttend(const std::string& classId,
                                                                      std::int64_t offset) const {
  return admissions(classId, nullptr, offset);
}

std::vector<AdmissionModel> AttendanceRepository::getAllowedForAttendAfter(const std::string& classId,
                                                                           const AdmissionModel& last) const {
  return admissions(classId, &last, 0);
}

std::vector<AdmissionModel> AttendanceRepository::admissions(const std::string& classId, const AdmissionModel* after,
                                                             std::int64_t offset) const {
  std::string startAt;
  {
    Rows rows = db_->query("SELECT \"start_at\" FROM \"classes\" WHERE \"id\" = ?", {classId});
    if (!rows.next()) throw std::invalid_argument(strCat("Class with id ", classId, " not found"));
    startAt = rows.row().textAt(0).value_or(std::string());
  }
  const std::optional<dates::LocalTime> start = parseClassTime(startAt);
  if (!start) {
    throw InvalidDataError(strCat("Занятие ", classId, ": start_at = \"", startAt,
                                  "\" не является временем вида ГГГГ-ММ-ДДTЧЧ:ММ:СС.ммм"));
  }
  const std::chrono::year_month_day day{floor<days>(*start)};
  const std::chrono::year_month_day next{std::chrono::sys_days{day} + days{1}};
  const std::int64_t dayStart = secondsOf(DateTimeNormalization::atStartOfDay(day));
  const std::int64_t nextDayStart = secondsOf(DateTimeNormalization::atStartOfDay(next));

  SqlParams params{classId, classId, nextDayStart, dayStart, kAdmissionsPageSize};
  if (after != nullptr) {
    // The row's values as stored now, NULLs and the unit of its last date
    // included, which the model no longer tells apart.
    Rows key = db_->query(kRowKeySql, {after->studentId, after->ticketId});
    if (!key.next()) return {};
    for (int i = 0; i < 4; ++i) params.push_back(storedValue(key.row(), i));
    params.emplace_back(after->studentId);
    params.emplace_back(after->ticketId);
  } else {
    params.emplace_back(offset);
  }
  bool studentsLead = false;
  {
    Rows covering = db_->query(kCoveringTicketsSql, {nextDayStart, dayStart, studentsLeadFrom_});
    studentsLead = covering.next() && covering.row().int64At(0).value_or(0) >= studentsLeadFrom_;
  }
  const std::string sql =
      strCat(kAdmissionsColumns, studentsLead ? kStudentsLead : kTicketsLead, kAdmissionsConditions,
             after != nullptr ? kAfterRow : std::string_view(), kAdmissionsOrder,
             after != nullptr ? std::string_view("\nLIMIT ?5") : std::string_view("\nLIMIT ?5 OFFSET ?6"));

  Rows rows = db_->query(sql, params);
  const int studentId = rows.indexOf("student_id");
  const int ticketId = rows.indexOf("ticket_id");
  const int lastName = rows.indexOf("last_name");
  const int firstName = rows.indexOf("first_name");
  const int middleName = rows.indexOf("middle_name");
  const int totalAmount = rows.indexOf("total_amount");
  const int ticketName = rows.indexOf("ticket_name");
  const int startDate = rows.indexOf("ticket_start_date");
  const int lastDate = rows.indexOf("ticket_last_date");
  const int countVisits = rows.indexOf("count_visits");
  const int isAttended = rows.indexOf("is_attended");
  std::vector<AdmissionModel> page;
  page.reserve(kAdmissionsPageSize);
  while (rows.next()) {
    const ResultRow& row = rows.row();
    AdmissionModel admission;
    admission.countVisits = row.int64At(countVisits).value_or(0);
    admission.firstName = row.textAt(firstName).value_or(std::string());
    admission.lastName = row.textAt(lastName).value_or(std::string());
    admission.middleName = row.textAt(middleName).value_or(std::string());
    admission.isAttended = row.int64At(isAttended).value_or(0) == 1;
    admission.studentId = row.textAt(studentId).value_or(std::string());
    admission.ticketName = row.textAt(ticketName).value_or(std::string());
    admission.ticketId = row.textAt(ticketId).value_or(std::string());
    admission.ticketStartDate = ticketInstant(row.int64At(startDate).value_or(0), "start_date", admission.ticketId);
    if (const std::optional<std::int64_t> last = row.int64At(lastDate)) {
      admission.ticketLastDate = ticketInstant(*last, "last_date", admission.ticketId);
    }
    admission.totalAmount = row.int64At(totalAmount).value_or(0);
    page.push_back(std::move(admission));
  }
  return page;
}

void AttendanceRepository::saveClassAttendances(const std::string& classId,
                                                const std::vector<AttendedClassModel>& visits,
                                                const std::vector<std::string>& unticked) const {
  // Refused before anything is written: the table keeps one row per student
  // and class, so a second visit would silently replace the first.
  std::unordered_set<std::string_view> visitors;
  for (const AttendedClassModel& visit : visits) {
    if (visit.classId != classId) {
      throw InvalidDataError(strCat("Посещение ", visit.id, " относится к другому занятию (", visit.classId, ")"));
    }
    if (!visitors.insert(visit.studentId).second) {
      throw InvalidDataError(strCat("Студент ", visit.studentId, " отмечен на занятии дважды"));
    }
  }
  const DateTime now = now_();
  const AttendedClassesTable& table = db_->attendedClasses();
  db_->transaction([&] {
    std::unordered_map<std::string, AttendedClassEntity> stored;
    for (AttendedClassEntity& row : table.select("WHERE \"class_id\" = ?", {classId})) {
      std::string student = row.studentId;
      stored.emplace(std::move(student), std::move(row));
    }

    std::vector<std::pair<std::string, AttendedClassesCompanion>> updates;
    std::vector<AttendedClassesCompanion> inserts;
    for (const AttendedClassModel& visit : visits) {
      if (auto found = stored.find(visit.studentId); found != stored.end()) {
        // The row keeps its id, creation time and class copies; only the
        // ticket may change, and a removed row comes back.
        AttendedClassesCompanion changes;
        changes.ticketId = visit.ticketId;
        changes.ticketName = visit.ticketName;
        changes.updatedAt = now;
        changes.isDeleted = false;
        updates.emplace_back(found->second.id, std::move(changes));
      } else {
        inserts.push_back(AttendedClassesCompanion::insert(visit.id, formatClassTime(visit.classStartAt),
                                                           visit.className, visit.ticketName, classId, visit.ticketId,
                                                           visit.studentId, visit.createdAt, now, false));
      }
    }
    for (const auto& [id, changes] : updates) AttendedClassesTable::throwIfInvalid(changes, false);
    for (const AttendedClassesCompanion& row : inserts) AttendedClassesTable::throwIfInvalid(row, true);

    inBatches(*db_, updates, kSaveBatch,
              [&](const auto& update) { (void)table.updateById(update.second, update.first); });
    inBatches(*db_, inserts, kSaveBatch, [&](const AttendedClassesCompanion& row) { (void)table.insert(row); });

    // Only visits the user took back: the live row of a student whose ticked
    // row was unticked and who got no visit now. Students the check-in never
    // loaded, or whose ticket is no longer listed, keep their visits.
    std::vector<std::string> removals;
    for (const std::string& student : unticked) {
      if (visitors.contains(student)) continue;
      if (auto found = stored.find(student); found != stored.end() && !found->second.isDeleted) {
        removals.push_back(found->second.id);
      }
    }
    std::sort(removals.begin(), removals.end());
    removals.erase(std::unique(removals.begin(), removals.end()), removals.end());
    AttendedClassesCompanion removal;
    removal.isDeleted = true;
    removal.updatedAt = now;
    // Slices keep each statement well inside SQLite's limit of variables.
    constexpr std::size_t kIdsPerStatement = 500;
    for (std::size_t start = 0; start < removals.size(); start += kIdsPerStatement) {
      const std::size_t end = std::min(removals.size(), start + kIdsPerStatement);
      std::string where = "\"id\" IN (";
      SqlParams ids;
      for (std::size_t i = start; i < end; ++i) {
        where += i == start ? "?" : ", ?";
        ids.emplace_back(removals[i]);
      }
      where += ")";
      (void)table.update(removal, where, ids);
    }
  });
}

std::vector<AttendedClassModel> AttendanceRepository::getAttendedClasses(const AttendedClassesFilterModel& filter,
                                                                         std::int64_t offset) const {
  // The page is cut from the visits alone and only its 20 rows meet their
  // students. "+" keeps the is_deleted index, which matches nearly every
  // row, from being chosen over the one that gives the order.
  std::string where = " WHERE +\"is_deleted\" = 0";
  SqlParams params;
  if (filter.studentId) {
    where += " AND \"student_id\" = ?";
    params.emplace_back(*filter.studentId);
  }
  if (filter.classId) {
    where += " AND \"class_id\" = ?";
    params.emplace_back(*filter.classId);
  }
  // The stored starts and the bounds are texts of the one class-time shape,
  // so the texts compare as the times do.
  if (filter.startAtFrom) {
    where += " AND \"class_start_at\" >= ?";
    params.emplace_back(formatClassTime(*filter.startAtFrom));
  }
  if (filter.startAtTo) {
    where += " AND \"class_start_at\" <= ?";
    params.emplace_back(formatClassTime(*filter.startAtTo));
  }
  constexpr std::string_view kOrder = " ORDER BY \"class_start_at\" DESC, \"id\" DESC";
  const std::string sql = strCat(
      "SELECT ", db_->attendedClasses().selectColumns(), ", ", db_->students().selectColumns(),
      " FROM (SELECT * FROM \"attended_classes\"", where, kOrder, " LIMIT ? OFFSET ?) AS \"attended_classes\" "
      "JOIN \"students\" ON \"students\".\"id\" = \"attended_classes\".\"student_id\" ORDER BY "
      "\"attended_classes\".\"class_start_at\" DESC, \"attended_classes\".\"id\" DESC");
  params.emplace_back(kVisitsPageSize);
  params.emplace_back(offset);
  Rows rows = db_->query(sql, params);
  return mapVisits(rows);
}

void AttendanceRepository::softDelete(const AttendedClassModel& visit) const {
  AttendedClassesCompanion removal;
  removal.isDeleted = true;
  removal.updatedAt = now_();
  (void)db_->attendedClasses().updateById(removal, visit.id);
}

Stream<std::optional<AttendedClassModel>> AttendanceRepository::watchAttendedClass(const std::string& id) const {
  // One visit, and its student through the join (any student's change runs
  // it again); writes of other visits leave it as it is.
  return watchQuery<std::optional<AttendedClassModel>>(
      *db_, strCat(visitsHead(*db_), " WHERE \"attended_classes\".\"id\" = ? LIMIT 1"), {id}, &mapFirstVisit,
      WatchedRow{std::string(AttendedClassesTable::sqlName()), id});
}

const Provider<std::shared_ptr<AttendanceRepository>> attendanceRepositoryProvider{
    "attendanceRepositoryProvider",
    [](Ref& ref) {
      return std::make_shared<AttendanceRepository>(
          watchRequiredTenantDatabase(ref, kTenantDatabaseNotInitializedMessage));
    },
    tenantScopedOptions()};

const StreamProviderFamily<std::optional<AttendedClassModel>, std::string> attendedClassStreamProvider{
    "attendedClassStreamProvider",
    [](Ref& ref, const std::string& id) { return ref.watch(attendanceRepositoryProvider)->watchAttendedClass(id); },
    // Kept within the organization's scope only, so a visit once viewed does
    // not hold a left organization's database open.
    tenantScopedOptions(true)};

}  // namespace klemvora
