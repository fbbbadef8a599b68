/*
 * Checks the text typed into the ticket sheets and answers the first message that applies, or
 * nothing. Visits and money share one chain of checks that differs in message and maximum, while
 * names follow the class form's rule. Bonus points are compared with the balance as digit strings,
 * so a number too long for 64 bits is still judged correctly.
 */
#include "features/tickets/domain/ticket_form_validator.h"

#include "core/utils/app_validators.h"
#include "core/utils/text.h"
#include "features/classes/domain/class_form_validator.h"

namespace klemvora {
namespace {

// The required check must come first, because the later ones dereference `text`.
std::optional<std::string> validateNumber(std::optional<std::string_view> text, const char* notValid,
                                          std::int64_t maximum) {
  if (auto error = AppValidators::required(text)) return error;
  if (AppValidators::isNegativeOrNotANumber(*text)) return std::string(notValid);
  return AppValidators::maxNumber(*text, maximum);
}

// The digits of a whole number of at least 0 without its sign and leading
// zeros ("+007" gives "7", "0" gives "").
std::string_view significantDigits(std::string_view number) {
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  while (!number.empty() && number.front() == '0') number.remove_prefix(1);
  return number;
}

// a > b for a whole number `a` of any length and a 64-bit `b`.
bool exceeds(std::string_view a, std::int64_t b) {
  // Without leading zeros, more digits mean a larger number: "1000" exceeds 999 by length alone.
  // At equal length character order is numeric order, so "250" exceeds 249.
  const std::string_view digits = significantDigits(a);
  // No digits left means `a` is 0, which is greater only than a negative `b`.
  if (digits.empty()) return b < 0;
  if (b < 0) return true;
  const std::string limit = std::to_string(b);
  if (digits.size() != limit.size()) return digits.size() > limit.size();
  return digits > std::string_view(limit);
}

}  // namespace

std::optional<std::string> TicketFormValidator::validateName(std::optional<std::string_view> text) {
  return ClassFormValidator::validateName(text);
}

std::optional<std::string> TicketFormValidator::validateAmount(std::optional<std::string_view> text) {
  return validateNumber(text, "Введите корректное число", kMaxAmount);
}

std::optional<std::string> TicketFormValidator::validateMoney(std::optional<std::string_view> text) {
  return validateNumber(text, "Введите корректную сумму", kMaxMoney);
}

std::optional<std::string> TicketFormValidator::validatePaidBonuses(std::optional<std::string_view> text,
                                                                    std::optional<std::int64_t> balance) {
  if (auto error = AppValidators::required(text, "Укажите количество бонусов")) return error;
  // `exceeds` counts characters, so a surrounding blank would pass for an extra digit.
  const std::string_view trimmed = text::trim(*text);
  if (AppValidators::isNegativeOrNotAWholeNumber(trimmed)) return std::string("Некорректное количество бонусов");
  // Nothing spent needs no balance, even a balance below 0.
  if (significantDigits(trimmed).empty()) return std::nullopt;
  const std::int64_t available = balance.value_or(0);
  // With a balance of -50 every amount that reaches this point is refused, and the message shows
  // -50.
  if (exceeds(trimmed, available)) {
    return "Недостаточно бонусов (доступно: " + std::to_string(available) + ")";
  }
  return std::nullopt;
}

}  // namespace klemvora
