// The .xlsx reader on workbooks written by libxlsxwriter and on zips put
// together by hand: the value kinds and their text forms, sparse rows, and
// the damaged and hostile files it must refuse without reading far.

#include "platform/xlsx/xlsx_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/xlsx_files.h"

namespace klemvora::xlsx {
namespace {

using klemvora::testing::workbookOf;
using klemvora::testing::WorkbookParts;
using klemvora::testing::writeWorkbook;
using klemvora::testing::zipOf;

// Rows are numbered from 1 as in the file, but columns count from 0, so cell D5 is row 5, column
// 3. The result points into the sheet, which must outlive it, and is nullptr when the sheet holds
// no such cell.
const Cell* cellAt(const Sheet& sheet, std::uint32_t row, std::uint32_t column) {
  for (const Row& r : sheet.rows) {
    if (r.number != row) continue;
    for (const Cell& c : r.cells) {
      if (c.column == column) return &c;
    }
  }
  return nullptr;
}

// Turns a refusal into its message so that tests can compare plain strings. A read that succeeds,
// even one that finds no sheet, gives "no error"; an exception of another type passes through and
// fails the test.
std::string readError(const std::vector<std::uint8_t>& bytes, const ReadLimits& limits = {}) {
  try {
    (void)readFirstSheet(bytes, limits);
  } catch (const XlsxError& e) {
    return e.what();
  }
  return "no error";
}

// Every kind a spreadsheet program writes, in both string storages.
class XlsxWriterKinds : public ::testing::TestWithParam<bool> {};

// The parameter goes to writeWorkbook and picks how strings are stored, inline or shared. The
// expectations are the same for both, so the storage must not show in the result.
TEST_P(XlsxWriterKinds, ReadsEveryKindWithItsTextForm) {
  const std::vector<std::uint8_t> bytes = writeWorkbook(
      [](lxw_workbook* book, lxw_worksheet* ws) {
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "dd.mm.yyyy");
        lxw_format* stamp = workbook_add_format(book);
        format_set_num_format(stamp, "dd.mm.yyyy hh:mm");
        lxw_format* time = workbook_add_format(book);
        format_set_num_format(time, "[h]:mm");
        lxw_format* money = workbook_add_format(book);
        // The d in [Red] and the quoted letter are not date codes, so 12.5 in this format must
        // stay a decimal.
        format_set_num_format(money, "[Red]#,##0.00\"д\"");
        lxw_format* builtIn = workbook_add_format(book);
        // A built-in format is referred to by its number alone, so the reader has to know that 14
        // is a date without seeing a format code.
        format_set_num_format_index(builtIn, 14);
        worksheet_write_string(ws, 0, 0, "  Анна ", nullptr);
        // Too large for 32 bits; the text must keep all eleven digits, with no exponent.
        worksheet_write_number(ws, 0, 1, 79001234567, nullptr);
        worksheet_write_number(ws, 0, 2, 1.5, nullptr);
        worksheet_write_boolean(ws, 0, 3, 1, nullptr);
        lxw_datetime birthday = {1985, 2, 1, 0, 0, 0};
        worksheet_write_datetime(ws, 0, 4, &birthday, date);
        lxw_datetime when = {2024, 3, 5, 9, 30, 0};
        worksheet_write_datetime(ws, 0, 5, &when, stamp);
        // 1.25 days is 30 hours, but a time cell keeps only the part within the day, hence
        // 06:00:00 below.
        worksheet_write_number(ws, 0, 6, 1.25, time);
        worksheet_write_number(ws, 0, 7, 12.5, money);
        worksheet_write_number(ws, 0, 8, 31'079, builtIn);
        // The last argument is the stored result. The reader reports that result, integer 2,
        // rather than the formula.
        worksheet_write_formula_num(ws, 0, 9, "=1+1", nullptr, 2);
        // Row 3 is empty; row 7 holds a value past column C only.
        worksheet_write_string(ws, 2, 0, "Ivan", nullptr);
        // libxlsxwriter counts rows and columns from 0, so this is row 7, column index 20. That
        // column lies beyond the limit of 15 used at the end of the test.
        worksheet_write_number(ws, 6, 20, 5, nullptr);
        worksheet_write_blank(ws, 9, 0, date);
      },
      GetParam());
  const std::optional<Sheet> sheet = readFirstSheet(bytes);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->name, "Sheet1");
  // rowCount is the number of the last row with a value, while rows lists only the rows that hold
  // one: 1, 3 and 7. The blank cell in row 10 adds to neither.
  EXPECT_EQ(sheet->rowCount, 7u) << "a styled blank cell holds no value";
  ASSERT_EQ(sheet->rows.size(), 3u);
  EXPECT_EQ(sheet->rows[1].number, 3u);

  struct Expected {
    std::uint32_t column;
    CellKind kind;
    const char* text;
  };
  const Expected expected[] = {
      {0, CellKind::text, "  Анна "},          {1, CellKind::integer, "79001234567"},
      {2, CellKind::decimal, "1.5"},           {3, CellKind::boolean, "true"},
      {4, CellKind::date, "1985-02-01"},       {5, CellKind::dateTime, "2024-03-05T09:30:00"},
      {6, CellKind::time, "06:00:00"},         {7, CellKind::decimal, "12.5"},
      {8, CellKind::date, "1985-02-01"},       {9, CellKind::integer, "2"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.column);
    const Cell* c = cellAt(*sheet, 1, e.column);
    // Stops before the pointer is used below when the cell is missing; the trace above names the
    // column.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, e.kind);
    EXPECT_EQ(c->text, e.text);
  }
  EXPECT_EQ(cellAt(*sheet, 1, 4)->number, 31'079) << "days since 1899-12-30";
  EXPECT_EQ(cellAt(*sheet, 1, 8)->kind, CellKind::date);
  EXPECT_EQ(cellAt(*sheet, 7, 20)->text, "5");

  // Columns from maxColumns on are as if empty: row 7 disappears.
  const std::optional<Sheet> narrow = readFirstSheet(bytes, {.maxColumns = 15});
  ASSERT_TRUE(narrow);
  // With 15 columns the value at index 20 is dropped, so row 3 becomes the last row and only rows
  // 1 and 3 remain.
  EXPECT_EQ(narrow->rowCount, 3u);
  EXPECT_EQ(narrow->rows.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Strings, XlsxWriterKinds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Inline" : "Shared"; });

// A cell's s attribute is an index from 0 into cellXfs, which leads to the number format: s="1"
// gives the custom date 164 and s="2" the built-in time 21. So 1.25 as a date is day 1,
// 1899-12-31, with the quarter day dropped, and 0.5 as a time is noon.
TEST(XlsxReader, TimeKindsAndExactNumbers) {
  // The kinds read from hand-written parts where the writer above has no
  // way to say them.
  const std::vector<std::uint8_t> bytes = workbookOf({
      .sheetData = R"(<row r="1"><c r="A1" s="1"><v>1.25</v></c><c r="B1" s="2"><v>0.5</v></c>)"
                   R"(<c r="C1"><v>12.5</v></c><c r="D1"><v>7.9001234567E10</v></c><c r="E1" t="b"><v>0</v></c>)"
                   R"(<c r="F1" t="e"><v>#N/A</v></c><c r="G1" t="str"><f>A1&amp;B1</f><v>x</v></c>)"
                   R"(<c r="H1"><f>SUM(A1:B1)</f></c><c r="I1" t="d"><v>1985-02-01</v></c>)"
                   R"(<c r="J1" s="1"><v>-3</v></c><c r="K1" t="s"><v>0</v></c></row>)",
      .sharedStrings = R"(<si><r><t>Ив</t></r><rPh><t>ignored</t></rPh><r><t xml:space="preserve">ан </t></r></si>)",
      .numFmts = R"(<numFmt numFmtId="164" formatCode="d\-m\-yy"/>)",
      .cellXfs = R"(<xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="21"/>)",
  });
  const std::optional<Sheet> sheet = readFirstSheet(bytes);
  ASSERT_TRUE(sheet);
  // Listed in column order from A1 to K1. D1 is a whole number written with an exponent, so it is
  // a decimal with plain digits as text. G1 has a stored result and gives that, while H1 has none
  // and gives the formula itself. K1 joins the two runs of its shared string, skips the phonetic
  // text and keeps the trailing space.
  const std::pair<CellKind, const char*> expected[] = {
      {CellKind::date, "1899-12-31"}, {CellKind::time, "12:00:00"}, {CellKind::decimal, "12.5"},
      {CellKind::decimal, "79001234567"}, {CellKind::boolean, "false"}, {CellKind::text, "#N/A"},
      {CellKind::text, "x"}, {CellKind::formula, "SUM(A1:B1)"}, {CellKind::date, "1985-02-01"},
      {CellKind::integer, "-3"}, {CellKind::text, "Иван "}};
  // The loop indexes both lists together, so a difference in length has to end the test here.
  ASSERT_EQ(sheet->rows.at(0).cells.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sheet->rows[0].cells[i].kind, expected[i].first);
    EXPECT_EQ(sheet->rows[0].cells[i].text, expected[i].second);
  }
  EXPECT_EQ(sheet->rows[0].cells[9].number, -3) << "a negative serial is no date";
}

// The 1904 calendar starts 1462 days later than the usual one, and the reader adds them: 29617 +
// 1462 = 31079, the same number that stands for 1985-02-01 in the other tests.
TEST(XlsxReader, Dates1904AreCountedFromTheSameDay) {
  const std::optional<Sheet> sheet = readFirstSheet(workbookOf({
      .sheetData = R"(<row r="1"><c r="A1" s="1"><v>29617</v></c></row>)",
      .cellXfs = R"(<xf numFmtId="0"/><xf numFmtId="14"/>)",
      .workbookPr = R"(date1904="1")",
  }));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->rows[0].cells[0].text, "1985-02-01");
  EXPECT_EQ(sheet->rows[0].cells[0].number, 31'079);
}

// Rows and cells without references, and ones out of order, land in their
// places; the dimension element is never consulted.
TEST(XlsxReader, MissingReferencesAndOrder) {
  // A cell without a reference takes the column after the one before it, so the cell after C5 is
  // D5. The row written last has no number and follows row 4, which makes it a second part of row
  // 5.
  const std::optional<Sheet> sheet = readFirstSheet(workbookOf({
      .sheetData = R"(<row><c><v>1</v></c><c><v>2</v></c></row><row r="5"><c r="C5"><v>3</v></c><c><v>4</v></c></row>)"
                   R"(<row r="4"><c r="B4"><v>5</v></c><c r="A4"><v>6</v></c></row><row><c r="A5"><v>7</v></c></row>)",
  }));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->rowCount, 5u);
  ASSERT_EQ(sheet->rows.size(), 3u);
  EXPECT_EQ(cellAt(*sheet, 1, 1)->text, "2");
  EXPECT_EQ(cellAt(*sheet, 5, 3)->text, "4");
  // Row 4 is written after row 5 but comes before it here, and A4 likewise comes before B4: rows
  // and cells are sorted by place, not by order in the file.
  EXPECT_EQ(sheet->rows[1].number, 4u);
  EXPECT_EQ(sheet->rows[1].cells[0].text, "6");
  // A row without a number follows the one before (4): its cell joins row 5.
  ASSERT_EQ(sheet->rows[2].cells.size(), 3u);
  EXPECT_EQ(sheet->rows[2].cells[0].text, "7");
}

// A well-formed workbook with an empty sheet list is not an error: the answer is nullopt, not an
// XlsxError. The other zip entries stay as workbookEntries made them, so only the list differs.
TEST(XlsxReader, AWorkbookWithoutSheetsGivesNone) {
  klemvora::testing::ZipEntries entries = klemvora::testing::workbookEntries({});
  for (auto& [name, content] : entries) {
    if (name == "xl/workbook.xml") {
      content = R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets/></workbook>)";
    }
  }
  EXPECT_EQ(readFirstSheet(zipOf(entries)), std::nullopt);
}

// One file that must be refused, with the limits to read it under and the exact message expected.
// The name becomes the test's suffix, so it may hold only letters, digits and underscores, and
// must be unique in the suite.
struct Refusal {
  const char* name;
  std::vector<std::uint8_t> bytes;
  ReadLimits limits;
  const char* message;
  // GoogleTest finds this by argument lookup and prints the name instead of dumping the file's
  // bytes.
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

std::vector<std::uint8_t> textBytes(const std::string& s) { return {s.begin(), s.end()}; }

WorkbookParts sheetOf(std::string data) { return {.sheetData = std::move(data)}; }

class XlsxRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(XlsxRefusals, RefusesWithAClearMessage) { EXPECT_EQ(readError(GetParam().bytes, GetParam().limits), GetParam().message); }

// A valid sheet for the cases where only the cut or the limit may cause the refusal.
const std::string kOneCellRow = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";

// Several cases sit just past a limit: row 1048577 is one more than a sheet can have, shared
// string 1 is asked of a list whose only index is 0, and 1e999 does not fit a double. Sizes in
// messages are in whole megabytes, so a cap of 100 bytes reads as 0 and 2u << 20 bytes as 2.
INSTANTIATE_TEST_SUITE_P(
    Files, XlsxRefusals,
    ::testing::Values(
        Refusal{"Text", textBytes("Имя;Фамилия\nАнна;Иванова\n"), {}, "файл не является книгой Excel (.xlsx)"},
        Refusal{"Empty", {}, {}, "файл не является книгой Excel (.xlsx)"},
        Refusal{"ZipOfSomethingElse", zipOf({{"readme.txt", "hello"}}), {}, "файл не является книгой Excel (.xlsx)"},
        Refusal{"TruncatedZip",
                [] {
                  std::vector<std::uint8_t> b = workbookOf(sheetOf(kOneCellRow));
                  // A zip keeps its directory at the end, so half of the file has lost it and
                  // cannot be opened as an archive.
                  b.resize(b.size() / 2);
                  return b;
                }(),
                {},
                "файл не является книгой Excel (.xlsx)"},
        Refusal{"BrokenXml", workbookOf(sheetOf("<row><c><v>1</v></row>")), {}, "файл повреждён"},
        Refusal{"SharedStringOutOfRange",
                workbookOf({.sheetData = R"(<row r="1"><c r="A1" t="s"><v>1</v></c></row>)", .sharedStrings = "<si><t>a</t></si>"}),
                {},
                "файл повреждён"},
        Refusal{"ReferenceOfAnotherRow", workbookOf(sheetOf(R"(<row r="2"><c r="A3"><v>1</v></c></row>)")), {}, "файл повреждён"},
        Refusal{"RowPastTheSheet", workbookOf(sheetOf(R"(<row r="1048577"><c><v>1</v></c></row>)")), {}, "файл повреждён"},
        Refusal{"NumberThatIsNone", workbookOf(sheetOf(R"(<row r="1"><c r="A1"><v>1e999</v></c></row>)")), {}, "файл повреждён"},
        // An entity that would expand a billion times, were it expanded.
        Refusal{"Doctype",
                workbookOf({.sheetData = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&lol9;</t></is></c></row>)",
                            .sheetPrefix = R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol9 "&lol;&lol;">]>)"}),
                {},
                "файл содержит объявление типа документа (DTD), такие файлы не читаются"},
        Refusal{"FileOverItsCap", workbookOf(sheetOf(kOneCellRow)), {.maxFileBytes = 100}, "размер файла больше 0 МБ"},
        // 4 MiB of one repeated row deflates to a few kilobytes.
        Refusal{"PartOverItsCap",
                [] {
                  std::string rows;
                  // The rows carry no numbers and simply follow one another. At 60,000 they stay
                  // far below the row limit, while the markup alone, over 40 bytes a row, exceeds
                  // the 2 MiB cap on the unpacked part.
                  for (int i = 1; i <= 60'000; ++i) rows += R"(<row><c t="inlineStr"><is><t>aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</t></is></c></row>)";
                  return workbookOf(sheetOf(rows));
                }(),
                {.maxPartBytes = 2u << 20},
                "содержимое файла больше 2 МБ"},
        Refusal{"TooManyCells",
                workbookOf(sheetOf(R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>1</v></c><c r="C1"><v>1</v></c></row>)")),
                {.maxCells = 2},
                "в файле больше 2 ячеек"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only letters that act as date or time codes count. Quoted text, colours, the locale tag [$-419],
// an escaped \d and the d after an underscore are skipped, but [h] still means hours. An m is a
// month by itself and minutes beside h or s. With several sections the first decides, so
// "0;dd.mm.yyyy" is a decimal.
TEST(XlsxReader, NumberFormatKinds) {
  const std::pair<const char*, CellKind> cases[] = {
      {"General", CellKind::decimal},       {"0.00", CellKind::decimal},
      {"#,##0\" мес.\"", CellKind::decimal}, {"[Red]0;[Blue]-0", CellKind::decimal},
      {"dd.mm.yyyy", CellKind::date},       {"[$-419]d mmmm yyyy", CellKind::date},
      {"mmm", CellKind::date},              {"h:mm", CellKind::time},
      {"[h]:mm:ss", CellKind::time},        {"mm:ss", CellKind::time},
      {"d/m/yy h:mm", CellKind::dateTime},  {"\\d0", CellKind::decimal},
      {"0_d", CellKind::decimal},           {"0;dd.mm.yyyy", CellKind::decimal},
  };
  for (const auto& [code, kind] : cases) EXPECT_EQ(kindOfNumberFormat(code), kind) << code;
}

}  // namespace
}  // namespace klemvora::xlsx
