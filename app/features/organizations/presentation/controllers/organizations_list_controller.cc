/*
 * Offers the repository's stream of all organizations to screens; the repository is watched, so
 * replacing it restarts the stream.
 */
#include "features/organizations/presentation/controllers/organizations_list_controller.h"

#include "features/organizations/data/system_organizations_repository.h"

namespace klemvora {

const StreamProvider<std::vector<OrganizationEntity>> allOrganizationsProvider{
    "allOrganizationsProvider", [](Ref& ref) { return ref.watch(systemOrganizationsRepositoryProvider)->watchAll(); }};

}  // namespace klemvora
