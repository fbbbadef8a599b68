#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klemvora {

// The field checks every form shares. Each takes the field's text (absent
// when the field has none) and answers an error message to show under the
// field, or nothing when the value passes. Texts are trimmed of white space
// first and measured in UTF-16 code units (see core/utils/text.h).
class AppValidators {
 public:
  AppValidators() = delete;

  static constexpr std::string_view kRequiredMessage = "Обязательно для заполнения";

  // Fails an absent text and one that is blank after trimming.
  [[nodiscard]] static std::optional<std::string> required(std::optional<std::string_view> text,
                                                           std::string_view message = kRequiredMessage);

  // Absent texts pass both: whether a value is needed at all is `required`'s call.
  [[nodiscard]] static std::optional<std::string> minLength(std::optional<std::string_view> text, std::int64_t n);
  [[nodiscard]] static std::optional<std::string> maxLength(std::optional<std::string_view> text, std::int64_t n);

  // `required`, then a minimum of 1, then a maximum of `n`; the first failure's message.
  [[nodiscard]] static std::optional<std::string> textLength(std::optional<std::string_view> text, std::int64_t n);

  // Fails only a number above `n`. A blank text and one that is not a number
  // pass: the fields that need a number check that separately. Whole numbers
  // and decimals ("12.5", "1e3") are compared with `n` exactly.
  [[nodiscard]] static std::optional<std::string> maxNumber(std::string_view text, std::int64_t n,
                                                            std::optional<std::string_view> message = std::nullopt);

  // Whether the trimmed text reads as no decimal number at all (blank
  // included) or as one below zero: what the number fields call "not
  // valid". Exact for any number of digits.
  [[nodiscard]] static bool isNegativeOrNotANumber(std::string_view text);
  // The same for whole numbers: an optional sign and digits only.
  [[nodiscard]] static bool isNegativeOrNotAWholeNumber(std::string_view text);
};

}  // namespace klemvora
