#pragma once

// An organization's database in a temporary folder, in a chosen time zone,
// with short ways to store students, tickets and their links as the ticket
// sale stores them, classes and visits, so a test states its fixture by hand.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_extensions.h"
#include "database/app_database.h"
#include "features/attendance/data/attendance_repository.h"
#include "features/classes/domain/class_time_text.h"
#include "support/temp_dir.h"

namespace klemvora::testing {

// 2024-05-01 08:00:00 UTC: the clock of every write in these tests.
inline const DateTime kAttendanceNow = DateTime(std::chrono::seconds(1714550400));

struct TicketSpec {
  std::chrono::year_month_day firstDay;
  // None: open-ended.
  std::optional<std::chrono::year_month_day> lastDay = std::nullopt;
  std::int64_t totalAmount = 0;
  bool deleted = false;
  std::string name = "Абонемент";
};

struct AttendanceWorld {
  explicit AttendanceWorld(const char* zone = "Europe/Moscow") { isolateUserFolders(dir, zone); }

  TempDir dir;
  std::shared_ptr<TenantDatabase> db =
      std::make_shared<TenantDatabase>(std::filesystem::path(dir.path()) / "support", "org_attendance", "tenant-key");
  DateTime clock = kAttendanceNow;
  std::shared_ptr<AttendanceRepository> repository =
      std::make_shared<AttendanceRepository>(db, [this] { return clock; });

  void student(const std::string& id, const std::string& first, std::optional<std::string> last = std::nullopt,
               std::optional<std::string> middle = std::nullopt, bool deleted = false) const {
    (void)db->students().insert(StudentsCompanion::insert(id, first, kAttendanceNow, kAttendanceNow, std::move(last),
                                                          std::move(middle), 0, std::optional<CalendarDate>(),
                                                          std::optional<std::string>(), deleted));
  }

  // The sale's dates: the local start of the first day and the local end of
  // the last, kept as whole seconds.
  void ticket(const std::string& id, const TicketSpec& spec) const {
    const DateTime start = toDateTime(DateTimeNormalization::atStartOfDay(spec.firstDay));
    std::optional<DateTime> last;
    if (spec.lastDay) last = toDateTime(DateTimeNormalization::atEndOfDay(*spec.lastDay));
    (void)db->tickets().insert(TicketsCompanion::insert(id, spec.name, 1000, 0, start, kAttendanceNow, kAttendanceNow,
                                                        1000, spec.totalAmount, last, spec.deleted));
  }

  void link(const std::string& studentId, const std::string& ticketId, bool deleted = false) const {
    (void)db->ticketStudents().insert(TicketStudentsCompanion::insert(
        "link-" + std::to_string(++links_), kAttendanceNow, kAttendanceNow, std::optional<std::string>(studentId),
        std::optional<std::string>(ticketId), deleted));
  }

  void classAt(const std::string& id, std::chrono::year_month_day day, int hour = 18,
               const std::string& name = "Йога", bool deleted = false) const {
    const dates::LocalTime start = dates::LocalTime{std::chrono::local_days{day}} + std::chrono::hours{hour};
    (void)db->classes().insert(ClassesCompanion::insert(id, name, formatClassTime(start),
                                                        formatClassTime(start + std::chrono::hours{1}), kAttendanceNow,
                                                        kAttendanceNow, std::string(), std::nullopt, deleted));
  }

  // A visit row as a check-in stores it.
  void visit(const std::string& id, const std::string& classId, const std::string& studentId,
             const std::string& ticketId, bool deleted = false) const {
    const ClassEntity c = db->classes().select("WHERE \"id\" = ?", {classId}).at(0);
    (void)db->attendedClasses().insert(AttendedClassesCompanion::insert(
        id, c.startAt, c.name, "Абонемент", classId, ticketId, studentId, kAttendanceNow, kAttendanceNow, deleted));
  }

  [[nodiscard]] std::vector<AttendedClassEntity> visitsOf(const std::string& classId) const {
    return db->attendedClasses().select("WHERE \"class_id\" = ? ORDER BY \"student_id\"", {classId});
  }

 private:
  mutable int links_ = 0;
};

}  // namespace klemvora::testing
