/*
 * Connects the open organization's metadata and renaming to the repository, using the current
 * organization's id and its loaded database. Reading is a stream that follows the database;
 * renaming and the name check are direct calls that look both up afresh each time.
 */
#include "features/organizations/presentation/controllers/organization_settings_controller.h"

#include <glib.h>

#include "app/routing/app_router.h"
#include "database/app_database.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/errors.h"

namespace klemvora {

const StreamProvider<std::optional<OrganizationMetaEntity>> currentOrganizationMetaProvider{
    "currentOrganizationMetaProvider",
    [](Ref& ref) -> Stream<std::optional<OrganizationMetaEntity>> {
      std::shared_ptr<TenantDatabase> db = watchLoadedTenantDatabase(ref);
      // With no database the stream still delivers one empty value, so watchers see "none" instead
      // of waiting in the loading state.
      if (!db) return Stream<std::optional<OrganizationMetaEntity>>::single(std::nullopt);
      // The organization's id lets the stream complete a rename a crash cut short.
      return ref.watch(systemOrganizationsRepositoryProvider)->watchMeta(std::move(db), ref.read(currentOrgIdProvider));
    },
    tenantScopedOptions()};

Future<std::monostate> OrganizationSettingsController::build(Ref&) {
  return Future<std::monostate>::ready(std::monostate{});
}

bool OrganizationSettingsController::rename(std::string_view newName) {
  const std::string id = ref().read(currentOrgIdProvider);
  const std::shared_ptr<TenantDatabase> db = loadedTenantDatabase(ref().read(currentTenantDatabaseProvider));
  // Thrown outside the try block on purpose of the contract: a missing database reaches the caller
  // as an exception, and only a failed store becomes false.
  if (!db) throw StateError(kNoOrganizationSelectedMessage);
  try {
    return ref().read(systemOrganizationsRepositoryProvider)->update(id, newName, *db);
  } catch (const std::exception& e) {
    g_debug("renaming organization %s failed: %s", id.c_str(), e.what());
    return false;
  }
}

bool OrganizationSettingsController::isNameTaken(std::string_view name) {
  const std::string id = ref().read(currentOrgIdProvider);
  // The open organization's own id goes along so that keeping its present name doesn't count as a
  // clash.
  return ref().read(systemOrganizationsRepositoryProvider)->isNameTaken(name, id);
}

const AsyncNotifierProvider<OrganizationSettingsController> organizationSettingsControllerProvider{
    "organizationSettingsControllerProvider",
    [] { return std::make_unique<OrganizationSettingsController>(); }, tenantScopedOptions()};

}  // namespace klemvora
