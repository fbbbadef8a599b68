#include "core/utils/app_validators.h"

#include <algorithm>
#include <cstddef>

#include "core/utils/text.h"

namespace klemvora {
namespace {

[[nodiscard]] std::int64_t trimmedLength(std::string_view text) {
  return static_cast<std::int64_t>(text::utf16Length(text::trim(text)));
}

[[nodiscard]] bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number written in decimal, kept as its digits so that comparing it with a
// 64-bit limit is exact however many digits or what exponent it has: a float
// would let 10000000.0000000001 pass a limit of 10000000.
struct DecimalNumber {
  bool negative = false;
  bool infinite = false;
  bool notANumber = false;
  std::string digits;       // the significant digits, without the point
  std::int64_t point = 0;   // how many of `digits` stand before the point
};

// Reads an optional sign, then "Infinity", "NaN", or digits with an optional
// point and an optional exponent ("12", "12.5", ".5", "5.", "1e3", "2.5E-1").
// Whole numbers are the special case without point or exponent.
[[nodiscard]] std::optional<DecimalNumber> parseNumber(std::string_view s) {
  DecimalNumber number;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    number.negative = s[i] == '-';
    ++i;
  }
  const std::string_view rest = s.substr(i);
  if (rest == "Infinity") {
    number.infinite = true;
    return number;
  }
  if (rest == "NaN") {
    number.notANumber = true;
    return number;
  }

  std::size_t mantissaDigits = 0;
  while (i < s.size() && isDigit(s[i])) {
    number.digits.push_back(s[i++]);
    ++mantissaDigits;
  }
  number.point = static_cast<std::int64_t>(number.digits.size());
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) {
      number.digits.push_back(s[i++]);
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return std::nullopt;

  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exponentNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exponentNegative = s[i] == '-';
      ++i;
    }
    if (i == s.size() || !isDigit(s[i])) return std::nullopt;
    // Saturate: beyond a billion the exponent alone decides the comparison.
    constexpr std::int64_t kExponentCap = 1'000'000'000;
    std::int64_t exponent = 0;
    while (i < s.size() && isDigit(s[i])) {
      exponent = std::min(kExponentCap, exponent * 10 + (s[i++] - '0'));
    }
    number.point += exponentNegative ? -exponent : exponent;
  }
  if (i != s.size()) return std::nullopt;
  return number;
}

// Whether `number` is greater than `limit`, exactly.
[[nodiscard]] bool greaterThan(const DecimalNumber& number, std::int64_t limit) {
  if (number.notANumber) return false;

  // Normalise to: no leading or trailing zeros in `digits`.
  std::string digits = number.digits;
  std::int64_t point = number.point;
  std::size_t leading = 0;
  while (leading < digits.size() && digits[leading] == '0') ++leading;
  digits.erase(0, leading);
  point -= static_cast<std::int64_t>(leading);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();

  if (digits.empty() && !number.infinite) return 0 > limit;  // zero, whatever its sign

  // The magnitude as whole part + a fraction flag. Nineteen whole digits or
  // fewer fit an unsigned 64-bit value; twenty or more exceed every limit.
  const bool huge = number.infinite || point > 19;
  std::uint64_t whole = 0;
  bool fraction = false;
  if (!huge) {
    for (std::int64_t k = 0; k < point; ++k) {
      const auto index = static_cast<std::size_t>(k);
      whole = whole * 10 + (index < digits.size() ? static_cast<std::uint64_t>(digits[index] - '0') : 0);
    }
    fraction = static_cast<std::int64_t>(digits.size()) > std::max<std::int64_t>(point, 0);
  }

  if (!number.negative) {
    if (huge || limit < 0) return true;
    const auto bound = static_cast<std::uint64_t>(limit);
    return whole > bound || (whole == bound && fraction);
  }
  // -(whole + fraction) > limit  <=>  whole + fraction < -limit  <=>  whole < -limit.
  if (limit >= 0 || huge) return false;
  const std::uint64_t negatedLimit = static_cast<std::uint64_t>(-(limit + 1)) + 1;
  return whole < negatedLimit;
}

}  // namespace

std::optional<std::string> AppValidators::required(std::optional<std::string_view> text, std::string_view message) {
  if (!text || trimmedLength(*text) == 0) return std::string(message);
  return std::nullopt;
}

std::optional<std::string> AppValidators::minLength(std::optional<std::string_view> text, std::int64_t n) {
  if (text && trimmedLength(*text) < n) return "Минимальная длина — " + std::to_string(n) + " символов";
  return std::nullopt;
}

std::optional<std::string> AppValidators::maxLength(std::optional<std::string_view> text, std::int64_t n) {
  if (text && trimmedLength(*text) > n) return "Максимальная длина — " + std::to_string(n) + " символов";
  return std::nullopt;
}

std::optional<std::string> AppValidators::textLength(std::optional<std::string_view> text, std::int64_t n) {
  if (auto error = required(text)) return error;
  if (auto error = minLength(text, 1)) return error;
  return maxLength(text, n);
}

std::optional<std::string> AppValidators::maxNumber(std::string_view text, std::int64_t n,
                                                    std::optional<std::string_view> message) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return std::nullopt;
  const std::optional<DecimalNumber> number = parseNumber(trimmed);
  if (!number || !greaterThan(*number, n)) return std::nullopt;
  if (message) return std::string(*message);
  return "Максимальное значение — " + std::to_string(n);
}

bool AppValidators::isNegativeOrNotANumber(std::string_view text) {
  const std::optional<DecimalNumber> number = parseNumber(text::trim(text));
  if (!number || number->notANumber) return true;
  if (!number->negative) return false;
  // "-0" and "-0.000" are zero, not below it.
  return number->infinite || number->digits.find_first_not_of('0') != std::string::npos;
}

bool AppValidators::isNegativeOrNotAWholeNumber(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  std::size_t i = trimmed.starts_with('+') || trimmed.starts_with('-') ? 1 : 0;
  if (i == trimmed.size()) return true;
  for (std::size_t k = i; k < trimmed.size(); ++k) {
    if (!isDigit(trimmed[k])) return true;
  }
  return isNegativeOrNotANumber(trimmed);
}

}  // namespace klemvora
