#pragma once

// The units of a template's period and the Russian plural of their words.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace klemvora {

// The forms a Russian noun takes after a number: "1 день", "2 дня", "5 дней".
struct CountForms {
  std::string_view one;
  std::string_view few;
  std::string_view many;
};

class TicketTemplateStaticUtils {
 public:
  TicketTemplateStaticUtils() = delete;

  static constexpr CountForms kDays{"день", "дня", "дней"};
  static constexpr CountForms kWeeks{"неделя", "недели", "недель"};
  static constexpr CountForms kMonths{"месяц", "месяца", "месяцев"};

  // The form that agrees with `n`, whose sign is ignored: many when the last
  // two digits are 5 to 19, else one after a last digit 1, few after 2 to 4,
  // many after the rest.
  [[nodiscard]] static std::string countForm(std::int64_t n, const CountForms& forms);

  // The unit choice of the template dialog, each word agreeing with `n`:
  // 1 days, 2 weeks, 3 months, in that order.
  [[nodiscard]] static std::map<std::int64_t, std::string> getLimitFormats(std::int64_t n);

  // The unit word of `format` agreeing with `value`; "" for an unknown format.
  [[nodiscard]] static std::string getLimitFormatText(std::int64_t value, std::int64_t format);
};

}  // namespace klemvora
