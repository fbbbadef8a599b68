#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klemvora {

// The two fields of the partner program's settings. Each answers the message
// to show under the field, or nothing when the text passes.
class PartnerSettingsFormValidator {
 public:
  PartnerSettingsFormValidator() = delete;

  static constexpr std::int64_t kMaxPercent = 100;
  static constexpr std::int64_t kMaxDays = 10000;

  // Required; a whole number from 0 to 100. Digits too many for any integer
  // are a number too large, never a negative one.
  [[nodiscard]] static std::optional<std::string> validatePercent(std::optional<std::string_view> text);
  // Required; a whole number from 0 to 10000.
  [[nodiscard]] static std::optional<std::string> validateMaxDays(std::optional<std::string_view> text);
};

}  // namespace klemvora
