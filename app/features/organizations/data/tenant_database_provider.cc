#include "features/organizations/data/tenant_database_provider.h"

#include "app/routing/app_router.h"
#include "database/app_database.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "platform/errors.h"

namespace klemvora {

const FutureProvider<std::shared_ptr<TenantDatabase>> currentTenantDatabaseProvider{
    "currentTenantDatabaseProvider",
    [](Ref& ref) -> Future<std::shared_ptr<TenantDatabase>> {
      const std::string id = ref.watch(currentOrgIdProvider);
      const std::shared_ptr<SystemOrganizationsRepository> repository =
          ref.watch(systemOrganizationsRepositoryProvider);
      const std::optional<OrganizationEntity> organization = repository->getById(id);
      if (!organization) return Future<std::shared_ptr<TenantDatabase>>::ready(nullptr);
      std::shared_ptr<TenantDatabase> db = repository->openTenantDatabase(*organization);
      // Closing ends its watched queries too; a screen that still holds the
      // object gets state errors, never another organization's rows.
      ref.onDispose([db] { db->close(); });
      return Future<std::shared_ptr<TenantDatabase>>::ready(std::move(db));
    },
    {.dependencies = {&currentOrgIdProvider}}};

std::shared_ptr<TenantDatabase> loadedTenantDatabase(const AsyncValue<std::shared_ptr<TenantDatabase>>& value) {
  // While loading the value may still carry the previous organization's
  // database, which its rebuild has closed: only settled data counts.
  if (value.isLoading() || value.hasError() || !value.hasValue()) return nullptr;
  return value.value();
}

std::shared_ptr<TenantDatabase> watchLoadedTenantDatabase(Ref& ref) {
  return loadedTenantDatabase(ref.watch(currentTenantDatabaseProvider));
}

std::shared_ptr<TenantDatabase> watchRequiredTenantDatabase(Ref& ref, std::string_view message) {
  std::shared_ptr<TenantDatabase> db = watchLoadedTenantDatabase(ref);
  if (!db) throw StateError(std::string(message));
  return db;
}

}  // namespace klemvora
