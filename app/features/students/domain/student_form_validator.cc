/*
 * Checks form text without keeping any state: the validate functions return the message of the
 * first failed check, or none when the text passes, and the accepts functions answer yes or no on
 * a field's proposed content.
 */
#include "features/students/domain/student_form_validator.h"

#include <glib.h>

#include "core/utils/app_validators.h"

namespace klemvora {

std::optional<std::string> StudentFormValidator::validatePhone(std::optional<std::string_view> text) {
  if (auto message = AppValidators::required(text)) return message;
  if (auto message = AppValidators::minLength(text, kPhoneMinLength)) return message;
  return AppValidators::maxLength(text, kPhoneMaxLength);
}

std::optional<std::string> StudentFormValidator::validateField(std::optional<std::string_view> text, bool required) {
  // A blank text settles the result here, so an optional blank field never reaches the length
  // check.
  if (AppValidators::required(text)) {
    return required ? AppValidators::required(text) : std::nullopt;
  }
  return AppValidators::maxLength(text, kFieldMaxLength);
}

bool StudentFormValidator::acceptsPhoneInput(std::string_view text) {
  // g_utf8_get_char and g_utf8_next_char are defined only on valid UTF-8, so malformed input is
  // refused before the loop.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    const bool allowed = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '(' || c == ')' ||
                         g_unichar_isspace(c);
    if (!allowed) return false;
  }
  return true;
}

bool StudentFormValidator::acceptsCleanSpacing(std::string_view text) {
  if (!text.empty() && (text.front() == ' ' || text.front() == '-')) return false;
  return text.find("  ") == std::string_view::npos && text.find("--") == std::string_view::npos;
}

}  // namespace klemvora
