#include "features/organizations/domain/organization_form_validator.h"

#include <glib.h>

#include <algorithm>

#include "core/utils/text.h"

namespace klemvora {

std::string OrganizationFormValidator::foldName(std::string_view name) {
  const std::string_view trimmed = text::trim(name);
  gchar* valid = g_utf8_make_valid(trimmed.data(), static_cast<gssize>(trimmed.size()));
  gchar* lower = g_utf8_strdown(valid, -1);
  std::string folded(lower);
  g_free(lower);
  g_free(valid);
  return folded;
}

bool OrganizationFormValidator::isNameTaken(std::string_view name,
                                            const std::vector<OrganizationEntity>& organizations,
                                            std::string_view excludeId) {
  const std::string needle = foldName(name);
  return std::any_of(organizations.begin(), organizations.end(), [&](const OrganizationEntity& organization) {
    return organization.id != excludeId && foldName(organization.name) == needle;
  });
}

}  // namespace klemvora
