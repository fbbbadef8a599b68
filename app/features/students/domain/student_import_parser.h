#pragma once

// Turns the first sheet of a workbook into students to import: one student
// a row, no header row, columns A to O (first, middle and last name,
// gender, birthday, five pairs of phone and comment). Each row that holds a
// value is either a valid student or the list of its errors.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/utils/date_extensions.h"
#include "database/values.h"
#include "features/students/domain/student_import_model.h"
#include "platform/xlsx/xlsx_reader.h"

namespace klemvora {

struct StudentImportSheet {
  // Every valid row, in sheet order.
  std::vector<ParsedStudentImportRow> validRows{};
  // The first kStudentImportShownErrorRows error rows, or one file error
  // (row 0).
  std::vector<ExcelImportRowError> errors{};
  // Every error row and every field error in them, shown or not.
  std::int64_t totalErrorRowsCount = 0;
  std::int64_t totalErrorsCount = 0;
  // The file could not be read at all; its name is not worth showing.
  bool unreadable = false;
};

inline constexpr std::uint32_t kStudentImportMaxRows = 5000;
inline constexpr std::size_t kStudentImportShownErrorRows = 10;
inline constexpr std::uint32_t kStudentImportColumns = 15;

inline constexpr const char* kImportFileColumn = "Файл";
inline constexpr const char* kImportNoSheetsMessage = "Не удалось прочитать листы файла";
inline constexpr const char* kImportTooManyRowsMessage = "Разрешены файлы не более 5000 строк";
inline constexpr const char* kImportNoDataMessage = "В файле нет данных";
inline constexpr const char* kImportReadFailedPrefix = "Ошибка чтения файла: ";

// Checks every row of `sheet` (none when the workbook has no sheet).
// `today` is the local date, which places two-digit years.
[[nodiscard]] StudentImportSheet parseStudentImportSheet(const std::optional<xlsx::Sheet>& sheet,
                                                         std::chrono::year_month_day today);

// Reads the workbook in `bytes` and checks its first sheet; a file that
// cannot be read gives one file error, never an exception.
[[nodiscard]] StudentImportSheet parseStudentImportFile(std::span<const std::uint8_t> bytes,
                                                        std::chrono::year_month_day today);

// A birthday cell as a calendar date, or none when it holds no date. A date
// cell or a serial number gives the day it shows, wherever the computer is;
// a text is an ISO 8601 date (a time after it is checked, then ignored), or
// "d.M.yyyy" or "d.M.yy" with an optional "г."/"года".
// A two-digit year takes the latest century that leaves the date on or
// before `today`.
[[nodiscard]] std::optional<CalendarDate> parseExcelDate(const xlsx::Cell& cell, std::chrono::year_month_day today);

}  // namespace klemvora
