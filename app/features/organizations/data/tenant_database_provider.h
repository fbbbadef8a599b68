#pragma once

// The database of the open organization, and the rule every feature
// repository provider follows while there is none.

#include <memory>
#include <string_view>

#include "platform/providers/providers.h"

namespace klemvora {

class TenantDatabase;

// The open organization's database: the organization named by
// currentOrgIdProvider, looked up in the system list and opened with its key.
// None (null) when no organization has that id; then no file is touched. An
// organization whose file is missing gives an error, never a new empty file.
// The database is closed when the value is disposed: when the organization
// id changes, and when nothing watches it any more.
//
// It belongs to the organization: inside an organization's scope it lives
// and dies with that scope.
extern const FutureProvider<std::shared_ptr<TenantDatabase>> currentTenantDatabaseProvider;

// The options of every provider built on the open organization's database:
// it moves into the organization's scope and is disposed with it.
[[nodiscard]] inline ProviderOptions tenantScopedOptions(bool keepAlive = false) {
  return {.keepAlive = keepAlive, .dependencies = {&currentTenantDatabaseProvider}};
}

// Feature repositories without a loaded database.
//
// A feature repository provider watches currentTenantDatabaseProvider and
// uses a database only while the provider holds one: while it is loading,
// after it failed, and when no organization is open there is none. Then
// the student, ledger and ticket-template providers yield no repository, and
// the class, attendance, ticket and partner-settings providers raise the
// StateErrors below.

// The loaded database, or null while there is none. Watches the provider.
[[nodiscard]] std::shared_ptr<TenantDatabase> watchLoadedTenantDatabase(Ref& ref);

// The same database taken from a value read once (not watched).
[[nodiscard]] std::shared_ptr<TenantDatabase> loadedTenantDatabase(
    const AsyncValue<std::shared_ptr<TenantDatabase>>& value);

// The loaded database; raises StateError(`message`) while there is none.
[[nodiscard]] std::shared_ptr<TenantDatabase> watchRequiredTenantDatabase(Ref& ref, std::string_view message);

// Raised by the class, attendance and ticket repository providers.
inline constexpr const char* kTenantDatabaseNotInitializedMessage =
    "TenantDatabase is not initialized (user is not logged into an organization)";
// Raised by the partner-settings repository provider.
inline constexpr const char* kPartnerSettingsNoOrganizationMessage =
    "Невозможно инициализировать репозиторий партнерской программы: организация не выбрана.";

}  // namespace klemvora
