/*
 * Turns a start day and a template limit into an inclusive last day by calendar arithmetic alone.
 * The start day counts as the first valid day, hence the step back by one in the day and week
 * cases.
 */
#include "features/tickets/domain/ticket_validity.h"

#include <algorithm>

#include "features/ticket_templates/domain/ticket_template_model.h"

namespace klemvora {

using namespace std::chrono;

std::optional<year_month_day> ticketValidityLastDay(year_month_day start, std::int64_t limitFormat,
                                                    std::int64_t limitValue) {
  const std::int64_t n = limitValue;
  if (n == 0) return std::nullopt;
  // Template limits are at most a few thousand; this keeps the arithmetic
  // below in range for any stored value.
  constexpr std::int64_t kMaxUnits = 100000;
  if (n < 0 || n > kMaxUnits) return std::nullopt;
  switch (limitFormat) {
    case kLimitFormatDays:
      return year_month_day{sys_days{start} + days{std::max<std::int64_t>(n - 1, 0)}};
    case kLimitFormatWeeks:
      return year_month_day{sys_days{start} + days{std::max<std::int64_t>(7 * n - 1, 0)}};
    case kLimitFormatMonths: {
      const year_month target = year_month{start.year(), start.month()} + months{n};
      const year_month_day_last targetLast{target.year(), month_day_last{target.month()}};
      const year_month_day_last startLast{start.year(), month_day_last{start.month()}};
      // Tested before the ordinary case: 30 April plus one month gives 31 May here, where a step
      // back by one day would give 29 May.
      if (start.day() == startLast.day()) return year_month_day{targetLast};
      if (start.day() >= day{2}) {
        // 30 January plus one month wants day 29, which a 28-day February cuts to 28.
        const day wanted = std::min(day{static_cast<unsigned>(start.day()) - 1}, targetLast.day());
        return year_month_day{target.year(), target.month(), wanted};
      }
      // The 1st has no earlier day in the target month, so the end falls in the month before: 1
      // March plus one month ends on 31 March.
      const year_month before = target - months{1};
      return year_month_day{year_month_day_last{before.year(), month_day_last{before.month()}}};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace klemvora
