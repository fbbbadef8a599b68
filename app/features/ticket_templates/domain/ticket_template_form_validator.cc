#include "features/ticket_templates/domain/ticket_template_form_validator.h"

#include <glib.h>

#include "core/utils/app_validators.h"
#include "core/utils/text.h"
#include "features/classes/domain/class_form_validator.h"

namespace klemvora {
namespace {

// The trimmed text with its case folded by Unicode's rules, so "Йога" and
// "ЙОГА", or "Straße" and "STRASSE", are one name.
std::string foldedName(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  gchar* folded = g_utf8_casefold(trimmed.data(), static_cast<gssize>(trimmed.size()));
  std::string out(folded);
  g_free(folded);
  return out;
}

// Whether `text`, trimmed and folded as foldedName folds it, is `folded`.
// GLib folds each character on its own, and an ASCII or Cyrillic letter
// folds to its lower case; such characters are compared as they come, so a
// name that differs from `folded` early (as most do) costs a few characters
// instead of a folded copy. Any other character, or a byte that is not
// UTF-8, folds the whole name. The name check runs on every keystroke over
// every loaded template.
bool foldsTo(std::string_view text, std::string_view folded) {
  const std::string_view trimmed = text::trim(text);
  const char* p = trimmed.data();
  const char* const end = p + trimmed.size();
  std::size_t at = 0;
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    const bool plain = c < 0x80 || (c >= 0x400 && c <= 0x4FF);
    if (!plain) return foldedName(text) == folded;
    char bytes[6];
    const auto length = static_cast<std::size_t>(g_unichar_to_utf8(g_unichar_tolower(c), bytes));
    if (folded.substr(at, length) != std::string_view(bytes, length)) return false;
    at += length;
    p = g_utf8_next_char(p);
  }
  return at == folded.size();
}

std::optional<std::string> validateNumber(std::optional<std::string_view> text, const char* notValid,
                                          std::int64_t maximum, const char* tooLarge) {
  if (auto error = AppValidators::required(text)) return error;
  if (AppValidators::isNegativeOrNotANumber(*text)) return std::string(notValid);
  return AppValidators::maxNumber(*text, maximum, tooLarge);
}

}  // namespace

std::optional<std::string> TicketTemplateFormValidator::validateName(const std::optional<std::string>& currentId,
                                                                     const std::vector<TicketTemplateModel>& loaded,
                                                                     bool isEdit,
                                                                     std::optional<std::string_view> text) {
  if (auto error = AppValidators::textLength(text, kMaxNameLength)) return error;
  const std::string name = foldedName(*text);
  for (const TicketTemplateModel& other : loaded) {
    if (isEdit && currentId && other.id == *currentId) continue;
    if (foldsTo(other.name, name)) return std::string("Это название уже занято");
  }
  return std::nullopt;
}

std::optional<std::string> TicketTemplateFormValidator::validateDescription(std::optional<std::string_view> text) {
  return ClassFormValidator::validateDescription(text);
}

std::optional<std::string> TicketTemplateFormValidator::validatePrice(std::optional<std::string_view> text) {
  return validateNumber(text, "Введите корректную стоимость", kMaxPrice, "Максимальная стоимость — 10 000 000");
}

std::optional<std::string> TicketTemplateFormValidator::validateAmount(std::optional<std::string_view> text) {
  return validateNumber(text, "Введите корректное количество", kMaxAmount, "Максимальное количество — 1000");
}

std::optional<std::string> TicketTemplateFormValidator::validateLimitValue(std::optional<std::string_view> text) {
  return validateNumber(text, "Введите корректное значение срока", kMaxLimitValue, "Максимальный срок — 3650");
}

}  // namespace klemvora
