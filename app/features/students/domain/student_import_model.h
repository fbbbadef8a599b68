#pragma once

// What the spreadsheet import reads from a sheet: the rows that passed every
// check, already trimmed, for the student repository, and the errors of the
// rows that did not.

#include <cstdint>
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

struct ExcelImportFieldError {
  // The column's label ("Столбец A (Имя)"), "Файл" for an error of the
  // whole file, or "" for the row limit.
  std::string column{};
  std::string message{};
  friend bool operator==(const ExcelImportFieldError&, const ExcelImportFieldError&) = default;
};

struct ExcelImportRowError {
  // 1-based row of the sheet; 0 for an error of the whole file.
  std::int64_t rowNumber = 0;
  // In the order they were found.
  std::vector<ExcelImportFieldError> fieldErrors{};
  friend bool operator==(const ExcelImportRowError&, const ExcelImportRowError&) = default;
};

}  // namespace klemvora
