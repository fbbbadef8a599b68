#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/app_validators.h"
#include "features/organizations/domain/organization.h"

namespace klemvora {

// The message of the add and rename forms when another organization already
// has the name.
inline constexpr const char* kOrganizationNameTakenMessage = "Это название занято";
// The restore sheet's words for the same refusal.
inline constexpr const char* kRestoredNameTakenMessage = "Это название уже занято";

// The name check of the add, rename and restore forms.
class OrganizationFormValidator {
 public:
  OrganizationFormValidator() = delete;

  static constexpr std::int64_t kMaxNameLength = 200;

  // "Обязательно для заполнения" for a blank name, the maximum-length message
  // above 200 characters (trimmed, in UTF-16 code units), otherwise nothing.
  [[nodiscard]] static std::optional<std::string> validateName(std::optional<std::string_view> value) {
    return AppValidators::textLength(value, kMaxNameLength);
  }

  // Whether one of `organizations` (the list already on screen), other than
  // the one with `excludeId`, has `name` by the repository's own comparison
  // (organizationNameKey), so the form never accepts what the write refuses.
  [[nodiscard]] static bool isNameTaken(std::string_view name, const std::vector<OrganizationEntity>& organizations,
                                        std::string_view excludeId = {});
};

}  // namespace klemvora
