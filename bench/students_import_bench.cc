// Reading students from an .xlsx workbook of 5,000 rows by 15 columns (names,
// gender, a date cell, five phones with comments), written by libxlsxwriter
// into a temporary folder:
//  - ReadSheet5000: the reader alone (zip, shared strings, styles, sheet);
//  - ReadAndParse5000: the reader and every row's checks, as the import
//    page does;
//  - ReadSheet5000Openpyxl: Python's openpyxl reading the same file and
//    visiting every cell's value (read-only mode, its fastest; and the
//    default mode beside it), its processor time measured inside Python,
//    best of 3 (compare it with the CPU column: on a busy machine the wall
//    clock says more about the other processes than about the reading);
//  - WholeImport5000: reading, checking and bulkImportStudents into a new
//    organization's encrypted database (the bulk insert alone, beside its
//    sqlite3 twin, is in students_bench).
// Targets: under 0.5 s and at least 5x faster than openpyxl. Build
// optimised (CMAKE_BUILD_TYPE=Release, no sanitizers).

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "database/app_database.h"
#include "features/students/data/student_repository.h"
#include "features/students/domain/student_import_parser.h"
#include "platform/uuid.h"
#include "platform/xlsx/xlsx_reader.h"

namespace klemvora {
namespace {

constexpr int kRows = 5000;

struct Workbook : bench::TempFolder {
  std::filesystem::path file;
  std::vector<std::uint8_t> bytes;

  Workbook() : TempFolder("kv-bench-import-XXXXXX") {
    file = folder / "students.xlsx";
    lxw_workbook* book = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy");
    const char* first[] = {"Анна", "Борис", "Вера", "Глеб", "Дарья", "Егор", "Жанна"};
    const char* last[] = {"Иванова", "Петров", "Сидорова", "Кузнецов", "Смирнова"};
    const char* genders[] = {"ж", "м", "ж.", "муж", "женский"};
    for (lxw_row_t r = 0; r < kRows; ++r) {
      worksheet_write_string(ws, r, 0, first[r % 7], nullptr);
      worksheet_write_string(ws, r, 1, "Отчество", nullptr);
      worksheet_write_string(ws, r, 2, last[r % 5], nullptr);
      worksheet_write_string(ws, r, 3, genders[r % 5], nullptr);
      const int n = static_cast<int>(r);
      lxw_datetime birthday = {1980 + n % 30, 1 + n % 12, 1 + n % 28, 0, 0, 0};
      worksheet_write_datetime(ws, r, 4, &birthday, date);
      for (lxw_col_t p = 0; p < 5; ++p) {
        const std::string number = "+7 900 " + std::to_string(1'000'000 + r * 5 + p);
        worksheet_write_string(ws, r, 5 + 2 * p, number.c_str(), nullptr);
        worksheet_write_string(ws, r, 6 + 2 * p, p == 0 ? "мама" : "рабочий", nullptr);
      }
    }
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("workbook_close");
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

Workbook& workbook() {
  static Workbook w;
  return w;
}

const std::chrono::year_month_day kToday = std::chrono::year{2026} / 12 / 17;

void ReadSheet5000(benchmark::State& state) {
  const Workbook& w = workbook();
  for (auto _ : state) {
    const std::optional<xlsx::Sheet> sheet = xlsx::readFirstSheet(w.bytes, {.maxColumns = kStudentImportColumns});
    if (!sheet || sheet->rows.size() != kRows) state.SkipWithError("wrong row count");
  }
  state.counters["file_kb"] = static_cast<double>(w.bytes.size()) / 1024;
}

void ReadAndParse5000(benchmark::State& state) {
  const Workbook& w = workbook();
  for (auto _ : state) {
    const StudentImportSheet result = parseStudentImportFile(w.bytes, kToday);
    if (result.validRows.size() != kRows) state.SkipWithError("not every row is valid");
  }
}

// Runs openpyxl on the file; its own best time of three, in seconds.
double openpyxlSeconds(bool readOnly) {
  const std::string script =
      "import sys, time, openpyxl\n"
      "best = None\n"
      "for _ in range(3):\n"
      "    t = time.process_time()\n"
      "    wb = openpyxl.load_workbook(sys.argv[1], read_only=" + std::string(readOnly ? "True" : "False") +
      ", data_only=True)\n"
      "    n = 0\n"
      "    for row in wb.worksheets[0].iter_rows(values_only=True):\n"
      "        for v in row:\n"
      "            n += v is not None\n"
      "    wb.close()\n"
      "    d = time.process_time() - t\n"
      "    best = d if best is None or d < best else best\n"
      "assert n == " + std::to_string(kRows * 15) + ", n\n"
      "print(best)\n";
  const std::filesystem::path scriptFile = workbook().folder / "read.py";
  std::ofstream(scriptFile) << script;
  const std::string command = "/usr/bin/python3 " + scriptFile.string() + " " + workbook().file.string();
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return -1;
  char line[64] = {};
  if (std::fgets(line, sizeof line, pipe.get()) == nullptr) return -1;
  return std::strtod(line, nullptr);
}

void openpyxl(benchmark::State& state, bool readOnly) {
  for (auto _ : state) {
    const double seconds = openpyxlSeconds(readOnly);
    if (seconds <= 0) {
      state.SkipWithError("python3-openpyxl did not run");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
void ReadSheet5000Openpyxl(benchmark::State& state) { openpyxl(state, true); }
void ReadSheet5000OpenpyxlDefaultMode(benchmark::State& state) { openpyxl(state, false); }

void WholeImport5000(benchmark::State& state) {
  const Workbook& w = workbook();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_shared<TenantDatabase>(w.folder, "org_import_" + std::to_string(round++),
                                               "bench-tenant-key-0123456789abcdef");
    StudentRepository repository(db, generateUuidV7);
    (void)db->query("SELECT COUNT(*) FROM students");
    state.ResumeTiming();
    const StudentImportSheet result = parseStudentImportFile(w.bytes, kToday);
    if (repository.bulkImportStudents(result.validRows) != kRows) state.SkipWithError("import count");
    state.PauseTiming();
    db->close();
    state.ResumeTiming();
  }
}

BENCHMARK(ReadSheet5000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndParse5000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSheet5000Openpyxl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(ReadSheet5000OpenpyxlDefaultMode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(WholeImport5000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace klemvora

BENCHMARK_MAIN();
