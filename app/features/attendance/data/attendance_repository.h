#pragma once

// Visits of the open organization: the check-in list of a class (every
// ticket of every student that may pay for it) and its saving, the paged
// and filtered list of visits, one visit watched, and a visit's removal.
//
// Every call is synchronous on the UI thread and raises database and data
// errors to its caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/values.h"
#include "features/attendance/domain/admission_model.h"
#include "features/attendance/domain/attended_class_model.h"
#include "features/attendance/domain/attended_classes_filter_model.h"
#include "platform/providers/providers.h"

namespace klemvora {

class TenantDatabase;

class AttendanceRepository {
 public:
  // The instant written to `updated_at`.
  using Clock = std::function<DateTime()>;

  static constexpr std::int64_t kAdmissionsPageSize = 50;
  static constexpr std::int64_t kVisitsPageSize = 20;
  // Statements or rows per batch of a save.
  static constexpr std::size_t kSaveBatch = 100;
  // Tickets covering the class's day from which a check-in page walks the
  // students in name order and stops once full; below it, the covering
  // tickets' rows are sorted. The rows are the same either way.
  static constexpr std::int64_t kStudentsLeadFrom = 1000;

  explicit AttendanceRepository(std::shared_ptr<TenantDatabase> db, Clock now = currentDateTime,
                                std::int64_t studentsLeadFrom = kStudentsLeadFrom);

  // One page of the (student, ticket) pairs that may be checked in to the
  // class: live students with a live link to a live ticket that covers the
  // class's local date and is unlimited, not used up on other classes, or
  // already used by this student for this class. A student linked twice to
  // one ticket gives one row. Ordered by first, middle and last name, the
  // later-ending ticket first (open-ended last), then student and ticket id.
  // Throws std::invalid_argument("Class with id <id> not found") before any
  // other query when no class row (deleted or not) has the id, and
  // InvalidDataError when a stored ticket date is out of range.
  [[nodiscard]] std::vector<AdmissionModel> getAllowedForAttend(const std::string& classId,
                                                                std::int64_t offset) const;
  // The page that follows `last`, a row of the class's check-in, in the same
  // order: the rows of the next offset, without walking past the rows before
  // again. Rows are placed by their student's and ticket's values as stored
  // now; none when `last`'s student or ticket no longer exists.
  [[nodiscard]] std::vector<AdmissionModel> getAllowedForAttendAfter(const std::string& classId,
                                                                     const AdmissionModel& last) const;

  // Stores the class's visits in one transaction. Each of `visits` revives
  // or reassigns the student's stored row of the class (id, creation time and
  // class copies kept) or inserts a new one. The live visits of the students
  // in `unticked` who get no visit here are marked removed; nobody else's
  // visit is touched. Throws InvalidDataError before writing anything when
  // two visits name one student; on any failure nothing is changed. Watchers
  // hear of it once, after the commit.
  void saveClassAttendances(const std::string& classId, const std::vector<AttendedClassModel>& visits,
                            const std::vector<std::string>& unticked) const;

  // One page of live visits under the filter with their students (deleted
  // students too), the latest class first, then the latest visit id.
  [[nodiscard]] std::vector<AttendedClassModel> getAttendedClasses(const AttendedClassesFilterModel& filter,
                                                                   std::int64_t offset) const;

  // Marks the visit removed.
  void softDelete(const AttendedClassModel& visit) const;

  // The visit with its student, removed or not, now and after every write to
  // the visits or the students; none when no visit has the id.
  [[nodiscard]] Stream<std::optional<AttendedClassModel>> watchAttendedClass(const std::string& id) const;

  [[nodiscard]] const std::shared_ptr<TenantDatabase>& database() const { return db_; }

 private:
  [[nodiscard]] std::vector<AdmissionModel> admissions(const std::string& classId, const AdmissionModel* after,
                                                       std::int64_t offset) const;

  std::shared_ptr<TenantDatabase> db_;
  Clock now_;
  std::int64_t studentsLeadFrom_;
};

// The repository of the open organization. Raises
// StateError(kTenantDatabaseNotInitializedMessage) while no organization's
// database is loaded.
extern const Provider<std::shared_ptr<AttendanceRepository>> attendanceRepositoryProvider;

// One visit by id (see watchAttendedClass). A member, once made, stays for as
// long as the organization's scope.
extern const StreamProviderFamily<std::optional<AttendedClassModel>, std::string> attendedClassStreamProvider;

}  // namespace klemvora
