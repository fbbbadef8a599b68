#pragma once

// The open organization's name and creation time, and its renaming.

#include <optional>
#include <string_view>
#include <variant>

#include "features/organizations/domain/organization_meta.h"
#include "platform/providers/providers.h"

namespace klemvora {

// The open organization's metadata, kept up to date (a rename shows at once);
// none while no database is loaded.
extern const StreamProvider<std::optional<OrganizationMetaEntity>> currentOrganizationMetaProvider;

// The message when there is no open organization to rename.
inline constexpr const char* kNoOrganizationSelectedMessage = "Организация не выбрана";

// Holds no state of its own: building completes at once, and its operations
// leave the state as it is.
class OrganizationSettingsController : public AsyncNotifier<std::monostate> {
 public:
  Future<std::monostate> build(Ref& ref) override;

  // Stores the new name in both databases: true when it was stored, false
  // when storing failed (also for a blank name). Raises
  // StateError(kNoOrganizationSelectedMessage) while no database is loaded.
  bool rename(std::string_view newName);

  // Whether another organization than the open one has this name.
  [[nodiscard]] bool isNameTaken(std::string_view name);
};

// Lives in the organization's scope, so it reads that organization's id and
// database.
extern const AsyncNotifierProvider<OrganizationSettingsController> organizationSettingsControllerProvider;

}  // namespace klemvora
