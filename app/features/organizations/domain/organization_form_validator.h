#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/app_validators.h"

namespace klemvora {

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
};

}  // namespace klemvora
