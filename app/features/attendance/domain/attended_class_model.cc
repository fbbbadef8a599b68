/*
 * Builds a visit from its stored row and optional student, and formats its two times for display.
 * The class start is parsed once, in fromRow, so the text methods work on typed values.
 */
#include "features/attendance/domain/attended_class_model.h"

#include <utility>

#include "database/class_tables.h"
#include "database/sqlite_handle.h"
#include "database/student_tables.h"
#include "features/classes/domain/class_time_text.h"
#include "platform/errors.h"

namespace klemvora {

std::string AttendedClassModel::classStartAtRu() const { return DateTimeFormatter::rusDateTime(classStartAt); }

std::string AttendedClassModel::createdAtRu() const {
  // An instant, unlike the class start, which is already a local wall-clock reading; the wrapper
  // picks the matching formatter overload.
  return DateTimeFormatter::rusDateTime(dates::Instant{createdAt});
}

AttendedClassModel AttendedClassModel::fromRow(AttendedClassEntity row, std::optional<Student> student) {
  const std::optional<dates::LocalTime> start = parseClassTime(row.classStartAt);
  // Checked before the row's strings are moved out below, since the message still needs its id.
  if (!start) {
    throw InvalidDataError(strCat("Посещение ", row.id, ": class_start_at = \"", row.classStartAt,
                                  "\" не является временем вида ГГГГ-ММ-ДДTЧЧ:ММ:СС.ммм"));
  }
  // Positional: the values must follow the order in which the struct declares its fields.
  AttendedClassModel model{std::move(row.id),      *start,
                           std::move(row.className), std::move(row.ticketName),
                           std::move(row.classId), std::move(row.ticketId),
                           std::move(row.studentId), row.createdAt,
                           row.isDeleted,          std::nullopt};
  if (student) model.student = StudentModel::fromRow(std::move(*student));
  return model;
}

}  // namespace klemvora
