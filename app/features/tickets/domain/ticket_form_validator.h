#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klemvora {

// The field rules of the ticket sale and edit sheets. Each trims the text,
// then answers the message to show under the field, or nothing when it passes.
class TicketFormValidator {
 public:
  TicketFormValidator() = delete;

  static constexpr std::int64_t kMaxAmount = 100000;
  static constexpr std::int64_t kMaxMoney = 10000000;

  // The application's common name rule: required, at most 100 characters.
  [[nodiscard]] static std::optional<std::string> validateName(std::optional<std::string_view> text);
  // Visits: required, a number of at least 0, at most 100000.
  [[nodiscard]] static std::optional<std::string> validateAmount(std::optional<std::string_view> text);
  // Rubles: required, a number of at least 0, at most 10000000.
  [[nodiscard]] static std::optional<std::string> validateMoney(std::optional<std::string_view> text);
  // Bonus points: required, a whole number of at least 0, and at most the
  // payer's bonus balance (none counts as 0); 0 always passes. Numbers of any
  // length are compared exactly.
  [[nodiscard]] static std::optional<std::string> validatePaidBonuses(std::optional<std::string_view> text,
                                                                      std::optional<std::int64_t> balance);
};

}  // namespace klemvora
