#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace klemvora {

// The last valid day of a ticket that a template with this limit gives when
// it starts on `start`, or none for no end (a limit of 0, or a unit that is
// not days, weeks or months). Days and weeks count calendar days, so a clock
// change in between moves nothing: 14 days from 20 October end on 2 November.
// n months end the day before the same day n months on, or on the last day of
// that month when it is shorter or the start is the last day of its month.
[[nodiscard]] std::optional<std::chrono::year_month_day> ticketValidityLastDay(std::chrono::year_month_day start,
                                                                               std::int64_t limitFormat,
                                                                               std::int64_t limitValue);

}  // namespace klemvora
