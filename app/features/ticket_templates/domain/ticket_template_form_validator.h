#pragma once

// The field rules of the template dialog. Each answers the message to show
// under the field, or nothing when the text passes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ticket_templates/domain/ticket_template_model.h"

namespace klemvora {

class TicketTemplateFormValidator {
 public:
  TicketTemplateFormValidator() = delete;

  static constexpr std::int64_t kMaxNameLength = 100;
  static constexpr std::int64_t kMaxPrice = 10'000'000;
  static constexpr std::int64_t kMaxAmount = 1000;
  static constexpr std::int64_t kMaxLimitValue = 3650;

  // Required, at most 100 after trimming, and no other loaded template of
  // that name: trimmed names compared with case folded in every alphabet.
  // When editing, the template with `currentId` is the name's own. Only the
  // templates the list has loaded are seen; the table is not asked.
  [[nodiscard]] static std::optional<std::string> validateName(const std::optional<std::string>& currentId,
                                                               const std::vector<TicketTemplateModel>& loaded,
                                                               bool isEdit, std::optional<std::string_view> text);
  // Blank passes; at most 1000 after trimming (the shared description rule).
  [[nodiscard]] static std::optional<std::string> validateDescription(std::optional<std::string_view> text);
  // Required; a number of at least 0; at most the maximum, which passes.
  [[nodiscard]] static std::optional<std::string> validatePrice(std::optional<std::string_view> text);
  [[nodiscard]] static std::optional<std::string> validateAmount(std::optional<std::string_view> text);
  [[nodiscard]] static std::optional<std::string> validateLimitValue(std::optional<std::string_view> text);
};

}  // namespace klemvora
