#pragma once

// What the spreadsheet import hands to the student repository: the rows that
// passed every check, already trimmed.

#include <optional>
#include <string>
#include <vector>

#include "database/values.h"
#include "features/students/domain/student_gender.h"

namespace klemvora {

struct StudentImportPhoneModel {
  // 3 to 30 characters.
  std::string number{};
  // "" when the cell is empty.
  std::string comment{};
  friend bool operator==(const StudentImportPhoneModel&, const StudentImportPhoneModel&) = default;
};

struct ParsedStudentImportRow {
  // Not empty, at most 100 characters.
  std::string firstName{};
  std::optional<std::string> middleName{};
  std::optional<std::string> lastName{};
  StudentGender gender = StudentGender::unknown;
  std::optional<CalendarDate> birthday{};
  // 0 to 5, in column order.
  std::vector<StudentImportPhoneModel> phones{};
  friend bool operator==(const ParsedStudentImportRow&, const ParsedStudentImportRow&) = default;
};

}  // namespace klemvora
