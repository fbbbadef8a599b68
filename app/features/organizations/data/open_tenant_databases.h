#pragma once

// Every tenant database object that the registry handed out for an existing
// organization, by file. Deleting an organization closes what is still open
// on its file first: an open connection would keep writing into the removed
// file and could make a fresh "-journal" beside it.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/providers/providers.h"

namespace klemvora {

class TenantDatabase;

class OpenTenantDatabases {
 public:
  // Remembers `db` under `file` without keeping it alive.
  void add(const std::filesystem::path& file, const std::shared_ptr<TenantDatabase>& db);
  // Closes every object on `file` that is still open; answers how many.
  int closeAll(const std::filesystem::path& file);
  // How many objects on `file` are still open.
  [[nodiscard]] int openCount(const std::filesystem::path& file) const;

 private:
  void prune();
  std::vector<std::pair<std::string, std::weak_ptr<TenantDatabase>>> entries_;
};

// One registry for the whole run.
extern const Provider<std::shared_ptr<OpenTenantDatabases>> openTenantDatabasesProvider;

}  // namespace klemvora
