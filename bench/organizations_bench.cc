// The organization list with 200 organizations: what the list costs in
// database time on the UI thread.
//  - ListWatchAllFirstList: listening to the registry's watchAll and letting
//    the main loop deliver the first list (watch set-up, query, mapping and
//    dispatch), then ending the listen, as a list screen that opens does;
//  - ListWatchAllRerun: one write to the system list and the re-run that
//    brings the new list, as after a rename;
//  - ListSelectMapped / ListSelectDirect: the query with its mapping alone,
//    through the table mapping layer and as the same SQL through the
//    sqlite3 C API.
// The whole of it must stay well under one frame (16 ms).
// Run: organizations_bench [--benchmark_repetitions=5].

#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/di/encryption_key_manager.h"
#include "core/di/org_crypto_service.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/organizations/data/open_tenant_databases.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

constexpr int kOrganizations = 200;

struct Fixture {
  std::filesystem::path folder;
  std::shared_ptr<SystemDatabase> system;
  std::unique_ptr<SystemOrganizationsRepository> repository;

  Fixture() {
    gchar* dir = g_dir_make_tmp("kv-bench-orgs-XXXXXX", nullptr);
    folder = dir;
    g_free(dir);
    system = std::make_shared<SystemDatabase>(openEncryptedDatabase(
        folder, std::string(kSystemDatabaseStem), "system-key-0123456789abcdefghijklmnopqrstuv="));
    repository = std::make_unique<SystemOrganizationsRepository>(
        system, std::make_shared<const OrgCryptoService>(), generateUuidV7, folder,
        std::make_shared<OpenTenantDatabases>());
    // The system rows alone: the list reads nothing else.
    system->batch([&] {
      for (int i = 0; i < kOrganizations; ++i) {
        const std::string id = generateUuidV7();
        (void)system->systemOrganizations().insert(SystemOrganizationsCompanion::insert(
            id, strCat("Организация номер ", std::to_string(i + 1)), strCat("org_", id, ".sqlite"),
            EncryptionKeyManager::generateTenantKey()));
      }
    });
  }
  ~Fixture() {
    system.reset();
    repository.reset();
    std::filesystem::remove_all(folder);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Runs the main loop until `done` holds.
template <class F>
void runUntil(F done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

void ListWatchAllFirstList(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::size_t size = 0;
    bool got = false;
    Subscription subscription = f.repository->watchAll().listen(
        {[&](const std::vector<OrganizationEntity>& list) {
           size = list.size();
           got = true;
         },
         nullptr});
    runUntil([&] { return got; });
    benchmark::DoNotOptimize(size);
    if (size != kOrganizations) state.SkipWithError("wrong list size");
  }
}

void ListWatchAllRerun(benchmark::State& state) {
  Fixture& f = fixture();
  int lists = 0;
  Subscription subscription = f.repository->watchAll().listen(
      {[&](const std::vector<OrganizationEntity>& list) {
         benchmark::DoNotOptimize(list.data());
         ++lists;
       },
       nullptr});
  runUntil([&] { return lists == 1; });
  const std::string id = f.system->systemOrganizations().select("LIMIT 1").at(0).id;
  int round = 0;
  for (auto _ : state) {
    SystemOrganizationsCompanion rename;
    rename.name = strCat("Переименованная ", std::to_string(++round));
    (void)f.system->systemOrganizations().update(rename, "\"id\" = ?", {id});
    const int expected = lists + 1;
    runUntil([&] { return lists == expected; });
  }
}

void ListSelectMapped(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::vector<OrganizationEntity> list;
    for (const SystemOrganization& row : f.system->systemOrganizations().select()) {
      list.push_back(OrganizationEntity::fromRow(row));
    }
    benchmark::DoNotOptimize(list.data());
  }
}

void ListSelectDirect(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = f.system->handle();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v3(db, "SELECT * FROM \"system_organizations\"", -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  auto text = [&](int i) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
  };
  for (auto _ : state) {
    std::vector<OrganizationEntity> list;
    while (sqlite3_step(stmt) == SQLITE_ROW) list.push_back({text(0), text(1), text(3)});
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(list.data());
  }
  sqlite3_finalize(stmt);
}

BENCHMARK(ListWatchAllFirstList)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListWatchAllRerun)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListSelectMapped)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListSelectDirect)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace klemvora

BENCHMARK_MAIN();
