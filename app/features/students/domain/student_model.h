#pragma once

// A student as every feature sees it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/student_tables.h"
#include "features/students/domain/student_gender.h"

namespace klemvora {

struct StudentPhoneModel {
  std::string id{};
  std::string number{};
  // Empty when there is none.
  std::string comment{};
  friend bool operator==(const StudentPhoneModel&, const StudentPhoneModel&) = default;
};

// The first name, then the middle and the last name where present and not
// empty, joined by single spaces; nothing is trimmed. Every list that shows
// a student's name joins it this way.
[[nodiscard]] std::string joinStudentName(const std::string& firstName, const std::optional<std::string>& middleName,
                                          const std::optional<std::string>& lastName);

// Built by name: StudentModel{.id = ..., .firstName = ..., .createdAt = ..., .phones = {}}.
// Fields that a query did not load stay empty: no phones, no referrer, no
// balances.
struct StudentModel {
  std::string id{};
  // Never empty.
  std::string firstName{};
  std::optional<std::string> lastName{};
  std::optional<std::string> middleName{};
  StudentGender gender = StudentGender::unknown;
  // A calendar date, never an instant.
  std::optional<CalendarDate> birthday{};
  // The student who referred this one; one level deep, so a referrer never
  // has a referrer, phones or balances of its own.
  std::shared_ptr<const StudentModel> referrer{};
  DateTime createdAt{};
  bool isDeleted = false;
  // Filled only by the single-student query.
  std::vector<StudentPhoneModel> phones{};
  // In whole rubles, where the query computed it.
  std::optional<std::int64_t> moneyBalance{};
  // In points, where the query computed it.
  std::optional<std::int64_t> bonusBalance{};

  // First, middle and last name joined by single spaces; an absent or empty
  // part is left out. Nothing is trimmed.
  [[nodiscard]] std::string fullName() const;

  // The row's own fields: no phones, no referrer, no balances. Every feature
  // that joins students builds its students this way.
  [[nodiscard]] static StudentModel fromRow(Student row);

  // Two students are the same student when their ids are equal, whatever the
  // rest holds: pickers recognise an already chosen student among fresh
  // search results by it.
  friend bool operator==(const StudentModel& a, const StudentModel& b) { return a.id == b.id; }
};

}  // namespace klemvora

template <>
struct std::hash<klemvora::StudentModel> {
  std::size_t operator()(const klemvora::StudentModel& student) const noexcept {
    return std::hash<std::string>{}(student.id);
  }
};
