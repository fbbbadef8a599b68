/*
 * Checks each field in a fixed order, presence, then sign and form, then the upper limit, and
 * returns the first message that applies.
 */
#include "features/partner_settings/domain/partner_settings_form_validator.h"

#include "core/utils/app_validators.h"

namespace klemvora {

std::optional<std::string> PartnerSettingsFormValidator::validatePercent(std::optional<std::string_view> text) {
  if (auto error = AppValidators::required(text)) return error;
  if (AppValidators::isNegativeOrNotAWholeNumber(*text)) return std::string("Не может быть меньше 0");
  // The limit itself is allowed: "100" passes and "101" gets the message.
  return AppValidators::maxNumber(*text, kMaxPercent, "Не может быть больше 100");
}

std::optional<std::string> PartnerSettingsFormValidator::validateMaxDays(std::optional<std::string_view> text) {
  if (auto error = AppValidators::required(text)) return error;
  if (AppValidators::isNegativeOrNotAWholeNumber(*text)) return std::string("Не может быть отрицательным");
  return AppValidators::maxNumber(*text, kMaxDays);
}

}  // namespace klemvora
