/*
 * Keeps weak references to tenant databases in a flat list, each beside its file's normalized
 * path, so one file may have several entries. add() and closeAll() drop entries that are gone or
 * closed; openCount() merely skips them.
 */
#include "features/organizations/data/open_tenant_databases.h"

#include <algorithm>

#include "database/app_database.h"

namespace klemvora {

namespace {

// Works on the text alone: "a/./b.db" and "a/b.db" give one key, but links are not resolved.
std::string keyOf(const std::filesystem::path& file) { return file.lexically_normal().string(); }

}  // namespace

void OpenTenantDatabases::add(const std::filesystem::path& file, const std::shared_ptr<TenantDatabase>& db) {
  prune();
  entries_.emplace_back(keyOf(file), db);
}

int OpenTenantDatabases::closeAll(const std::filesystem::path& file) {
  const std::string key = keyOf(file);
  int closed = 0;
  // Nothing is erased inside the loop, which would invalidate its iterators; prune() cleans up
  // afterwards.
  for (auto& [path, weak] : entries_) {
    if (path != key) continue;
    if (auto db = weak.lock(); db && !db->isClosed()) {
      db->close();
      ++closed;
    }
  }
  prune();
  return closed;
}

int OpenTenantDatabases::openCount(const std::filesystem::path& file) const {
  const std::string key = keyOf(file);
  return static_cast<int>(std::ranges::count_if(entries_, [&](const auto& entry) {
    if (entry.first != key) return false;
    const auto db = entry.second.lock();
    return db && !db->isClosed();
  }));
}

void OpenTenantDatabases::prune() {
  std::erase_if(entries_, [](const auto& entry) {
    const auto db = entry.second.lock();
    return !db || db->isClosed();
  });
}

const Provider<std::shared_ptr<OpenTenantDatabases>> openTenantDatabasesProvider{
    "openTenantDatabasesProvider", [](Ref&) { return std::make_shared<OpenTenantDatabases>(); }, {.keepAlive = true}};

}  // namespace klemvora
