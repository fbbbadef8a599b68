/*
 * Chooses which of three Russian noun forms goes with a number and applies that choice to the
 * units of a template's period. Both lookups pass the number and a unit's set of words to
 * countForm, so the plural rule lives in one place. Nothing is stored, so the calls may come in
 * any order.
 */
#include "features/ticket_templates/domain/ticket_template_static_utils.h"

#include "features/ticket_templates/domain/ticket_template_model.h"

namespace klemvora {

std::string TicketTemplateStaticUtils::countForm(std::int64_t n, const CountForms& forms) {
  // Unsigned, so that the smallest 64-bit number has an absolute value too.
  const std::uint64_t m = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  // The last two digits are tested before the last one: 112 leaves 12 and takes many although it
  // ends in 2, while 122 leaves 22, falls through to the switch and takes few.
  const std::uint64_t lastTwo = m % 100;
  if (lastTwo >= 5 && lastTwo <= 19) return std::string(forms.many);
  switch (m % 10) {
    case 1:
      return std::string(forms.one);
    case 2:
    case 3:
    case 4:
      return std::string(forms.few);
    default:
      return std::string(forms.many);
  }
}

std::map<std::int64_t, std::string> TicketTemplateStaticUtils::getLimitFormats(std::int64_t n) {
  return {{kLimitFormatDays, countForm(n, kDays)},
          {kLimitFormatWeeks, countForm(n, kWeeks)},
          {kLimitFormatMonths, countForm(n, kMonths)}};
}

std::string TicketTemplateStaticUtils::getLimitFormatText(std::int64_t value, std::int64_t format) {
  switch (format) {
    case kLimitFormatDays:
      return countForm(value, kDays);
    case kLimitFormatWeeks:
      return countForm(value, kWeeks);
    case kLimitFormatMonths:
      return countForm(value, kMonths);
    default:
      return "";
  }
}

}  // namespace klemvora
