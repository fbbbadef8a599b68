#pragma once

// Reads the first sheet of an .xlsx workbook (a zip of XML parts) from
// memory. The file comes from the user and may be damaged or hostile, so
// every size is capped while reading: the file itself, each part as it is
// inflated (never trusting the sizes the zip directory claims) and the
// number of cells kept. Nothing is sized from the sheet's own dimension
// attribute, and XML with a document type declaration is refused, so no
// entity is ever expanded.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace klemvora::xlsx {

// A file that is no workbook, a damaged one, or one past a cap. The
// message is Russian and meant for the user.
class XlsxError : public AppError {
 public:
  using AppError::AppError;
};

enum class CellKind {
  text,      // a shared, inline or formula string, or an error value like "#N/A"
  integer,   // a number written without a fraction or exponent
  decimal,   // any other number
  date,      // a number whose format shows a date only
  dateTime,  // a number whose format shows a date and a time
  time,      // a number whose format shows a time only
  boolean,
  formula,   // a formula without a stored result; `text` is the formula
};

struct Cell {
  // 0 for column A.
  std::uint32_t column = 0;
  CellKind kind = CellKind::text;
  // The value's text form: the string itself; a number in its shortest
  // exact form ("42", "1.5", "79001234567"); "true" or "false"; a date as
  // "yyyy-MM-dd", a date and time as "yyyy-MM-ddTHH:mm:ss", a time as
  // "HH:mm:ss".
  std::string text{};
  // Numbers, dates and times: the stored value. Date kinds count days from
  // 1899-12-30 whatever date system the workbook uses.
  double number = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Row {
  // 1 for the sheet's first row.
  std::uint32_t number = 0;
  // The cells that hold a value, left to right.
  std::vector<Cell> cells{};
};

struct Sheet {
  std::string name{};
  // The number of the last row that holds a value; 0 for an empty sheet.
  std::uint32_t rowCount = 0;
  // The rows that hold a value, top to bottom; rows without one are left
  // out, so the rows are sparse.
  std::vector<Row> rows{};
};

struct ReadLimits {
  // The file as chosen.
  std::size_t maxFileBytes = 32u << 20;
  // Each part of the workbook once inflated.
  std::size_t maxPartBytes = 128u << 20;
  // Cells with a value kept from the sheet.
  std::size_t maxCells = 1'000'000;
  // Cells in column `maxColumns` (0-based) and beyond are skipped as if
  // they were empty.
  std::uint32_t maxColumns = 16'384;
};

// The first sheet of the workbook in `bytes`, or none when the workbook
// names no sheet. Throws XlsxError for anything else that keeps it from
// being read.
[[nodiscard]] std::optional<Sheet> readFirstSheet(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

// Whether a number format code shows a date or a time ("dd.mm.yyyy",
// "[h]:mm"); quoted text, escaped characters and colour or locale tags
// don't count.
[[nodiscard]] CellKind kindOfNumberFormat(std::string_view formatCode);

}  // namespace klemvora::xlsx
