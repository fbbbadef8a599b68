#pragma once

// The field checks and input filters shared by the student form and the
// phone dialog of the student's page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klemvora {

class StudentFormValidator {
 public:
  StudentFormValidator() = delete;

  static constexpr std::int64_t kPhoneMinLength = 3;
  static constexpr std::int64_t kPhoneMaxLength = 30;
  static constexpr std::int64_t kFieldMaxLength = 100;
  static constexpr std::string_view kSelfReferrerMessage = "нельзя приглашать самого себя";

  // Required, then 3 to 30 characters after trimming.
  [[nodiscard]] static std::optional<std::string> validatePhone(std::optional<std::string_view> text);
  // At most 100 characters after trimming; a blank text fails only a
  // required field.
  [[nodiscard]] static std::optional<std::string> validateField(std::optional<std::string_view> text, bool required);

  // Input filters: whether a field may take `text` as its new content (a
  // refused edit leaves the field as it was).
  // Empty, or only digits, "+", "-", "(", ")" and white space.
  [[nodiscard]] static bool acceptsPhoneInput(std::string_view text);
  // Not starting with " " or "-", and without "  " or "--".
  [[nodiscard]] static bool acceptsCleanSpacing(std::string_view text);
};

}  // namespace klemvora
