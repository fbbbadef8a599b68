#pragma once

// A calendar date stored as "yyyy-MM-dd" text. The date never passes through
// an instant: a day that the local zone skipped (Samoa's 2011-12-30) or a text
// written with a zone reads back as the day it names, whatever the process's
// time zone.

#include <optional>
#include <string>

#include "database/values.h"

namespace klemvora {

struct SqlDateOnlyConverter {
  using Sql = std::string;

  // No date: NULL. Otherwise "yyyy-MM-dd".
  [[nodiscard]] static std::optional<std::string> toSql(const std::optional<CalendarDate>& date);
  // NULL, an empty text and a text that is no ISO-8601 date or date-time
  // (extended "2015-03-07T12:30" or basic "20150307T1230", any zone) give no
  // date. A date-time gives the date it is written on: its time and its zone
  // are checked, then ignored.
  [[nodiscard]] static std::optional<CalendarDate> fromSql(const std::optional<std::string>& text);
};

}  // namespace klemvora
