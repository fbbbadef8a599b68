#pragma once

#include <chrono>
#include <string>

namespace klemvora {

// Date-times come in two shapes. An instant (stored times, "now") is read in
// the process's time zone whenever it is split into days or shown. A wall-clock
// reading (a class's local start) is already local and is taken as it stands.
// A calendar day (a picked date, a birthday, or the date of a value that is
// meant as UTC) is a year_month_day.
namespace dates {

using Instant = std::chrono::sys_time<std::chrono::microseconds>;
using LocalTime = std::chrono::local_time<std::chrono::microseconds>;

// The wall-clock reading of `instant` in the process's time zone.
[[nodiscard]] LocalTime toLocal(Instant instant);

}  // namespace dates

// The local date now.
[[nodiscard]] std::chrono::year_month_day localToday();

// Bounds of a calendar day, for filters that take "from" and "to" days.
class DateTimeNormalization {
 public:
  DateTimeNormalization() = delete;

  // The first instant of the local day on which `value` falls: local
  // 00:00:00.000000, or the moment the day begins where a clock change skips
  // midnight.
  [[nodiscard]] static dates::Instant atStartOfDay(dates::Instant value);
  // The last instant of that local day: 23:59:59.999999 local, or the moment
  // before a clock change that skips the next midnight.
  [[nodiscard]] static dates::Instant atEndOfDay(dates::Instant value);

  // The same bounds of the given calendar day, in local time.
  [[nodiscard]] static dates::Instant atStartOfDay(std::chrono::year_month_day day);
  [[nodiscard]] static dates::Instant atEndOfDay(std::chrono::year_month_day day);

  // The same on a wall-clock reading: 00:00:00.000000 and 23:59:59.999999.
  [[nodiscard]] static dates::LocalTime atStartOfDay(dates::LocalTime value);
  [[nodiscard]] static dates::LocalTime atEndOfDay(dates::LocalTime value);
};

// Dates as Russian users write them: "05.03.2024", "02.01.2025 09:05"
// (24-hour clock, every field zero-padded).
class DateTimeFormatter {
 public:
  DateTimeFormatter() = delete;

  [[nodiscard]] static std::string rusDateOnly(dates::Instant value);
  [[nodiscard]] static std::string rusDateOnly(dates::LocalTime value);
  [[nodiscard]] static std::string rusDateOnly(std::chrono::year_month_day day);

  [[nodiscard]] static std::string rusDateTime(dates::Instant value);
  [[nodiscard]] static std::string rusDateTime(dates::LocalTime value);
};

}  // namespace klemvora
