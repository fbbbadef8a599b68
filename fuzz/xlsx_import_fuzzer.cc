// Feeds arbitrary bytes to the student import: as a workbook through the
// .xlsx reader and the row checks, and, for inputs that are no zip, as one
// sheet row of tab-separated cells (text cells, or number cells for texts
// that start with '#'), so the row checks and the date forms are explored
// without the zip in the way. Nothing may crash, leak or read out of
// bounds, and every outcome must keep the result's own rules.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "features/students/domain/student_import_parser.h"

namespace {

using namespace std::chrono;
using klemvora::StudentImportSheet;

constexpr year_month_day kToday = 2026y / December / 17d;

void check(const StudentImportSheet& r) {
  if (r.errors.size() > klemvora::kStudentImportShownErrorRows) std::abort();
  if (r.totalErrorRowsCount < static_cast<std::int64_t>(r.errors.size()) && r.errors.at(0).rowNumber != 0) std::abort();
  for (const auto& row : r.validRows) {
    if (row.firstName.empty() || row.phones.size() > 5) std::abort();
  }
}

klemvora::xlsx::Sheet rowOf(std::string_view text) {
  klemvora::xlsx::Row row{.number = 1};
  std::uint32_t column = 0;
  for (std::size_t start = 0; start <= text.size() && column < 20; ++column) {
    std::size_t end = text.find('\t', start);
    if (end == std::string_view::npos) end = text.size();
    std::string cell(text.substr(start, end - start));
    if (!cell.empty()) {
      klemvora::xlsx::Cell c{.column = column, .text = cell};
      if (cell[0] == '#') {
        c.kind = klemvora::xlsx::CellKind::decimal;
        c.number = std::strtod(cell.c_str() + 1, nullptr);
      }
      row.cells.push_back(std::move(c));
    }
    start = end + 1;
  }
  klemvora::xlsx::Sheet sheet;
  if (!row.cells.empty()) {
    sheet.rowCount = 1;
    sheet.rows.push_back(std::move(row));
  }
  return sheet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    check(klemvora::parseStudentImportFile(bytes, kToday));
  } else {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(klemvora::parseStudentImportSheet(rowOf(text), kToday));
  }
  return 0;
}
