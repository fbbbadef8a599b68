#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/date_extensions.h"

namespace klemvora {

// The field rules of the class forms. Each answers the message to show under
// the field, or nothing when the value passes. The name and description rules
// are the application's common rules for a name and a description: the ticket
// and template forms check theirs with them too.
class ClassFormValidator {
 public:
  ClassFormValidator() = delete;

  static constexpr std::int64_t kMaxNameLength = 100;
  static constexpr std::int64_t kMaxDescriptionLength = 1000;
  static constexpr std::int64_t kMaxRepeatCount = 500;

  // Required; at most 100 UTF-16 code units after trimming.
  [[nodiscard]] static std::optional<std::string> validateName(std::optional<std::string_view> text);
  // Blank passes; otherwise at most 1000 after trimming.
  [[nodiscard]] static std::optional<std::string> validateDescription(std::optional<std::string_view> text);
  // Required; a whole number of at least 1; at most 500.
  [[nodiscard]] static std::optional<std::string> validateRepeatCount(std::optional<std::string_view> text);
  // The end (first) must come after the start (second).
  [[nodiscard]] static std::optional<std::string> validateDateRange(dates::LocalTime end, dates::LocalTime start);
};

}  // namespace klemvora
