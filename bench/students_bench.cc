// The students data layer on a large organization: 100,000 students with
// 1,000,000 money and 1,000,000 bonus ledger rows, in an encrypted tenant
// database made by the generator below. Each operation runs through the
// student repository and, beside it (*Direct), as the same SQL through the
// sqlite3 C API on the same connection, building the same StudentModel
// values, so the mapping layer's own cost shows as a ratio:
//  - FirstPage: the students list's first page with balances;
//  - PageAtOffset2000: the page at offset 2,000 as LIMIT/OFFSET;
//  - PageAfter2000: the same page as the list loads it (after the last row
//    of the pages before);
//  - SearchRare / SearchCommon: a picker's query for a text three students
//    have and for one that most names hold;
//  - ListSearchRare: the list's first page for the rare text, as typing in
//    the students list's search field asks for it;
//  - DebtorsFirstPage: the first page of the debtors filter;
//  - BulkImport5000: 5,000 students with 10,000 phones in one transaction.
// Before the runs it prints each query's plan (EXPLAIN QUERY PLAN).
// Targets: a page or a search well under one frame (16 ms), within 1.3x of
// the direct SQL. Build optimised (CMAKE_BUILD_TYPE=Release, no
// sanitizers). Run: students_bench [--benchmark_repetitions=5].

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "database/unicode_like.h"
#include "features/students/data/student_repository.h"
#include "generated_organization.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

using bench::kCommonText;
using bench::kFirstNames;
using bench::kLastNames;
using bench::kMiddleNames;
using bench::kRareText;
using bench::run;

struct Fixture : bench::TenantFixture {
  std::unique_ptr<StudentRepository> repository;
  std::vector<StudentModel> firstHundredPages;  // rows 0..2019 in list order

  Fixture() : TenantFixture("kv-bench-students-XXXXXX", "bench-tenant-key-0123456789abcdef") {
    repository = std::make_unique<StudentRepository>(db, generateUuidV7);
    generate();
    for (std::int64_t offset = 0; offset <= 2000; offset += StudentRepository::kPageSize) {
      for (StudentModel& s : repository->getStudentsPaged(kDefaultStudentFilter, offset)) {
        firstHundredPages.push_back(std::move(s));
      }
    }
  }

  void generate() { bench::generateStudentsOrganization(db->handle()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// ---- the same SQL through the C API ---------------------------------------

std::string capturedSql(const std::function<void()>& operation) {
  return bench::capturedSelect(fixture().db->handle(), operation);
}

void printPlan(const char* name, const std::string& sql, const std::vector<SqlValue>& params) {
  bench::printPlan(fixture().db->handle(), name, sql, params);
}

std::optional<std::string> textAt(sqlite3_stmt* stmt, int i) {
  if (sqlite3_column_type(stmt, i) == SQLITE_NULL) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
}

// A students row at column `at` (the table's column order) as a StudentModel.
StudentModel studentAt(sqlite3_stmt* stmt, int at) {
  return StudentModel{.id = *textAt(stmt, at),
                      .firstName = *textAt(stmt, at + 1),
                      .lastName = textAt(stmt, at + 2),
                      .middleName = textAt(stmt, at + 3),
                      .gender = StudentGender::fromValue(sqlite3_column_int64(stmt, at + 4)),
                      .birthday = SqlDateOnlyConverter::fromSql(textAt(stmt, at + 5)),
                      .createdAt = DateTime(std::chrono::seconds(sqlite3_column_int64(stmt, at + 7))),
                      .isDeleted = sqlite3_column_int(stmt, at + 9) != 0,
                      .phones = {}};
}

// Runs `sql` with `params` and maps it as the list query: student, referrer,
// balances (withReferrer) or student and optional balances (a search).
std::vector<StudentModel> runDirect(sqlite3_stmt* stmt, bool withReferrer, bool withBalances) {
  std::vector<StudentModel> out;
  const int balances = withReferrer ? 20 : 10;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    StudentModel s = studentAt(stmt, 0);
    if (withReferrer && sqlite3_column_type(stmt, 10) != SQLITE_NULL) {
      s.referrer = std::make_shared<const StudentModel>(studentAt(stmt, 10));
    }
    if (withBalances) {
      s.moneyBalance = sqlite3_column_int64(stmt, balances);
      s.bonusBalance = sqlite3_column_int64(stmt, balances + 1);
    }
    out.push_back(std::move(s));
  }
  sqlite3_reset(stmt);
  return out;
}

template <class Mapped>
void benchMapped(benchmark::State& state, Mapped mapped, std::size_t expectAtLeast) {
  (void)fixture();
  for (auto _ : state) {
    std::vector<StudentModel> rows = mapped();
    if (rows.size() < expectAtLeast) state.SkipWithError("too few rows");
    benchmark::DoNotOptimize(rows.data());
  }
}

void benchDirect(benchmark::State& state, const std::function<void()>& mapped, const SqlParams& params,
                 bool withReferrer, bool withBalances, std::size_t expectAtLeast) {
  sqlite3* h = fixture().db->handle();
  const std::string sql = capturedSql(mapped);
  Statement stmt(h, sql);
  stmt.bindAll(params);
  for (auto _ : state) {
    std::vector<StudentModel> rows = runDirect(stmt.get(), withReferrer, withBalances);
    if (rows.size() < expectAtLeast) state.SkipWithError("too few rows");
    benchmark::DoNotOptimize(rows.data());
  }
}

// ---- the operations ---------------------------------------------------------

const StudentFilter kDebtors{.onlyDebtors = true};

std::vector<StudentModel> firstPage() { return fixture().repository->getStudentsPaged(kDefaultStudentFilter, 0); }
std::vector<StudentModel> pageAtOffset() { return fixture().repository->getStudentsPaged(kDefaultStudentFilter, 2000); }
std::vector<StudentModel> pageAfter() {
  return fixture().repository->getStudentsPagedAfter(kDefaultStudentFilter, fixture().firstHundredPages[1999]);
}
std::vector<StudentModel> searchRare() { return fixture().repository->searchStudents(kRareText, {}, false); }
std::vector<StudentModel> searchCommon() { return fixture().repository->searchStudents(kCommonText, {}, false); }
std::vector<StudentModel> debtors() { return fixture().repository->getStudentsPaged(kDebtors, 0); }
std::vector<StudentModel> listSearchRare() {
  return fixture().repository->getStudentsPaged({.searchQuery = kRareText}, 0);
}

SqlParams afterParams() {
  const StudentModel& last = fixture().firstHundredPages[1999];
  SqlParams params{last.firstName, last.firstName};
  if (last.middleName) params.emplace_back(*last.middleName);
  params.emplace_back(last.middleName);
  if (last.lastName) params.emplace_back(*last.lastName);
  params.emplace_back(last.lastName);
  params.emplace_back(last.id);
  params.emplace_back(StudentRepository::kPageSize);
  return params;
}
// The query as the repository binds a plain one: folded, to be found in the
// folded names.
SqlParams searchParams(const char* text) { return {foldCase(text), StudentRepository::kSearchLimit}; }

void FirstPage(benchmark::State& s) { benchMapped(s, firstPage, 20); }
void FirstPageDirect(benchmark::State& s) {
  benchDirect(s, [] { (void)firstPage(); }, {StudentRepository::kPageSize, 0}, true, true, 20);
}
void PageAtOffset2000(benchmark::State& s) { benchMapped(s, pageAtOffset, 20); }
void PageAtOffset2000Direct(benchmark::State& s) {
  benchDirect(s, [] { (void)pageAtOffset(); }, {StudentRepository::kPageSize, 2000}, true, true, 20);
}
void PageAfter2000(benchmark::State& s) { benchMapped(s, pageAfter, 20); }
void PageAfter2000Direct(benchmark::State& s) { benchDirect(s, [] { (void)pageAfter(); }, afterParams(), true, true, 20); }
void SearchRare(benchmark::State& s) { benchMapped(s, searchRare, 3); }
void SearchRareDirect(benchmark::State& s) {
  benchDirect(s, [] { (void)searchRare(); }, searchParams(kRareText), false, false, 3);
}
void SearchCommon(benchmark::State& s) { benchMapped(s, searchCommon, 30); }
void SearchCommonDirect(benchmark::State& s) {
  benchDirect(s, [] { (void)searchCommon(); }, searchParams(kCommonText), false, false, 30);
}
void ListSearchRare(benchmark::State& s) { benchMapped(s, listSearchRare, 3); }
void ListSearchRareDirect(benchmark::State& s) {
  benchDirect(s, [] { (void)listSearchRare(); }, {foldCase(kRareText), StudentRepository::kPageSize, 0}, true, true, 3);
}
void DebtorsFirstPage(benchmark::State& s) { benchMapped(s, debtors, 20); }
void DebtorsFirstPageDirect(benchmark::State& s) {
  benchDirect(s, [] { (void)debtors(); }, {StudentRepository::kPageSize, 0}, true, true, 20);
}

std::vector<ParsedStudentImportRow> importRows() {
  std::vector<ParsedStudentImportRow> rows;
  for (int i = 0; i < 5000; ++i) {
    rows.push_back({.firstName = kFirstNames[static_cast<std::size_t>(i) % kFirstNames.size()],
                    .middleName = std::string(kMiddleNames[static_cast<std::size_t>(i) % kMiddleNames.size()]),
                    .lastName = std::string(kLastNames[static_cast<std::size_t>(i) % kLastNames.size()]),
                    .gender = StudentGender::fromValue(i % 3),
                    .birthday = std::nullopt,
                    .phones = {{"+7 900 000-00-00", "мама"}, {"+7 900 000-00-01", ""}}});
  }
  return rows;
}

void BulkImport5000(benchmark::State& state) {
  (void)fixture();
  const std::vector<ParsedStudentImportRow> rows = importRows();
  for (auto _ : state) benchmark::DoNotOptimize(fixture().repository->bulkImportStudents(rows));
}

// The same rows through prepared INSERTs in one transaction.
void BulkImport5000Direct(benchmark::State& state) {
  sqlite3* h = fixture().db->handle();
  const std::vector<ParsedStudentImportRow> rows = importRows();
  Statement student(h,
                    "INSERT INTO \"students\" (\"id\", \"first_name\", \"last_name\", \"middle_name\", \"gender\", "
                    "\"birthday\", \"referrer_id\", \"created_at\", \"updated_at\", \"is_deleted\") VALUES (?, ?, ?, "
                    "?, ?, ?, ?, ?, ?, ?)");
  Statement phone(h,
                  "INSERT INTO \"student_phones\" (\"id\", \"number\", \"comment\", \"student_id\", \"created_at\", "
                  "\"updated_at\", \"is_deleted\") VALUES (?, ?, ?, ?, ?, ?, ?)");
  for (auto _ : state) {
    const std::int64_t now = currentDateTime().time_since_epoch().count();
    executeSql(h, "BEGIN");
    for (const ParsedStudentImportRow& row : rows) {
      const std::string id = generateUuidV7();
      student.bindAll({id, row.firstName, row.lastName, row.middleName, row.gender.value(),
                              SqlDateOnlyConverter::toSql(row.birthday), SqlValue(), now, now, false});
      run(h, student.get());
      for (const StudentImportPhoneModel& p : row.phones) {
        phone.bindAll({generateUuidV7(), p.number, p.comment, id, now, now, false});
        run(h, phone.get());
      }
    }
    executeSql(h, "COMMIT");
  }
}

void printPlans() {
  struct Query {
    const char* name;
    std::function<void()> run;
    SqlParams params;
  };
  const std::vector<Query> queries = {
      {"first page", [] { (void)firstPage(); }, {StudentRepository::kPageSize, 0}},
      {"page at offset 2000", [] { (void)pageAtOffset(); }, {StudentRepository::kPageSize, 2000}},
      {"page after row 2000", [] { (void)pageAfter(); }, afterParams()},
      {"search", [] { (void)searchRare(); }, searchParams(kRareText)},
      {"list search", [] { (void)listSearchRare(); }, {foldCase(kRareText), StudentRepository::kPageSize, 0}},
      {"debtors", [] { (void)debtors(); }, {StudentRepository::kPageSize, 0}},
  };
  for (const Query& q : queries) printPlan(q.name, capturedSql(q.run), q.params);
}

BENCHMARK(FirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPageDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(PageAtOffset2000)->Unit(benchmark::kMillisecond);
BENCHMARK(PageAtOffset2000Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(PageAfter2000)->Unit(benchmark::kMillisecond);
BENCHMARK(PageAfter2000Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchRare)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchRareDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchCommon)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchCommonDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(ListSearchRare)->Unit(benchmark::kMillisecond);
BENCHMARK(ListSearchRareDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(DebtorsFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(DebtorsFirstPageDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BulkImport5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BulkImport5000Direct)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace klemvora

int main(int argc, char** argv) { return klemvora::bench::runBenchmarks(argc, argv, klemvora::printPlans); }
