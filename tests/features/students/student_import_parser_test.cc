// The rows of an import sheet checked column by column, with every message
// the user reads; birthdays in every accepted form; and whole files, written
// by libxlsxwriter here and by another producer (tests/.../openpyxl file).

#include "features/students/domain/student_import_parser.h"

#include <gtest/gtest.h>

#include "database/sql_date_only_converter.h"
#include "support/scoped_time_zone.h"
#include "support/xlsx_files.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using xlsx::Cell;
using xlsx::CellKind;

// Builds sheets by hand and whole workbooks as bytes, runs them through the student import, and
// checks the valid rows, the errors and their totals. Small helpers lead to three entry points:
// parsedText gives one text cell to parseExcelDate, parse wraps rows into a sheet for
// parseStudentImportSheet, and the file tests hand bytes to parseStudentImportFile. All of them
// receive this fixed day as today, because two-digit years are resolved against it and the real
// date would change the results as time passes. A row with errors is expected among the errors
// alone, and the valid rows around it are still read.
constexpr year_month_day kToday = 2026y / December / 17d;

// A row of text cells, A first; "" leaves the cell out.
xlsx::Row textRow(std::uint32_t number, std::vector<std::string> texts) {
  // Row numbers count from 1, as the user sees them, while columns count from 0.
  xlsx::Row row{.number = number};
  for (std::uint32_t i = 0; i < texts.size(); ++i) {
    // A skipped text still uses up its column: in {"Анна", "", "", "m"} the last text lands in
    // column 3, which is D.
    if (!texts[i].empty()) row.cells.push_back({.column = i, .kind = CellKind::text, .text = texts[i]});
  }
  return row;
}

xlsx::Sheet sheetOf(std::vector<xlsx::Row> rows) {
  xlsx::Sheet sheet;
  // The count is the highest row number, not the number of rows held, so rows 1 and 5001 alone
  // make a sheet of 5001 rows. It has to be taken before the rows are moved away below.
  for (const xlsx::Row& r : rows) sheet.rowCount = std::max(sheet.rowCount, r.number);
  sheet.rows = std::move(rows);
  return sheet;
}

// Dates are compared as year-month-day text, which reads well in a failure; no date stays nullopt.
std::optional<std::string> dateText(const std::optional<CalendarDate>& date) { return SqlDateOnlyConverter::toSql(date); }

std::optional<std::string> parsedText(const std::string& text) {
  // Goes straight to the date parser as a text cell, past the row rules that would turn a refusal
  // into a message.
  return dateText(parseExcelDate({.kind = CellKind::text, .text = text}, kToday));
}

struct DateCase {
  const char* name;
  const char* text;
  // The day in year-month-day form, or nullopt where the text must be refused.
  std::optional<std::string> expected;
  // GoogleTest finds this overload through the type and prints the case's name instead of its raw
  // bytes.
  friend void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }
};

class BirthdayTexts : public ::testing::TestWithParam<DateCase> {};

TEST_P(BirthdayTexts, GiveTheWrittenDay) { EXPECT_EQ(parsedText(GetParam().text), GetParam().expected); }

// A day the calendar lacks is refused, not carried over: 31.02.1985 does not become a day in
// March. A time and zone after an ISO date are dropped without conversion, so 23:30+03:00 keeps
// its written day. For two-digit years, 17.12.26 is today and stays in 2026, while 18.12.26 would
// be tomorrow and goes back to 1926. A single digit is completed the same way: 1.2.5 is in 2005.
INSTANTIATE_TEST_SUITE_P(
    Forms, BirthdayTexts,
    ::testing::Values(DateCase{"Padded", "01.02.1985", "1985-02-01"}, DateCase{"Unpadded", "1.2.1985", "1985-02-01"},
                      DateCase{"YearAbbreviated", "01.02.1985 г.", "1985-02-01"},
                      DateCase{"YearAbbreviatedNoDot", "01.02.1985г", "1985-02-01"},
                      DateCase{"YearWord", " 01.02.1985 года ", "1985-02-01"},
                      DateCase{"YearWordShort", "01.02.1985 год.", "1985-02-01"},
                      DateCase{"Iso", "1985-02-01", "1985-02-01"},
                      DateCase{"IsoWithTime", "1985-02-01T23:30:00", "1985-02-01"},
                      DateCase{"IsoWithZone", "1985-02-01 23:30+03:00", "1985-02-01"},
                      // The year word is stripped before the day-month-year forms: no ISO then.
                      DateCase{"IsoWithYearWord", "1985-02-01 г.", std::nullopt},
                      DateCase{"NoSuchDay", "31.02.1985", std::nullopt},
                      DateCase{"LeapDay", "29.02.2024", "2024-02-29"},
                      DateCase{"NoLeapDay", "29.02.2023", std::nullopt},
                      DateCase{"Month13", "01.13.1985", std::nullopt},
                      DateCase{"Slashes", "01/02/1985", std::nullopt},
                      DateCase{"TrailingText", "01.02.1985 рожд.", std::nullopt},
                      DateCase{"ThreeDigitDay", "001.02.1985", std::nullopt},
                      DateCase{"IsoBadMonth", "1985-13-01", std::nullopt},
                      DateCase{"Words", "первое февраля", std::nullopt},
                      // Two-digit years: the latest century not after today (17.12.2026).
                      DateCase{"TwoDigitPast", "01.02.85", "1985-02-01"},
                      DateCase{"TwoDigitToday", "17.12.26", "2026-12-17"},
                      DateCase{"TwoDigitTomorrow", "18.12.26", "1926-12-18"},
                      DateCase{"TwoDigitThisYear", "01.01.26", "2026-01-01"},
                      DateCase{"OneDigitYear", "1.2.5", "2005-02-01"},
                      DateCase{"TwoDigitLeap", "29.02.00", "2000-02-29"}),
    [](const auto& info) { return std::string(info.param.name); });

// Serial numbers and date cells are calendar days: the same day east and
// west of Greenwich, the time of day dropped.
TEST(ImportBirthday, SerialsAreCalendarDaysInEveryZone) {
  // The zones run from hours behind Greenwich to 14 hours ahead of it, so a conversion through
  // local midnight would slip by a day in at least one of them.
  for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Vladivostok", "Pacific/Kiritimati"}) {
    SCOPED_TRACE(zone);
    // Lives for one turn of the loop, so the zone holds for all the checks in that turn.
    testing::ScopedTimeZone tz(zone);
    // Serial 1 is 31 December 1899, so day 0 is the 30th. Counting 31079 days from there gives 1
    // February 1985, the day used below.
    EXPECT_EQ(dateText(parseExcelDate({.kind = CellKind::integer, .number = 1}, kToday)), "1899-12-31");
    EXPECT_EQ(dateText(parseExcelDate({.kind = CellKind::decimal, .number = 1.5}, kToday)), "1899-12-31");
    // The fraction is cut off, not rounded: 31079.99 is still 1 February, where rounding would
    // give the 2nd.
    EXPECT_EQ(dateText(parseExcelDate({.kind = CellKind::decimal, .number = 31'079.99}, kToday)), "1985-02-01");
    EXPECT_EQ(dateText(parseExcelDate({.kind = CellKind::date, .number = 31'079}, kToday)), "1985-02-01");
    // Compares the date itself, so a mistake in the text conversion used by the other checks could
    // not hide one here.
    EXPECT_EQ(parseExcelDate({.kind = CellKind::date, .number = 31'079}, kToday), CalendarDate{1985y / February / 1d});
    EXPECT_EQ(dateText(parseExcelDate({.kind = CellKind::text, .text = "01.02.85"}, kToday)), "1985-02-01");
  }
  // No date: other kinds, and numbers off the calendar.
  for (const Cell& cell : {Cell{.kind = CellKind::boolean, .text = "true", .number = 1},
                           Cell{.kind = CellKind::dateTime, .text = "1985-02-01T10:00:00", .number = 31'079.4},
                           Cell{.kind = CellKind::time, .text = "10:00:00", .number = 0.4},
                           Cell{.kind = CellKind::formula, .text = "TODAY()"},
                           Cell{.kind = CellKind::integer, .text = "-1", .number = -1},
                           Cell{.kind = CellKind::decimal, .text = "1e+300", .number = 1e300}}) {
    // The kind of cell matters as well as its number: 31079.4 is refused in a dateTime cell,
    // although a decimal cell near that value gives a date. 1e300 fits no integer type, and
    // converting it to one would be undefined in C++, so the range has to be checked first.
    EXPECT_EQ(parseExcelDate(cell, kToday), std::nullopt) << cell.text;
  }
}

// Enters below the file reader, so a test decides exactly which rows and cells exist.
StudentImportSheet parse(std::vector<xlsx::Row> rows) { return parseStudentImportSheet(sheetOf(std::move(rows)), kToday); }

// A wrong count is recorded without stopping, and at(0) then throws on an empty list instead of
// reading past its end. The reference points into result, so it must not be kept longer than that
// sheet.
const ExcelImportRowError& onlyError(const StudentImportSheet& result) {
  EXPECT_EQ(result.errors.size(), 1u);
  return result.errors.at(0);
}

struct RowCase {
  const char* name;
  std::vector<std::string> texts;
  // In the order of the columns; an empty list means the row must be accepted.
  std::vector<ExcelImportFieldError> errors;
  friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
};

class ImportRowRules : public ::testing::TestWithParam<RowCase> {};

TEST_P(ImportRowRules, GiveTheirMessagesUnderTheirColumns) {
  // The row is the first in the list but carries the number 7, so the number in the error has to
  // come from the row itself and not from its position.
  const StudentImportSheet result = parse({textRow(7, GetParam().texts)});
  if (GetParam().errors.empty()) {
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(result.validRows.size(), 1u);
    // A valid row has no error to look at, and onlyError below would fail on it.
    return;
  }
  EXPECT_TRUE(result.validRows.empty());
  EXPECT_EQ(onlyError(result).rowNumber, 7);
  EXPECT_EQ(onlyError(result).fieldErrors, GetParam().errors);
  // Rows and single errors are counted apart: three names over the limit make 1 error row and 3
  // errors.
  EXPECT_EQ(result.totalErrorRowsCount, 1);
  EXPECT_EQ(result.totalErrorsCount, static_cast<std::int64_t>(GetParam().errors.size()));
}

const std::string k101(101, 'x');
// 100 characters but 101 bytes, as "я" takes two bytes in UTF-8. It passes the limit of 100 only
// if characters are counted.
const std::string k100 = std::string(99, 'x') + "я";

// Numbers sit in F, H, J, L and N, each with its comment in the next column, so "abc" in J is a
// third number and passes on length alone. A header row gets no special treatment: its words pass
// as names and as a phone, and fail as gender and birthday. In CommentTooLong the long text in G
// has no number in F and is ignored, while the one in O stands beside "123" and is reported.
INSTANTIATE_TEST_SUITE_P(
    Columns, ImportRowRules,
    ::testing::Values(
        RowCase{"FirstNameMissing", {"", "Петровна"}, {{"Столбец A (Имя)", "Обязательно для заполнения"}}},
        RowCase{"FirstNameBlank", {"   ", "Петровна"}, {{"Столбец A (Имя)", "Обязательно для заполнения"}}},
        RowCase{"NamesAtTheirLimit", {k100, k100, k100}, {}},
        RowCase{"NamesOverTheLimit",
                {k101, k101, k101},
                {{"Столбец A (Имя)", "Максимальная длина — 100 символов"},
                 {"Столбец B (Отчество)", "Максимальная длина — 100 символов"},
                 {"Столбец C (Фамилия)", "Максимальная длина — 100 символов"}}},
        RowCase{"HeaderRow",
                {"Имя", "Отчество", "Фамилия", "Пол", "Дата рождения", "Телефон"},
                {{"Столбец D (Пол)", "некорректный формат"}, {"Столбец E (Дата рождения)", "некорректный формат даты"}}},
        RowCase{"LatinGender", {"Анна", "", "", "m"}, {{"Столбец D (Пол)", "некорректный формат"}}},
        RowCase{"BadBirthday", {"Анна", "", "", "", "31.02.1985"}, {{"Столбец E (Дата рождения)", "некорректный формат даты"}}},
        RowCase{"PhoneLengths",
                {"Анна", "", "", "", "", "12", "", std::string(31, '1'), "", "abc"},
                {{"Столбец F (Телефон 1)", "минимальное количество символов: 3"},
                 {"Столбец H (Телефон 2)", "максимальное количество символов: 30"}}},
        RowCase{"CommentTooLong",
                {"Анна", "", "", "", "", "", k101, "", "", "", "", "", "", "123", k101},
                {{"Столбец O (Комментарий 5)", "максимальное количество символов: 100"}}},
        // A comment beside an empty number is ignored, whatever its length.
        RowCase{"CommentWithoutNumber", {"Анна", "", "", "", "", "", k101}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImportRows, AValidRowIsTrimmedAndKeepsItsPhonesInColumnOrder) {
  const StudentImportSheet result = parse({textRow(
      1, {" Анна ", "", " Иванова", " Жен. ", " 01.02.1985 г. ", "", "игнор", " +7 (900) 000-00-01 ", " мама ", "", "",
          "тел", "", "доб. 12"})});
  ASSERT_TRUE(result.errors.empty());
  ASSERT_EQ(result.validRows.size(), 1u);
  const ParsedStudentImportRow& row = result.validRows[0];
  EXPECT_EQ(row.firstName, "Анна");
  // An empty name cell gives nullopt, while an empty comment beside a phone gives an empty string,
  // as the phones below show.
  EXPECT_EQ(row.middleName, std::nullopt);
  EXPECT_EQ(row.lastName, "Иванова");
  EXPECT_EQ(row.gender, StudentGender::female);
  EXPECT_EQ(dateText(row.birthday), "1985-02-01");
  // The numbers stand in H, L and N. Empty pairs leave no gap in the list, and the text in G is
  // dropped because F holds no number.
  ASSERT_EQ(row.phones.size(), 3u);
  EXPECT_EQ(row.phones[0], (StudentImportPhoneModel{"+7 (900) 000-00-01", "мама"}));
  EXPECT_EQ(row.phones[1], (StudentImportPhoneModel{"тел", ""})) << "letters pass: only the length is checked";
  EXPECT_EQ(row.phones[2], (StudentImportPhoneModel{"доб. 12", ""}));
}

TEST(ImportRows, GenderWords) {
  // The words count in either case and with or without a final dot. "МУЖ" and "ЖЕНСКИЙ" need a
  // lower-casing that knows Cyrillic, as one for ASCII letters would leave them unchanged.
  const std::pair<const char*, StudentGender> cases[] = {
      {"", StudentGender::unknown},   {"0", StudentGender::unknown}, {"1", StudentGender::male},
      {"М", StudentGender::male},     {"м.", StudentGender::male},   {"МУЖ", StudentGender::male},
      {"Мужской", StudentGender::male}, {"2", StudentGender::female}, {"ж", StudentGender::female},
      {"Жен.", StudentGender::female}, {"ЖЕНСКИЙ", StudentGender::female}};
  for (const auto& [word, gender] : cases) {
    const StudentImportSheet result = parse({textRow(1, {"Анна", "", "", word})});
    // Stops the test before validRows[0] is read from an empty list.
    ASSERT_EQ(result.validRows.size(), 1u) << word;
    EXPECT_EQ(result.validRows[0].gender, gender) << word;
  }
}

// 25 error rows among valid ones: all counted, the first 10 kept in sheet
// order, the valid rows still read.
TEST(ImportRows, KeepsTheFirstTenErrorRowsAndCountsThemAll) {
  std::vector<xlsx::Row> rows;
  std::int64_t expectedErrors = 0;
  for (std::uint32_t n = 1; n <= 50; ++n) {
    if (n % 2 == 0) {
      // Even rows: a missing name, and on every fourth row a bad gender too.
      rows.push_back(textRow(n, {"", "", "", n % 4 == 0 ? "x" : ""}));
      // Of the 25 even rows, the 12 divisible by 4 have two errors and the other 13 have one: 12 ×
      // 2 + 13 = 37.
      expectedErrors += n % 4 == 0 ? 2 : 1;
    } else {
      rows.push_back(textRow(n, {"Студент " + std::to_string(n)}));
    }
  }
  const StudentImportSheet result = parse(std::move(rows));
  EXPECT_EQ(result.validRows.size(), 25u);
  // Row 49 lies far beyond the tenth error, so a full error list does not end the reading.
  EXPECT_EQ(result.validRows.back().firstName, "Студент 49");
  EXPECT_EQ(result.totalErrorRowsCount, 25);
  EXPECT_EQ(result.totalErrorsCount, expectedErrors);
  ASSERT_EQ(result.errors.size(), 10u);
  EXPECT_EQ(result.errors.front().rowNumber, 2);
  // Error rows are 2, 4, 6 and so on, which makes row 20 the tenth and last one kept.
  EXPECT_EQ(result.errors.back().rowNumber, 20);
  // The second error row is row 4, which lacks a name and has a bad gender; both errors stay
  // together in one entry.
  EXPECT_EQ(result.errors[1].fieldErrors.size(), 2u);
}

TEST(ImportRows, FileErrors) {
  // Returns a copy of the error, so it remains valid after the temporary sheet passed in is gone.
  const auto fileError = [](const StudentImportSheet& r) { return onlyError(r).fieldErrors.at(0); };
  // nullopt means no sheet could be had at all, and its message differs from that of a sheet
  // without rows.
  EXPECT_EQ(fileError(parseStudentImportSheet(std::nullopt, kToday)),
            (ExcelImportFieldError{"Файл", "Не удалось прочитать листы файла"}));
  EXPECT_EQ(fileError(parse({})), (ExcelImportFieldError{"Файл", "В файле нет данных"}));

  // 5001 rows, rows 2 to 5000 empty: refused before any row is checked.
  const StudentImportSheet tooMany = parse({textRow(1, {""}), textRow(5001, {"Анна"})});
  EXPECT_EQ(fileError(tooMany), (ExcelImportFieldError{"", "Разрешены файлы не более 5000 строк"}));
  // An error of the whole file belongs to no row and carries the number 0. It is listed, yet the
  // total of error rows stays 0.
  EXPECT_EQ(onlyError(tooMany).rowNumber, 0);
  EXPECT_EQ(tooMany.totalErrorRowsCount, 0);
  EXPECT_TRUE(tooMany.validRows.empty());
  // A last row numbered 5000 is exactly at the limit and passes.
  EXPECT_EQ(parse({textRow(5000, {"Анна"})}).validRows.size(), 1u);
}

// Whole files: the reader's refusals become "Ошибка чтения файла: ...".
TEST(ImportFiles, ReadsAWrittenWorkbookAndRefusesOtherFiles) {
  const std::vector<std::uint8_t> book = testing::writeWorkbook([](lxw_workbook* wb, lxw_worksheet* ws) {
    lxw_format* date = workbook_add_format(wb);
    // The format is what makes the number in E1 a date cell. The birthday in E4 is written without
    // one and stays a plain serial, and both must give the same day.
    format_set_num_format(date, "dd.mm.yyyy");
    worksheet_write_string(ws, 0, 0, "Анна", nullptr);
    // A number cell in the gender column has to be read like the text "2".
    worksheet_write_number(ws, 0, 3, 2, nullptr);
    lxw_datetime birthday = {1985, 2, 1, 0, 0, 0};
    worksheet_write_datetime(ws, 0, 4, &birthday, date);
    // A phone typed as a number must come back as its plain digits, without an exponent or a
    // decimal part; the check below compares all eleven.
    worksheet_write_number(ws, 0, 5, 79001234567, nullptr);
    // Row 3: only a column past O, which is ignored.
    worksheet_write_string(ws, 2, 15, "лишнее", nullptr);
    // Row index 3 is the fourth row of the sheet; the second was never written. Neither that gap
    // nor the row with only column P becomes a student or an error, so two valid rows remain.
    worksheet_write_string(ws, 3, 0, "Борис", nullptr);
    worksheet_write_number(ws, 3, 4, 31'079, nullptr);
  });
  const StudentImportSheet result = parseStudentImportFile(book, kToday);
  ASSERT_TRUE(result.errors.empty());
  ASSERT_EQ(result.validRows.size(), 2u);
  EXPECT_EQ(result.validRows[0].gender, StudentGender::female);
  EXPECT_EQ(dateText(result.validRows[0].birthday), "1985-02-01");
  EXPECT_EQ(result.validRows[0].phones.at(0).number, "79001234567");
  EXPECT_EQ(dateText(result.validRows[1].birthday), "1985-02-01");

  const std::string text = "Имя;Фамилия\n";
  const StudentImportSheet notAWorkbook = parseStudentImportFile(std::vector<std::uint8_t>(text.begin(), text.end()), kToday);
  // The flag marks a file that could not be read as a workbook, apart from the message put in the
  // error list.
  EXPECT_TRUE(notAWorkbook.unreadable);
  EXPECT_EQ(onlyError(notAWorkbook).fieldErrors.at(0),
            (ExcelImportFieldError{"Файл", "Ошибка чтения файла: файл не является книгой Excel (.xlsx)"}));
  // A real zip archive without a workbook inside is refused with the same words as plain text, so
  // being a zip is not enough.
  const StudentImportSheet zip = parseStudentImportFile(testing::zipOf({{"a.txt", "a"}}), kToday);
  EXPECT_EQ(onlyError(zip).fieldErrors.at(0).message, "Ошибка чтения файла: файл не является книгой Excel (.xlsx)");
}

// A workbook saved by Python's openpyxl (another producer: inline strings,
// its own styles), kept beside this test: the column rules, dates as date
// cells, serials and texts, empty rows.
TEST(ImportFiles, ReadsTheWorkbookOfAnotherProducer) {
  // The folder macro has to be a string literal, because it is joined to the file name at compile
  // time.
  const StudentImportSheet result =
      parseStudentImportFile(testing::readBytes(KV_TEST_DATA_DIR "/students_openpyxl.xlsx"), kToday);
  // The rows are read by index below, so a smaller count must end the test here.
  ASSERT_EQ(result.validRows.size(), 6u);
  const ParsedStudentImportRow& first = result.validRows[0];
  EXPECT_EQ(first.firstName, "Иван");
  EXPECT_EQ(first.middleName, "Петрович");
  EXPECT_EQ(first.lastName, "Сидоров");
  EXPECT_EQ(first.gender, StudentGender::male);
  EXPECT_EQ(dateText(first.birthday), "1985-02-01");
  ASSERT_EQ(first.phones.size(), 2u);
  EXPECT_EQ(first.phones[0], (StudentImportPhoneModel{"+7 900 000-00-01", "мама"}));
  EXPECT_EQ(first.phones[1], (StudentImportPhoneModel{"79001234567", ""}));
  // The remaining five rows must all give the same day; the index is printed to tell which one did
  // not.
  for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(dateText(result.validRows[i].birthday), "1985-02-01") << i;
  EXPECT_EQ(result.validRows[5].gender, StudentGender::female);

  EXPECT_EQ(result.totalErrorRowsCount, 2);
  ASSERT_EQ(result.errors.size(), 2u);
  // The number is the row's place in the sheet, so the skipped row still counts towards it.
  EXPECT_EQ(result.errors[0].rowNumber, 9) << "row 8 is empty and skipped";
  // One bad row reports all its columns at once, in column order, and does not stop at the first
  // error.
  EXPECT_EQ(result.errors[0].fieldErrors,
            (std::vector<ExcelImportFieldError>{{"Столбец A (Имя)", "Обязательно для заполнения"},
                                                {"Столбец D (Пол)", "некорректный формат"},
                                                {"Столбец E (Дата рождения)", "некорректный формат даты"},
                                                {"Столбец F (Телефон 1)", "минимальное количество символов: 3"}}));
  EXPECT_EQ(result.errors[1].rowNumber, 10);
  // The last error row has a bad birthday alone, which shows that the errors of row 9 are not
  // carried into the next one.
  EXPECT_EQ(result.errors[1].fieldErrors,
            (std::vector<ExcelImportFieldError>{{"Столбец E (Дата рождения)", "некорректный формат даты"}}));
}

}  // namespace
}  // namespace klemvora
