/*
 * Reads the first sheet of a workbook held in memory into rows of typed cells. The package
 * relationships lead to the workbook part, whose own relationships lead to the shared strings, the
 * styles and the sheet. Strings and style kinds are loaded before the sheet, because its cells
 * refer to both by index. Parts are inflated whole, parsed in place and searched by local name.
 * Damage and exceeded limits are reported by throwing XlsxError, so resources are held by objects
 * that release them on unwinding.
 */
#include "platform/xlsx/xlsx_reader.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/loaded_library.h"
#include "platform/str_cat.h"

namespace klemvora::xlsx {
namespace {

constexpr const char* kNotAWorkbook = "файл не является книгой Excel (.xlsx)";
constexpr const char* kDamaged = "файл повреждён";
constexpr std::uint32_t kSheetRows = 1'048'576;
constexpr std::uint32_t kSheetColumns = 16'384;
// 9999-12-31, the last day a workbook can show.
constexpr double kLastSerialDay = 2'958'465;
// The 1904 date system starts this many days after the 1900 one.
constexpr double kDays1904 = 1462;

[[noreturn]] void fail(const std::string& message) { throw XlsxError(message); }

// Shifting by 20 divides by 1,048,576 and rounds down, so a limit of 1.5 MiB would be shown as
// "1".
std::string megabytes(std::size_t bytes) { return std::to_string(bytes >> 20); }

// libzip brings OpenSSL's libcrypto and libbz2 with it, which would cost
// every start-up their loading and pages for an import that few starts do.
// So the first workbook read loads it, and every call goes through this table.
struct Zip {
  // decltype takes each signature from zip.h, so calls through the table are type-checked like
  // direct ones.
  decltype(&zip_error_init) errorInit;
  decltype(&zip_error_fini) errorFini;
  decltype(&zip_source_buffer_create) sourceBufferCreate;
  decltype(&zip_source_free) sourceFree;
  decltype(&zip_open_from_source) openFromSource;
  decltype(&zip_discard) discard;
  decltype(&zip_name_locate) nameLocate;
  decltype(&zip_fopen_index) fileOpenIndex;
  decltype(&zip_fread) fileRead;
  decltype(&zip_fclose) fileClose;
};

// Loads libzip once, on whichever thread asks first; the others wait.
const Zip& loadZip() {
  // The result is a function-local static, so a load failure it records is kept too: later calls
  // throw the same message without trying again.
  static const LibraryTable<Zip> load = loadTable<Zip>("libzip.so.4", [](LoadedLibrary& library, Zip& zip) {
    library.find("zip_error_init", zip.errorInit);
    library.find("zip_error_fini", zip.errorFini);
    library.find("zip_source_buffer_create", zip.sourceBufferCreate);
    library.find("zip_source_free", zip.sourceFree);
    library.find("zip_open_from_source", zip.openFromSource);
    library.find("zip_discard", zip.discard);
    library.find("zip_name_locate", zip.nameLocate);
    library.find("zip_fopen_index", zip.fileOpenIndex);
    library.find("zip_fread", zip.fileRead);
    library.find("zip_fclose", zip.fileClose);
  });
  if (!load.failure.empty()) fail(strCat("библиотека чтения .xlsx недоступна: ", load.failure));
  return load.table;
}

// The workbook's zip, opened over the caller's bytes.
class Archive {
 public:
  // Neither the bytes nor the limits are copied: both must outlive the archive. The 0 passed to
  // sourceBufferCreate tells libzip not to free the buffer, which stays the caller's.
  Archive(std::span<const std::uint8_t> bytes, const ReadLimits& limits) : zip_(loadZip()), limits_(limits) {
    zip_error_t error;
    zip_.errorInit(&error);
    zip_source_t* source = zip_.sourceBufferCreate(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) fail(kNotAWorkbook);
    archive_ = zip_.openFromSource(source, ZIP_RDONLY, &error);
    zip_.errorFini(&error);
    // A successful open hands the source over to the archive. After a failed one it still belongs
    // to this code, and the destructor does not run for a constructor that throws, so it is freed
    // here.
    if (archive_ == nullptr) {
      zip_.sourceFree(source);
      fail(kNotAWorkbook);
    }
  }
  ~Archive() {
    // Discarding closes the archive without writing anything back and releases its source.
    if (archive_ != nullptr) zip_.discard(archive_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // The inflated part, or none when the zip has no such entry. Part names
  // are matched without regard to case, as the package format says.
  [[nodiscard]] std::optional<std::string> read(const std::string& name) const {
    const zip_int64_t index = zip_.nameLocate(archive_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    zip_file_t* file = zip_.fileOpenIndex(archive_, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) fail(kDamaged);
    // Closes the entry on every way out, including the throws in the loop below.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> closer(file, zip_.fileClose);
    // Grown as it inflates: the size the directory claims may lie.
    std::string content;
    char chunk[64 * 1024];
    for (;;) {
      const zip_int64_t n = zip_.fileRead(file, chunk, sizeof chunk);
      if (n < 0) fail(kDamaged);
      if (n == 0) break;
      // Checked before appending, so `content` never grows past the limit. The limit applies to
      // each part by itself, not to the sum of the parts.
      if (content.size() + static_cast<std::size_t>(n) > limits_.maxPartBytes) {
        fail(strCat("содержимое файла больше ", megabytes(limits_.maxPartBytes), " МБ"));
      }
      content.append(chunk, static_cast<std::size_t>(n));
    }
    return content;
  }

 private:
  const Zip& zip_;
  const ReadLimits& limits_;
  zip_t* archive_ = nullptr;
};

std::string_view localName(const char* name) {
  // "x:row" gives "row", and a name without a colon comes back whole. The view points into the
  // given name and is valid only as long as that is.
  std::string_view n(name);
  const std::size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Producers differ in namespace prefixes ("x:row"), so elements and
// attributes are found by their local names.
pugi::xml_node child(pugi::xml_node parent, std::string_view name) {
  // Looks at direct children only and returns the first match. A null parent has no children and
  // gives a null node, so lookups can be chained and tested once at the end.
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && localName(n.name()) == name) return n;
  }
  return {};
}

pugi::xml_attribute attribute(pugi::xml_node node, std::string_view name) {
  // When nothing matches, the null attribute reads as empty text or as the default passed to
  // as_uint and as_llong, which callers use instead of testing for presence.
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    if (localName(a.name()) == name) return a;
  }
  return {};
}

// The relationship id attribute ("r:id"), which always has a prefix.
pugi::xml_attribute relationshipId(pugi::xml_node node) {
  // A plain lookup by local name would also accept an unprefixed "id", so the colon is required
  // here.
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view n(a.name());
    if (n.find(':') != std::string_view::npos && localName(a.name()) == "id") return a;
  }
  return {};
}

template <class Visit>
void forEachChild(pugi::xml_node parent, std::string_view name, Visit visit) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && localName(n.name()) == name) visit(n);
  }
}

// Parses a part in place. A document type declaration is refused: it is
// what entity expansion attacks need, and no workbook has one.
void parseXml(pugi::xml_document& doc, std::string& content) {
  // pugixml drops document type declarations by default; parse_doctype keeps them as nodes so that
  // the loop below can find them. parse_ws_pcdata_single keeps text that is only whitespace when
  // it is the sole content, so a string item of one space stays a space.
  const unsigned flags = pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single;
  // The tree points into `content`, which the parser also modifies. The string must therefore
  // outlive the document and stay untouched, which is why callers declare it before the document.
  const pugi::xml_parse_result result = doc.load_buffer_inplace(content.data(), content.size(), flags);
  if (!result) fail(kDamaged);
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) fail("файл содержит объявление типа документа (DTD), такие файлы не читаются");
  }
}

// The folder of a part: "xl/" for "xl/workbook.xml".
std::string folderOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target as a part name: absolute targets start at the
// package root, others at the source part's folder; "." and ".." segments
// are resolved.
std::string resolveTarget(const std::string& folder, std::string_view target) {
  // From the folder "xl/", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml",
  // "/xl/styles.xml" becomes "xl/styles.xml" and "../a.xml" becomes "a.xml".
  std::string joined = target.starts_with('/') ? std::string(target.substr(1)) : folder + std::string(target);
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string segment = joined.substr(start, end - start);
    if (segment == "..") {
      // A ".." with nothing left to remove is ignored, so a target cannot climb above the package
      // root.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string part;
  for (const std::string& s : segments) part += part.empty() ? s : "/" + s;
  return part;
}

struct Relationships {
  // id → part name
  std::unordered_map<std::string, std::string> targets;
  // the first target of each type's last word ("officeDocument", "styles")
  std::unordered_map<std::string, std::string> byType;
};

Relationships readRelationships(const Archive& zip, const std::string& relsPart, const std::string& sourceFolder) {
  Relationships rels;
  std::optional<std::string> content = zip.read(relsPart);
  // A missing relationships part gives empty maps rather than an error; the callers decide whether
  // what they look up is required.
  if (!content) return rels;
  pugi::xml_document doc;
  parseXml(doc, *content);
  forEachChild(child(doc, "Relationships"), "Relationship", [&](pugi::xml_node r) {
    // An external target is an address outside the package, not a part name.
    if (std::string_view(attribute(r, "TargetMode").value()) == "External") return;
    const std::string target = resolveTarget(sourceFolder, attribute(r, "Target").value());
    // emplace keeps the first entry when an Id occurs twice, and likewise for the types below.
    rels.targets.emplace(attribute(r, "Id").value(), target);
    std::string_view type = attribute(r, "Type").value();
    // A type ending in "/relationships/styles" is filed under "styles". Without a slash, npos + 1
    // wraps to 0 and the whole text is kept.
    type = type.substr(type.rfind('/') + 1);
    rels.byType.emplace(std::string(type), target);
  });
  return rels;
}

// The text of a string item (<si> or <is>): its plain <t>, or its rich-text
// runs joined; phonetic guides are no part of it.
std::string stringItemText(pugi::xml_node item) {
  std::string text;
  for (pugi::xml_node n = item.first_child(); n; n = n.next_sibling()) {
    const std::string_view name = localName(n.name());
    if (name == "t") {
      text += n.child_value();
    } else if (name == "r") {
      // A run without a <t> adds nothing, since the null node's value is an empty string.
      text += child(n, "t").child_value();
    }
  }
  return text;
}

std::vector<std::string> readSharedStrings(const Archive& zip, const std::string& part) {
  std::vector<std::string> strings;
  std::optional<std::string> content = zip.read(part);
  if (!content) return strings;
  pugi::xml_document doc;
  parseXml(doc, *content);
  // Cells name a string by its position, so items without text are added too; skipping one would
  // shift every later index.
  forEachChild(child(doc, "sst"), "si", [&](pugi::xml_node si) { strings.push_back(stringItemText(si)); });
  return strings;
}

// Sets `kind` only when it returns true. readStyleKinds relies on this: its preset decimal stays
// for an id outside these ranges.
bool isBuiltInDateFormat(long id, CellKind& kind) {
  if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) {
    kind = CellKind::date;
    return true;
  }
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) {
    kind = CellKind::time;
    return true;
  }
  if (id == 22) {
    kind = CellKind::dateTime;
    return true;
  }
  return false;
}

// The kind of number each cell style shows, by its index in cellXfs.
std::vector<CellKind> readStyleKinds(const Archive& zip, const std::string& part) {
  std::vector<CellKind> kinds;
  std::optional<std::string> content = zip.read(part);
  if (!content) return kinds;
  pugi::xml_document doc;
  parseXml(doc, *content);
  const pugi::xml_node styleSheet = child(doc, "styleSheet");
  std::unordered_map<long, CellKind> custom;
  forEachChild(child(styleSheet, "numFmts"), "numFmt", [&](pugi::xml_node f) {
    // Formats the file declares are collected before the styles are walked and are looked up
    // first, so a declared format wins over the built-in meaning of the same id.
    custom[attribute(f, "numFmtId").as_llong(-1)] = kindOfNumberFormat(attribute(f, "formatCode").value());
  });
  forEachChild(child(styleSheet, "cellXfs"), "xf", [&](pugi::xml_node xf) {
    const long id = static_cast<long>(attribute(xf, "numFmtId").as_llong(0));
    CellKind kind = CellKind::decimal;
    if (const auto it = custom.find(id); it != custom.end()) {
      kind = it->second;
    } else {
      (void)isBuiltInDateFormat(id, kind);
    }
    // Every <xf> adds exactly one entry, even for an ordinary number, so positions keep matching
    // the style index in a cell.
    kinds.push_back(kind);
  });
  return kinds;
}

// "B12" → column 1, row 12; false for anything else.
bool parseReference(std::string_view ref, std::uint32_t& column, std::uint32_t& row) {
  // Letters count in base 26 with A as 1: "AB12" gives 1 * 26 + 2 = 28, returned as the zero-based
  // column 27, with row 12. At most three letters are taken, so the sum cannot overflow; a fourth
  // is left to the number parser, which rejects it.
  std::size_t i = 0;
  std::uint32_t col = 0;
  while (i < ref.size() && i < 3 && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + static_cast<std::uint32_t>(ref[i++] - 'A' + 1);
  if (i == 0 || col > kSheetColumns) return false;
  std::uint32_t r = 0;
  const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
  // The digits must reach the end of the text, so "B12x" fails. The outputs are written only after
  // all checks, so a failed call leaves them as they were.
  if (ec != std::errc() || end != ref.data() + ref.size() || r == 0 || r > kSheetRows) return false;
  column = col - 1;
  row = r;
  return true;
}

std::string twoDigits(unsigned v) {
  char buf[3] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10), 0};
  return buf;
}

// The text form of a date serial: the calendar day of its whole days after
// 1899-12-30, and the time of its fraction to the nearest second.
std::string serialText(double serial, CellKind kind) {
  using namespace std::chrono;
  // Serial 1.5 has day 1 and 43,200 seconds, which gives "1899-12-31T12:00:00"; as a time alone it
  // gives "12:00:00".
  std::int64_t day = static_cast<std::int64_t>(std::floor(serial));
  std::int64_t seconds = std::llround((serial - static_cast<double>(day)) * 86'400.0);
  // Rounding can reach a full day: a fraction within half a second of midnight yields 86,400. It
  // is carried into the next day, as the hour would otherwise print as 24.
  if (seconds >= 86'400) {
    ++day;
    seconds -= 86'400;
  }
  const year_month_day ymd{sys_days{1899y / December / 30} + days(day)};
  // Leaves room for a five-digit year, which the carry above produces when the last half second of
  // 9999-12-31 rounds up.
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  const std::string time = strCat(twoDigits(static_cast<unsigned>(seconds / 3600)), ":",
                                  twoDigits(static_cast<unsigned>(seconds / 60 % 60)), ":",
                                  twoDigits(static_cast<unsigned>(seconds % 60)));
  if (kind == CellKind::date) return date;
  if (kind == CellKind::time) return time;
  return strCat(date, "T", time);
}

// The shortest text that reads back as the same double.
std::string numberText(double value) {
  // to_chars ignores the locale, so the decimal separator is always a point, and 32 bytes hold the
  // shortest form of any double.
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// An ISO date of a "d" cell as a serial day count, or none.
std::optional<double> isoSerial(std::string_view text) {
  using namespace std::chrono;
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  // Only the first ten characters are read, so text after the date does not change the count:
  // "2024-01-01" and "2024-01-01T12:00" both give 45292.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (std::from_chars(text.data(), text.data() + 4, y).ptr != text.data() + 4) return std::nullopt;
  // Comparing the end pointer makes each field use its full width, so a one-digit month followed
  // by a space is refused.
  if (std::from_chars(text.data() + 5, text.data() + 7, m).ptr != text.data() + 7) return std::nullopt;
  if (std::from_chars(text.data() + 8, text.data() + 10, d).ptr != text.data() + 10) return std::nullopt;
  const year_month_day ymd{year{y}, month{m}, day{d}};
  // The fields can be numbers and still name no day, such as 30 February.
  if (!ymd.ok()) return std::nullopt;
  return static_cast<double>((sys_days{ymd} - sys_days{1899y / December / 30}).count());
}

struct SheetContext {
  // Held by reference, so both vectors must outlive the context; readFirstSheet keeps them as
  // locals for that long.
  const std::vector<std::string>& sharedStrings;
  const std::vector<CellKind>& styleKinds;
  bool date1904 = false;
};

// The value of a <c> element, or none when it holds none.
std::optional<Cell> readCell(pugi::xml_node c, const SheetContext& context) {
  // A cell without a type reads as an empty view here and falls through to the number branch at
  // the end.
  const std::string_view type = attribute(c, "t").value();
  const pugi::xml_node v = child(c, "v");
  const pugi::xml_node f = child(c, "f");
  Cell cell;
  if (type == "inlineStr") {
    const pugi::xml_node is = child(c, "is");
    if (!is) return std::nullopt;
    cell.text = stringItemText(is);
    return cell;
  }
  if (!v) {
    // Without a stored result, a formula is returned as its own text; with one, the result is read
    // below like any other value and the formula is ignored.
    if (!f) return std::nullopt;
    cell.kind = CellKind::formula;
    cell.text = f.child_value();
    return cell;
  }
  const std::string_view value = v.child_value();
  if (type == "s") {
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
    // An index that is not entirely digits, or lies past the last string, means the parts do not
    // match, so reading stops instead of returning a wrong text.
    if (ec != std::errc() || end != value.data() + value.size() || index >= context.sharedStrings.size()) {
      fail(kDamaged);
    }
    cell.text = context.sharedStrings[index];
    return cell;
  }
  if (type == "str" || type == "e") {
    // Formula strings and error values such as "#DIV/0!" carry their text in place, not as an
    // index.
    cell.text = std::string(value);
    return cell;
  }
  if (type == "b") {
    cell.kind = CellKind::boolean;
    cell.number = value == "1" || value == "true" ? 1 : 0;
    cell.text = cell.number != 0 ? "true" : "false";
    return cell;
  }
  if (type == "d") {
    const std::optional<double> serial = isoSerial(value);
    // A date that cannot be read is not treated as damage: its text is kept without a date kind or
    // a serial.
    if (!serial) {
      cell.text = std::string(value);
      return cell;
    }
    cell.kind = value.size() > 10 ? CellKind::dateTime : CellKind::date;
    cell.number = *serial;
    cell.text = std::string(value);
    return cell;
  }
  if (!type.empty() && type != "n") fail(kDamaged);

  // A number. Whole numbers written as such keep every digit.
  std::int64_t whole = 0;
  // Tried as an integer first because a double is exact only up to 2^53: 9007199254740993 keeps
  // its last digit in `text`, while `number` holds the nearest double. Text with a point or
  // exponent, or beyond 64 bits, goes to the branch below, where "5.0" becomes a decimal with the
  // text "5".
  if (const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), whole);
      ec == std::errc() && end == value.data() + value.size()) {
    cell.kind = CellKind::integer;
    cell.number = static_cast<double>(whole);
    cell.text = std::to_string(whole);
  } else {
    double number = 0;
    const auto [end2, ec2] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars accepts "inf" and "nan", so finiteness needs its own test.
    if (ec2 != std::errc() || end2 != value.data() + value.size() || !std::isfinite(number)) fail(kDamaged);
    cell.kind = CellKind::decimal;
    cell.number = number;
    cell.text = numberText(number);
  }
  // A cell without a style uses style 0. An index past the table counts as decimal, which leaves
  // the kind found above alone, so an integer stays an integer.
  const std::size_t style = attribute(c, "s").as_uint(0);
  const CellKind shown = style < context.styleKinds.size() ? context.styleKinds[style] : CellKind::decimal;
  if (shown == CellKind::date || shown == CellKind::dateTime || shown == CellKind::time) {
    // Moves the serial to the 1900 base that serialText counts from: 43830 in a 1904 workbook
    // becomes 45292, which is 2024-01-01.
    const double serial = cell.number + (context.date1904 ? kDays1904 : 0);
    // Out of the calendar a workbook shows, the number stays a number.
    if (serial >= 0 && serial < kLastSerialDay + 1) {
      cell.kind = shown;
      cell.number = serial;
      cell.text = serialText(serial, shown);
    }
  }
  return cell;
}

// Takes the text by value because parsing rewrites it in place; the parameter lives as long as the
// tree that points into it.
Sheet readSheet(std::string content, const SheetContext& context, const ReadLimits& limits) {
  pugi::xml_document doc;
  parseXml(doc, content);
  const pugi::xml_node data = child(child(doc, "worksheet"), "sheetData");
  Sheet sheet;
  std::size_t cells = 0;
  bool sorted = true;
  std::uint32_t previousRow = 0;
  for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
    if (r.type() != pugi::node_element || localName(r.name()) != "row") continue;
    // Rows and cells may leave out their references: then each follows the
    // one before.
    std::uint32_t rowNumber = attribute(r, "r").as_uint(previousRow + 1);
    // A row number that does not parse reads as 0 and is refused here as well.
    if (rowNumber == 0 || rowNumber > kSheetRows) fail(kDamaged);
    Row row{.number = rowNumber};
    std::uint32_t nextColumn = 0;
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || localName(c.name()) != "c") continue;
      std::uint32_t column = nextColumn;
      if (const pugi::xml_attribute ref = attribute(c, "r")) {
        std::uint32_t refRow = 0;
        // The row in a cell's reference must agree with the row that holds it. `column` is
        // replaced only when the reference parses, so a cell without one keeps the running
        // position.
        if (!parseReference(ref.value(), column, refRow) || refRow != rowNumber) fail(kDamaged);
      }
      if (column >= kSheetColumns) fail(kDamaged);
      nextColumn = column + 1;
      // Skipped only after the reference check and the advance of nextColumn, so the following
      // cells keep their places. Columns past the limit do not count towards maxCells.
      if (column >= limits.maxColumns) continue;
      std::optional<Cell> cell = readCell(c, context);
      if (!cell) continue;
      if (++cells > limits.maxCells) fail(strCat("в файле больше ", std::to_string(limits.maxCells), " ячеек"));
      cell->column = column;
      // Equality counts as unsorted too, so a repeated column also reaches the clean-up below.
      // Files already in order skip the sorting altogether.
      if (!row.cells.empty() && row.cells.back().column >= column) sorted = false;
      row.cells.push_back(std::move(*cell));
    }
    if (rowNumber <= previousRow) sorted = false;
    previousRow = rowNumber;
    // Rows without values are dropped, so row numbers in the result may have gaps, and rowCount is
    // the highest row that holds a value, not the number of rows stored.
    if (row.cells.empty()) continue;
    sheet.rowCount = std::max(sheet.rowCount, rowNumber);
    sheet.rows.push_back(std::move(row));
  }
  if (!sorted) {
    // Out of order or repeated: put rows and cells in order, the first
    // occurrence of a place winning.
    std::stable_sort(sheet.rows.begin(), sheet.rows.end(), [](const Row& a, const Row& b) { return a.number < b.number; });
    std::vector<Row> merged;
    for (Row& row : sheet.rows) {
      if (!merged.empty() && merged.back().number == row.number) {
        for (Cell& c : row.cells) merged.back().cells.push_back(std::move(c));
      } else {
        merged.push_back(std::move(row));
      }
    }
    for (Row& row : merged) {
      std::stable_sort(row.cells.begin(), row.cells.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
      const auto dup = std::unique(row.cells.begin(), row.cells.end(),
                                   [](const Cell& a, const Cell& b) { return a.column == b.column; });
      row.cells.erase(dup, row.cells.end());
    }
    sheet.rows = std::move(merged);
  }
  return sheet;
}

}  // namespace

// Scans the first section of a format code for date and time letters, stepping over quoted,
// escaped and bracketed text so that its letters do not count. "dd.mm.yyyy" gives a date, "hh:mm"
// a time, and 0" d" stays decimal because its d is quoted.
CellKind kindOfNumberFormat(std::string_view code) {
  bool date = false;
  bool time = false;
  bool month = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char ch = code[i];
    if (ch == '"') {
      const std::size_t close = code.find('"', i + 1);
      // An unclosed quote or bracket ends the scan, and the letters found before it decide.
      if (close == std::string_view::npos) break;
      i = close;
    } else if (ch == '\\' || ch == '_' || ch == '*') {
      ++i;  // the next character is shown as it is, or is padding
    } else if (ch == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      // [h], [mm], [ss] are elapsed times; [Red], [$-419] and the like are not.
      const std::string_view tag = code.substr(i + 1, close - i - 1);
      // "[h]:mm" becomes a time through this tag alone, and its "mm" then counts as minutes.
      if (!tag.empty() && tag.find_first_not_of("hHmMsS") == std::string_view::npos) time = true;
      i = close;
    } else if (ch == ';') {
      break;  // the first section decides
    } else {
      switch (ch) {
        case 'y': case 'Y': case 'd': case 'D': date = true; break;
        case 'h': case 'H': case 's': case 'S': time = true; break;
        // Only noted for now, since the hours or seconds that settle its meaning may come later,
        // as in "mm:ss".
        case 'm': case 'M': month = true; break;
        default: break;
      }
    }
  }
  // "m" is minutes beside hours or seconds, and a month otherwise.
  if (month && !time) date = true;
  if (date && time) return CellKind::dateTime;
  if (date) return CellKind::date;
  if (time) return CellKind::time;
  return CellKind::decimal;
}

// Returns no value only for a workbook that lists no sheets; an unreadable one throws.
std::optional<Sheet> readFirstSheet(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  // Checked before the archive is opened, so an oversized file is refused without loading libzip.
  if (bytes.size() > limits.maxFileBytes) fail(strCat("размер файла больше ", megabytes(limits.maxFileBytes), " МБ"));
  const Archive zip(bytes, limits);

  const Relationships packageRels = readRelationships(zip, "_rels/.rels", "");
  const auto office = packageRels.byType.find("officeDocument");
  // A package whose relationships do not name the main part is tried under the usual part name.
  const std::string workbookPart = office != packageRels.byType.end() ? office->second : "xl/workbook.xml";
  std::optional<std::string> workbookXml = zip.read(workbookPart);
  if (!workbookXml) fail(kNotAWorkbook);
  pugi::xml_document workbook;
  parseXml(workbook, *workbookXml);
  const pugi::xml_node root = child(workbook, "workbook");
  if (!root) fail(kNotAWorkbook);

  const pugi::xml_node first = child(child(root, "sheets"), "sheet");
  if (!first) return std::nullopt;
  // A view into the text of `workbook`, which stays alive until the function returns.
  const std::string_view date1904 = attribute(child(root, "workbookPr"), "date1904").value();

  const std::string folder = folderOf(workbookPart);
  // For "xl/workbook.xml" this gives "xl/_rels/workbook.xml.rels".
  const std::string relsPart = strCat(folder, "_rels/", workbookPart.substr(folder.size()), ".rels");
  const Relationships rels = readRelationships(zip, relsPart, folder);
  const auto sheetTarget = rels.targets.find(relationshipId(first).value());
  // Sheet files are found only through their relationship id; a listed sheet whose id leads
  // nowhere is damage, not an empty workbook.
  if (sheetTarget == rels.targets.end()) fail(kDamaged);

  const auto partOfType = [&](const char* type) {
    const auto it = rels.byType.find(type);
    return it != rels.byType.end() ? it->second : std::string();
  };
  const std::vector<std::string> sharedStrings = readSharedStrings(zip, partOfType("sharedStrings"));
  const std::vector<CellKind> styleKinds = readStyleKinds(zip, partOfType("styles"));

  std::optional<std::string> sheetXml = zip.read(sheetTarget->second);
  // Missing strings or styles just leave empty tables, but without the sheet part there is nothing
  // to read.
  if (!sheetXml) fail(kDamaged);
  const SheetContext context{sharedStrings, styleKinds, date1904 == "1" || date1904 == "true"};
  Sheet sheet = readSheet(std::move(*sheetXml), context, limits);
  // The name is stored in the workbook's sheet list, so readSheet cannot fill it in.
  sheet.name = attribute(first, "name").value();
  return sheet;
}

}  // namespace klemvora::xlsx
