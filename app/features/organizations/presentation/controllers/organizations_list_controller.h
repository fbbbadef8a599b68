#pragma once

#include <vector>

#include "features/organizations/domain/organization.h"
#include "platform/providers/providers.h"

namespace klemvora {

// Every organization, kept up to date while a screen watches it.
extern const StreamProvider<std::vector<OrganizationEntity>> allOrganizationsProvider;

}  // namespace klemvora
