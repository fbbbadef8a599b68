#include "features/classes/domain/class_form_validator.h"

#include "core/utils/app_validators.h"
#include "core/utils/text.h"

namespace klemvora {
namespace {

// Whether `text` is below 1 or no whole number at all. It looks at the digits
// rather than converting them, so a run of digits too long for any integer
// type is simply a (large) whole number.
[[nodiscard]] bool isBelowOneOrNotWhole(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return true;
  bool nonZero = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return true;
    nonZero = nonZero || c != '0';
  }
  return negative || !nonZero;
}

}  // namespace

std::optional<std::string> ClassFormValidator::validateName(std::optional<std::string_view> text) {
  return AppValidators::textLength(text, kMaxNameLength);
}

std::optional<std::string> ClassFormValidator::validateDescription(std::optional<std::string_view> text) {
  if (!text || text::trim(*text).empty()) return std::nullopt;
  return AppValidators::maxLength(text, kMaxDescriptionLength);
}

std::optional<std::string> ClassFormValidator::validateRepeatCount(std::optional<std::string_view> text) {
  if (auto error = AppValidators::required(text)) return error;
  const std::string_view trimmed = text::trim(*text);
  if (isBelowOneOrNotWhole(trimmed)) return std::string("Не может быть меньше 1");
  return AppValidators::maxNumber(trimmed, kMaxRepeatCount);
}

std::optional<std::string> ClassFormValidator::validateDateRange(dates::LocalTime end, dates::LocalTime start) {
  if (end < start) return std::string("Занятие не может закончиться раньше чем началось");
  if (end == start) return std::string("Занятие не может начинаться и заканчиваться в одно и то же время");
  return std::nullopt;
}

}  // namespace klemvora
