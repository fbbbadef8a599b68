// The ticket templates data layer on an organization with 10,000 templates
// (four in five active, one in twenty deleted, names repeating in pairs) in
// an encrypted tenant database. Each operation runs through the template
// repository and, beside it (*Direct), as the same SQL through the sqlite3
// C API on the same connection, building the same TicketTemplateModel
// values, so the mapping layer's own cost shows as a ratio:
//  - FirstPage: the templates list's first page, every status;
//  - PageAtOffset2000: the page at offset 2,000;
//  - ActiveList100: the 100 active templates offered to a sale.
// NameCheck1000 is the template sheet's name check over 1,000 loaded
// templates, the cost of one keystroke in the name field.
// Before the runs it prints each query's plan (EXPLAIN QUERY PLAN).
// Targets: a page within one frame (16 ms) and 1.3x of the direct SQL; the
// name check under 1 ms. Build optimised (CMAKE_BUILD_TYPE=Release, no
// sanitizers). Run: ticket_templates_bench [--benchmark_repetitions=5].

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/ticket_templates/data/ticket_template_repository.h"
#include "features/ticket_templates/domain/ticket_template_form_validator.h"
#include "generated_organization.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

using bench::run;

constexpr int kTemplates = 10'000;
constexpr std::int64_t kPageSize = 20;
constexpr std::int64_t kActiveLimit = 100;

constexpr const char* kKinds[] = {"Абонемент", "Разовое", "Пробное", "Групповое", "Индивидуальное",
                                  "Утреннее",  "Вечернее", "Семейное", "Детское",   "Интенсив"};

struct Fixture : bench::TenantFixture {
  std::unique_ptr<TicketTemplateRepository> repository;
  std::vector<TicketTemplateModel> loaded;  // the first 1,000 in list order

  Fixture() : TenantFixture("kv-bench-templates-XXXXXX", "bench-tenant-key-0123456789abcdef") {
    repository = std::make_unique<TicketTemplateRepository>(db, generateUuidV7);
    generate();
    loaded = repository->getTicketTemplatesPage(kAllTicketTemplates, 1000, 0);
  }

  // Names like "Абонемент 0042 на 8 занятий", each name twice, so the id
  // decides the order of equals.
  void generate() {
    sqlite3* h = db->handle();
    Statement insert(h,
                     "INSERT INTO \"ticket_templates\" (\"id\", \"name\", \"description\", \"price\", \"amount\", "
                     "\"limit_format\", \"limit_value\", \"status\", \"created_at\", \"updated_at\", \"is_deleted\") "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const std::int64_t now = currentDateTime().time_since_epoch().count();
    executeSql(h, "BEGIN");
    for (int i = 0; i < kTemplates; ++i) {
      const int n = i / 2;
      char name[160];
      std::snprintf(name, sizeof name, "%s %04d на %d занятий", kKinds[n % 10], n, 4 + n % 9);
      insert.bindAll({generateUuidV7(), std::string(name), std::string(i % 3 == 0 ? "" : "Для групп до 12 человек"),
                      std::int64_t{500 + (i % 40) * 250}, std::int64_t{i % 13}, std::int64_t{1 + i % 3},
                      std::int64_t{i % 31}, std::int64_t{i % 5 == 0 ? 0 : 1}, now, now, i % 20 == 7});
      run(h, insert.get());
    }
    executeSql(h, "COMMIT");
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

std::string textAt(sqlite3_stmt* stmt, int i) {
  return {reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)), static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))};
}

// The rows of `stmt` (the table's column order) as the repository maps them.
std::vector<TicketTemplateModel> runDirect(sqlite3_stmt* stmt) {
  std::vector<TicketTemplateModel> out;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    out.push_back(TicketTemplateModel{.id = textAt(stmt, 0),
                                      .name = textAt(stmt, 1),
                                      .description = textAt(stmt, 2),
                                      .price = sqlite3_column_int64(stmt, 3),
                                      .amount = sqlite3_column_int64(stmt, 4),
                                      .limitFormat = sqlite3_column_int64(stmt, 5),
                                      .limitValue = sqlite3_column_int64(stmt, 6),
                                      .status = sqlite3_column_int64(stmt, 7),
                                      .createdAt = DateTime(std::chrono::seconds(sqlite3_column_int64(stmt, 8)))});
  }
  sqlite3_reset(stmt);
  return out;
}

std::vector<TicketTemplateModel> firstPage() {
  return fixture().repository->getTicketTemplatesPage(kAllTicketTemplates, kPageSize, 0);
}
std::vector<TicketTemplateModel> pageAtOffset() {
  return fixture().repository->getTicketTemplatesPage(kAllTicketTemplates, kPageSize, 2000);
}
std::vector<TicketTemplateModel> activeList() {
  return fixture().repository->getTicketTemplatesPage(kActiveTicketTemplates, kActiveLimit, 0);
}

template <class Mapped>
void benchMapped(benchmark::State& state, Mapped mapped, std::size_t expect) {
  (void)fixture();
  for (auto _ : state) {
    std::vector<TicketTemplateModel> rows = mapped();
    if (rows.size() != expect) state.SkipWithError("wrong number of rows");
    benchmark::DoNotOptimize(rows.data());
  }
}

void benchDirect(benchmark::State& state, const std::function<void()>& mapped, const SqlParams& params,
                 std::size_t expect) {
  sqlite3* h = fixture().db->handle();
  Statement stmt(h, bench::capturedSelect(h, mapped));
  stmt.bindAll(params);
  for (auto _ : state) {
    std::vector<TicketTemplateModel> rows = runDirect(stmt.get());
    if (rows.size() != expect) state.SkipWithError("wrong number of rows");
    benchmark::DoNotOptimize(rows.data());
  }
}

void FirstPage(benchmark::State& s) { benchMapped(s, firstPage, kPageSize); }
void FirstPageDirect(benchmark::State& s) { benchDirect(s, [] { (void)firstPage(); }, {kPageSize, 0}, kPageSize); }
void PageAtOffset2000(benchmark::State& s) { benchMapped(s, pageAtOffset, kPageSize); }
void PageAtOffset2000Direct(benchmark::State& s) {
  benchDirect(s, [] { (void)pageAtOffset(); }, {kPageSize, 2000}, kPageSize);
}
void ActiveList100(benchmark::State& s) { benchMapped(s, activeList, kActiveLimit); }
void ActiveList100Direct(benchmark::State& s) {
  benchDirect(s, [] { (void)activeList(); }, {kActiveLimit, 0}, kActiveLimit);
}

// A name no loaded template has, so every one of them is compared.
void NameCheck1000(benchmark::State& state) {
  const std::vector<TicketTemplateModel>& loaded = fixture().loaded;
  if (loaded.size() != 1000) state.SkipWithError("not 1,000 loaded");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        TicketTemplateFormValidator::validateName(std::nullopt, loaded, false, "  Новый абонемент на 8 занятий "));
  }
}

void printPlans() {
  sqlite3* h = fixture().db->handle();
  bench::printPlan(h, "first page", bench::capturedSelect(h, [] { (void)firstPage(); }), {kPageSize, 0});
  bench::printPlan(h, "page at offset 2000", bench::capturedSelect(h, [] { (void)pageAtOffset(); }),
                   {kPageSize, 2000});
  bench::printPlan(h, "active 100", bench::capturedSelect(h, [] { (void)activeList(); }), {kActiveLimit, 0});
}

BENCHMARK(FirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPageDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(PageAtOffset2000)->Unit(benchmark::kMillisecond);
BENCHMARK(PageAtOffset2000Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(ActiveList100)->Unit(benchmark::kMillisecond);
BENCHMARK(ActiveList100Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(NameCheck1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace klemvora

int main(int argc, char** argv) { return klemvora::bench::runBenchmarks(argc, argv, klemvora::printPlans); }
