#pragma once

// Workbooks for tests: written by libxlsxwriter as a spreadsheet program
// would, or put together part by part in a zip for the damaged and hostile
// shapes no writer makes.

#include <xlsxwriter.h>
#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace klemvora::testing {

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// A zip of the given entries, deflated, in memory.
inline std::vector<std::uint8_t> zipOf(const ZipEntries& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  zip_source_keep(buffer);
  for (const auto& [name, content] : entries) {
    // libzip copies nothing: the strings outlive zip_close below.
    zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (zip_file_add(archive, name.c_str(), s, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip_file_add");
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  std::vector<std::uint8_t> bytes;
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  bytes.resize(static_cast<std::size_t>(size));
  zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

struct WorkbookParts {
  std::string sheetData;           // the rows inside <sheetData>
  std::string sharedStrings = "";  // <si> items; no part when empty
  std::string numFmts = "";        // <numFmt> items
  std::string cellXfs = R"(<xf numFmtId="0"/>)";
  std::string workbookPr = "";     // attributes of <workbookPr>
  std::string sheetPrefix = "";    // a DOCTYPE or the like before <worksheet>
};

// The smallest workbook a reader must accept, with one sheet "Лист1".
inline ZipEntries workbookEntries(const WorkbookParts& p) {
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  const std::string rns = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  ZipEntries e;
  e.emplace_back("[Content_Types].xml", R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)");
  e.emplace_back("_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" + rel + R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)");
  e.emplace_back("xl/workbook.xml", R"(<?xml version="1.0" encoding="UTF-8"?><workbook )" + ns + " " + rns + "><workbookPr " + p.workbookPr + R"(/><sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>)");
  std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" + rel + R"(worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type=")" + rel + R"(styles" Target="/xl/styles.xml"/>)";
  if (!p.sharedStrings.empty()) rels += R"(<Relationship Id="rId3" Type=")" + rel + R"(sharedStrings" Target="sharedStrings.xml"/>)";
  e.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  e.emplace_back("xl/styles.xml", "<styleSheet " + ns + "><numFmts>" + p.numFmts + "</numFmts><cellXfs>" + p.cellXfs + "</cellXfs></styleSheet>");
  if (!p.sharedStrings.empty()) e.emplace_back("xl/sharedStrings.xml", "<sst " + ns + ">" + p.sharedStrings + "</sst>");
  e.emplace_back("xl/worksheets/sheet1.xml", p.sheetPrefix + "<worksheet " + ns + "><sheetData>" + p.sheetData + "</sheetData></worksheet>");
  return e;
}

inline std::vector<std::uint8_t> workbookOf(const WorkbookParts& parts) { return zipOf(workbookEntries(parts)); }

// A workbook written by libxlsxwriter: `fill` writes the first sheet.
// `inlineStrings` writes strings inline (its constant-memory mode) in place
// of the shared string table.
template <class Fill>
std::vector<std::uint8_t> writeWorkbook(Fill fill, bool inlineStrings = false) {
  TempDir dir;
  const std::string path = dir.file("book.xlsx");
  lxw_workbook_options options{};
  options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
  options.tmpdir = const_cast<char*>(dir.path().c_str());
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  fill(book, sheet);
  if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("workbook_close");
  return readBytes(path);
}

}  // namespace klemvora::testing
