/*
 * Turns worksheet rows into students or lists of errors. parseStudentImportFile reads the bytes
 * and hands the sheet to parseStudentImportSheet, which settles whole-file problems first and then
 * runs checkRow on each row. checkRow trims the cells, collects the errors of all columns instead
 * of stopping at the first, and sends the birthday cell through parseExcelDate to serialDate or
 * textDate. A row with an error yields no student, but the valid rows around it are kept. The
 * current date is passed in by the caller rather than read from the clock.
 */
#include "features/students/domain/student_import_parser.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

#include "core/utils/app_validators.h"
#include "core/utils/date_extensions.h"
#include "core/utils/text.h"
#include "database/sql_date_only_converter.h"

namespace klemvora {
namespace {

using namespace std::chrono;

// Indexed by column number. Raising kStudentImportColumns without adding a label leaves a null
// entry here, from which checkRow's error helper would then build a std::string.
constexpr std::array<const char*, kStudentImportColumns> kColumnLabels = {
    "Столбец A (Имя)",           "Столбец B (Отчество)",      "Столбец C (Фамилия)",
    "Столбец D (Пол)",           "Столбец E (Дата рождения)", "Столбец F (Телефон 1)",
    "Столбец G (Комментарий 1)", "Столбец H (Телефон 2)",     "Столбец I (Комментарий 2)",
    "Столбец J (Телефон 3)",     "Столбец K (Комментарий 3)", "Столбец L (Телефон 4)",
    "Столбец M (Комментарий 4)", "Столбец N (Телефон 5)",     "Столбец O (Комментарий 5)"};
// Matched whole against text that checkRow has trimmed and lowercased, so a new entry must be in
// lower case: "Муж." arrives as "муж.".
constexpr std::array<std::string_view, 6> kMaleValues = {"1", "м", "м.", "муж", "муж.", "мужской"};
constexpr std::array<std::string_view, 6> kFemaleValues = {"2", "ж", "ж.", "жен", "жен.", "женский"};
constexpr std::size_t kBirthdayColumn = 4;
constexpr std::size_t kNameLimit = 100;
constexpr std::size_t kPhoneMin = 3;
constexpr std::size_t kPhoneMax = 30;
constexpr std::size_t kCommentMax = 100;
// 9999-12-31 counted from 1899-12-30.
constexpr double kLastSerialDay = 2'958'465;

// Both totals stay 0, so a whole-file error shows in errors alone, not in the counts.
StudentImportSheet fileError(const char* column, std::string message) {
  StudentImportSheet result;
  result.errors.push_back({.rowNumber = 0, .fieldErrors = {{column, std::move(message)}}});
  return result;
}

std::optional<CalendarDate> dateOf(year_month_day day) {
  if (!day.ok()) return std::nullopt;
  return day;
}

// The calendar day of a serial number: 1899-12-30 plus its whole days. The
// fraction is a time of day, which a birthday has no use for.
std::optional<CalendarDate> serialDate(double serial) {
  // The range test comes before the cast, since converting NaN or a huge double to int is
  // undefined. The bound is the last day plus one, so 2958465.75 still gives 9999-12-31; 45000.5
  // gives 2023-03-15.
  if (!std::isfinite(serial) || serial < 0 || serial >= kLastSerialDay + 1) return std::nullopt;
  return dateOf(year_month_day{sys_days{1899y / December / 30} + days(static_cast<int>(std::floor(serial)))});
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// russianDate passes one to four characters that allDigits has accepted, so the parse cannot fail
// or overflow and its status is ignored.
int toInt(std::string_view digits) {
  int v = 0;
  (void)std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return v;
}

// Removes every "год"/"года" (then every "г"), each with an optional final
// dot and the spaces before it.
std::u32string stripYearWord(std::u32string s, std::u32string_view word, bool optionalA) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    // A match starts at a run of spaces or at the word itself.
    std::size_t j = i;
    while (j < s.size() && text::isPatternSpace(s[j])) ++j;
    // On a match i jumps past the spaces, the word and its optional ending, so "5.3.1990 года."
    // becomes "5.3.1990". Otherwise one character is copied and the scan resumes at the next,
    // which keeps spaces that no word follows.
    if (s.compare(j, word.size(), word) == 0) {
      std::size_t end = j + word.size();
      if (optionalA && end < s.size() && s[end] == U'а') ++end;
      if (end < s.size() && s[end] == U'.') ++end;
      i = end;
      continue;
    }
    out.push_back(s[i]);
    ++i;
  }
  return out;
}

// "d.M.yyyy" or "d.M.yy", strictly: every character used, a real day.
std::optional<CalendarDate> russianDate(std::string_view s, year_month_day today) {
  const std::size_t dot1 = s.find('.');
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : s.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  const std::string_view d = s.substr(0, dot1);
  const std::string_view m = s.substr(dot1 + 1, dot2 - dot1 - 1);
  const std::string_view y = s.substr(dot2 + 1);
  if (!allDigits(d) || !allDigits(m) || !allDigits(y) || d.size() > 2 || m.size() > 2 || y.size() > 4) {
    return std::nullopt;
  }
  const unsigned dayValue = static_cast<unsigned>(toInt(d));
  const unsigned monthValue = static_cast<unsigned>(toInt(m));
  int yearValue = toInt(y);
  if (y.size() <= 2) {
    // The latest century that keeps the date from being after today.
    yearValue += static_cast<int>(today.year()) / 100 * 100;
    // With today at 2024-05-10, "10.05.24" stays in 2024, while "11.05.24" would be after today
    // and becomes 1924. An impossible day such as 31.02 skips the comparison and is refused by
    // dateOf below.
    const year_month_day candidate{year{yearValue}, month{monthValue}, day{dayValue}};
    if (candidate.ok() && sys_days{candidate} > sys_days{today}) yearValue -= 100;
  }
  return dateOf(year_month_day{year{yearValue}, month{monthValue}, day{dayValue}});
}

std::optional<CalendarDate> textDate(std::string_view raw, year_month_day today) {
  const std::string_view trimmed = text::trim(raw);
  if (trimmed.empty()) return std::nullopt;
  if (std::optional<CalendarDate> iso = SqlDateOnlyConverter::fromSql(std::string(trimmed))) return iso;
  std::u32string chars = text::toUtf32(trimmed);
  // The longer word must go first: removing "г" first would leave "од" from "год", and russianDate
  // would refuse the date.
  chars = stripYearWord(std::move(chars), U"год", true);
  chars = stripYearWord(std::move(chars), U"г", false);
  const std::string stripped = text::toUtf8(chars);
  return russianDate(text::trim(stripped), today);
}

std::string lowerCase(std::string_view s) {
  std::unique_ptr<gchar, decltype(&g_free)> lower(g_utf8_strdown(s.data(), static_cast<gssize>(s.size())), &g_free);
  return lower ? std::string(lower.get()) : std::string();
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

// The checks of one row: a student, or its errors (in column order).
struct RowOutcome {
  // Filled in even when errors is not empty, so it may be used only after errors has been found
  // empty, as parseStudentImportSheet does.
  ParsedStudentImportRow student;
  std::vector<ExcelImportFieldError> errors;
};

RowOutcome checkRow(const xlsx::Row& row, year_month_day today) {
  std::array<std::string, kStudentImportColumns> texts;
  const xlsx::Cell* birthdayCell = nullptr;
  for (const xlsx::Cell& cell : row.cells) {
    if (cell.column >= kStudentImportColumns) continue;
    texts[cell.column] = std::string(text::trim(cell.text));
    // parseExcelDate needs the cell's kind and number, which texts does not hold. The pointer
    // refers into row, so it must not outlive this call.
    if (cell.column == kBirthdayColumn) birthdayCell = &cell;
  }
  RowOutcome out;
  const auto error = [&](std::size_t column, std::string message) {
    out.errors.push_back({kColumnLabels[column], std::move(message)});
  };

  if (auto message = AppValidators::required(texts[0])) {
    error(0, *message);
  } else if (auto tooLong = AppValidators::maxLength(texts[0], kNameLimit)) {
    error(0, *tooLong);
  }
  for (std::size_t column : {1u, 2u}) {
    if (auto tooLong = AppValidators::maxLength(texts[column], kNameLimit)) error(column, *tooLong);
  }

  const std::string& genderText = texts[3];
  if (!genderText.empty() && genderText != "0") {
    const std::string word = lowerCase(genderText);
    if (contains(kMaleValues, word)) {
      out.student.gender = StudentGender::male;
    } else if (contains(kFemaleValues, word)) {
      out.student.gender = StudentGender::female;
    } else {
      error(3, "некорректный формат");
    }
  }

  if (birthdayCell != nullptr && !texts[kBirthdayColumn].empty()) {
    out.student.birthday = parseExcelDate(*birthdayCell, today);
    if (!out.student.birthday) error(kBirthdayColumn, "некорректный формат даты");
  }

  // numberColumn takes 5, 7, 9, 11 and 13, so the comment beside it is at most column 14, the last
  // index of texts.
  for (std::size_t numberColumn = 5; numberColumn + 1 < kStudentImportColumns; numberColumn += 2) {
    const std::string& number = texts[numberColumn];
    const std::string& comment = texts[numberColumn + 1];
    // A comment without a number is dropped, and its length is not checked.
    if (number.empty()) continue;
    // Counted in UTF-16 units, so a character outside the Basic Multilingual Plane counts as two.
    const std::size_t length = text::utf16Length(number);
    if (length < kPhoneMin) {
      error(numberColumn, "минимальное количество символов: " + std::to_string(kPhoneMin));
    } else if (length > kPhoneMax) {
      error(numberColumn, "максимальное количество символов: " + std::to_string(kPhoneMax));
    }
    if (text::utf16Length(comment) > kCommentMax) {
      error(numberColumn + 1, "максимальное количество символов: " + std::to_string(kCommentMax));
    }
    out.student.phones.push_back({number, comment});
  }

  out.student.firstName = texts[0];
  if (!texts[1].empty()) out.student.middleName = texts[1];
  if (!texts[2].empty()) out.student.lastName = texts[2];
  return out;
}

}  // namespace

std::optional<CalendarDate> parseExcelDate(const xlsx::Cell& cell, year_month_day today) {
  switch (cell.kind) {
    case xlsx::CellKind::date:
      return serialDate(cell.number);
    case xlsx::CellKind::text:
      return textDate(cell.text, today);
    case xlsx::CellKind::integer:
    case xlsx::CellKind::decimal:
      return serialDate(cell.number);
    default:
      return std::nullopt;
  }
}

StudentImportSheet parseStudentImportSheet(const std::optional<xlsx::Sheet>& sheet, year_month_day today) {
  if (!sheet) return fileError(kImportFileColumn, kImportNoSheetsMessage);
  if (sheet->rowCount > kStudentImportMaxRows) return fileError("", kImportTooManyRowsMessage);
  StudentImportSheet result;
  for (const xlsx::Row& row : sheet->rows) {
    RowOutcome outcome = checkRow(row, today);
    if (outcome.errors.empty()) {
      result.validRows.push_back(std::move(outcome.student));
      continue;
    }
    // The totals keep rising after the shown list is full: 12 bad rows give a count of 12 but 10
    // entries. The field errors are counted before the move below takes them out of outcome.
    ++result.totalErrorRowsCount;
    result.totalErrorsCount += static_cast<std::int64_t>(outcome.errors.size());
    if (result.errors.size() < kStudentImportShownErrorRows) {
      result.errors.push_back({.rowNumber = row.number, .fieldErrors = std::move(outcome.errors)});
    }
  }
  // A sheet with only bad rows does not end here: it returns its row errors.
  if (result.validRows.empty() && result.totalErrorRowsCount == 0) return fileError(kImportFileColumn, kImportNoDataMessage);
  return result;
}

StudentImportSheet parseStudentImportFile(std::span<const std::uint8_t> bytes, year_month_day today) {
  try {
    return parseStudentImportSheet(xlsx::readFirstSheet(bytes, {.maxColumns = kStudentImportColumns}), today);
  } catch (const std::exception& e) {
    // Only this path sets unreadable; the errors for a missing sheet, too many rows or no data
    // leave it false. The exception's own text becomes part of the message.
    StudentImportSheet result = fileError(kImportFileColumn, std::string(kImportReadFailedPrefix) + e.what());
    result.unreadable = true;
    return result;
  }
}

}  // namespace klemvora
