/*
 * Scans a list in memory for a name clash, comparing normalized, case-folded keys; an empty list
 * never clashes.
 */
#include "features/organizations/domain/organization_form_validator.h"

#include <algorithm>

#include "features/organizations/domain/organization_name.h"

namespace klemvora {

bool OrganizationFormValidator::isNameTaken(std::string_view name,
                                            const std::vector<OrganizationEntity>& organizations,
                                            std::string_view excludeId) {
  const std::string needle = organizationNameKey(name);
  return std::any_of(organizations.begin(), organizations.end(), [&](const OrganizationEntity& organization) {
    // The id test lets an organization change only its own name's case: "Альфа" to "альфа" gives
    // equal keys.
    return organization.id != excludeId && organizationNameKey(organization.name) == needle;
  });
}

}  // namespace klemvora
