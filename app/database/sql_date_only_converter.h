#pragma once

// A calendar date stored as "yyyy-MM-dd" text. The date is held as the local
// midnight of that day, so its calendar fields are read in the local zone;
// computing them in UTC would move a birthday by a day east or west of
// Greenwich.

#include <optional>
#include <string>
#include <string_view>

#include "database/values.h"

namespace klemvora {

struct SqlDateOnlyConverter {
  using Sql = std::string;

  // No date: NULL. Otherwise the local calendar fields of `date`; the time of
  // day is ignored.
  [[nodiscard]] static std::optional<std::string> toSql(const std::optional<DateTime>& date);
  // NULL, an empty text and a text that is no ISO-8601 date or date-time give
  // no date. A value without a zone is local time.
  [[nodiscard]] static std::optional<DateTime> fromSql(const std::optional<std::string>& text);
};

// The instant of local midnight of that day (or the first instant of the day
// when a clock change skips midnight).
[[nodiscard]] std::optional<DateTime> localMidnight(int year, unsigned month, unsigned day);

}  // namespace klemvora
