#pragma once

// A system database and an organization registry in a temporary folder, for
// the organization tests. Nothing touches the user's real folders.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "core/di/org_crypto_service.h"
#include "database/app_database.h"
#include "database/test_support.h"
#include "features/organizations/data/open_tenant_databases.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "platform/uuid.h"
#include "support/temp_dir.h"

namespace klemvora::testing {

inline constexpr const char* kSystemKey = "system-key-0123456789abcdefghijklmnopqrstuv=";

struct OrganizationsWorld {
  OrganizationsWorld() { isolateUserFolders(dir); }

  TempDir dir;
  std::filesystem::path folder = std::filesystem::path(dir.path()) / "support";
  std::shared_ptr<SystemDatabase> system =
      std::make_shared<SystemDatabase>(openEncryptedDatabase(folder, "system_db", kSystemKey));
  std::shared_ptr<OpenTenantDatabases> open = std::make_shared<OpenTenantDatabases>();
  SystemOrganizationsRepository repository{system, std::make_shared<const OrgCryptoService>(), generateUuidV7,
                                           folder, open};

  [[nodiscard]] std::filesystem::path fileOf(const std::string& id) const { return repository.databaseFileOf(id); }
  // The names of the files in the folder other than the system database's.
  [[nodiscard]] std::vector<std::string> tenantFiles() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("system_db", 0) != 0) names.push_back(name);
    }
    std::ranges::sort(names);
    return names;
  }
};

// Row 1 of the organization's metadata, read through a connection of its own.
inline std::optional<OrganizationMeta> readMeta(const OrganizationsWorld& world, const std::string& id,
                                                const std::string& key) {
  TenantDatabase db(world.folder, SystemOrganizationsRepository::stemOf(id), key);
  auto rows = db.organizationMetas().select("WHERE \"id\" = 1");
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

}  // namespace klemvora::testing
