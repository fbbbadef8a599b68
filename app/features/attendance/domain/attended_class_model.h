#pragma once

// One visit: a student came to a class on a ticket.

#include <optional>
#include <string>

#include "core/utils/date_extensions.h"
#include "database/values.h"
#include "features/students/domain/student_model.h"

namespace klemvora {

struct AttendedClassEntity;
struct Student;

struct AttendedClassModel {
  std::string id{};
  // The class's local start and name as they were when the visit was first
  // stored; later edits of the class leave them.
  dates::LocalTime classStartAt{};
  std::string className{};
  // The name of the ticket the visit was last assigned.
  std::string ticketName{};
  std::string classId{};
  std::string ticketId{};
  std::string studentId{};
  DateTime createdAt{};
  bool isDeleted = false;
  // The visitor, bare (no phones, referrer or balances); none in the visits
  // a check-in hands over for saving.
  std::optional<StudentModel> student{};

  [[nodiscard]] std::string classStartAtRu() const;  // "dd.MM.yyyy HH:mm"
  [[nodiscard]] std::string createdAtRu() const;     // "dd.MM.yyyy HH:mm", local time

  // Throws InvalidDataError naming the row when its class start is not a
  // stored class time.
  [[nodiscard]] static AttendedClassModel fromRow(AttendedClassEntity row, std::optional<Student> student);

  friend bool operator==(const AttendedClassModel& a, const AttendedClassModel& b) {
    return a.id == b.id && a.classStartAt == b.classStartAt && a.className == b.className &&
           a.ticketName == b.ticketName && a.classId == b.classId && a.ticketId == b.ticketId &&
           a.studentId == b.studentId && a.createdAt == b.createdAt && a.isDeleted == b.isDeleted &&
           a.student.has_value() == b.student.has_value();
  }
};

}  // namespace klemvora
