#include "core/utils/date_extensions.h"

#include <cstdio>
#include <ctime>

namespace klemvora {
namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;
using std::chrono::year_month_day;

// The process's time zone through the C library, which honours TZ (after
// tzset) and the system's zone database the same way the desktop does.
[[nodiscard]] std::chrono::local_seconds localReading(sys_seconds instant) {
  const std::time_t t = instant.time_since_epoch().count();
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) {
    // Only for instants far outside any calendar a user picks from.
    return std::chrono::local_seconds{instant.time_since_epoch()};
  }
  const year_month_day date{std::chrono::year{tm.tm_year + 1900}, std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                            std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
  return std::chrono::local_days{date} + hours{tm.tm_hour} + std::chrono::minutes{tm.tm_min} + seconds{tm.tm_sec};
}

[[nodiscard]] year_month_day localDate(sys_seconds instant) {
  return year_month_day{floor<days>(localReading(instant))};
}

// The earliest instant whose local date is `day` or later. Searching instead
// of asking mktime for local midnight keeps the right day where a clock change
// skips midnight (mktime may then answer an instant of the day before).
[[nodiscard]] sys_seconds startOfLocalDay(year_month_day day) {
  // UTC offsets stay within ±16 hours, so the local date is before `day` 30
  // hours ahead of its UTC midnight and on or after it 30 hours behind.
  const sys_seconds midnightUtc{sys_days{day}};
  sys_seconds before = midnightUtc - hours{30};
  sys_seconds after = midnightUtc + hours{30};
  while (after - before > seconds{1}) {
    const sys_seconds middle = before + (after - before) / 2;
    if (localDate(middle) >= day) {
      after = middle;
    } else {
      before = middle;
    }
  }
  return after;
}

[[nodiscard]] year_month_day nextDay(year_month_day day) { return year_month_day{sys_days{day} + days{1}}; }

[[nodiscard]] std::string formatDate(year_month_day day) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u.%02u.%04d", static_cast<unsigned>(day.day()),
                static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
  return buffer;
}

}  // namespace

namespace dates {

LocalTime toLocal(Instant instant) {
  const sys_seconds whole = floor<seconds>(instant);
  return LocalTime{localReading(whole).time_since_epoch()} + (instant - whole);
}

}  // namespace dates

year_month_day localToday() {
  return year_month_day{
      floor<days>(dates::toLocal(std::chrono::time_point_cast<microseconds>(std::chrono::system_clock::now())))};
}

dates::Instant DateTimeNormalization::atStartOfDay(dates::Instant value) {
  return atStartOfDay(localDate(floor<seconds>(value)));
}

dates::Instant DateTimeNormalization::atEndOfDay(dates::Instant value) {
  return atEndOfDay(localDate(floor<seconds>(value)));
}

dates::Instant DateTimeNormalization::atStartOfDay(year_month_day day) { return startOfLocalDay(day); }

dates::Instant DateTimeNormalization::atEndOfDay(year_month_day day) {
  return dates::Instant{startOfLocalDay(nextDay(day))} - microseconds{1};
}

dates::LocalTime DateTimeNormalization::atStartOfDay(dates::LocalTime value) { return floor<days>(value); }

dates::LocalTime DateTimeNormalization::atEndOfDay(dates::LocalTime value) {
  return dates::LocalTime{floor<days>(value) + days{1}} - microseconds{1};
}

std::string DateTimeFormatter::rusDateOnly(dates::Instant value) { return rusDateOnly(dates::toLocal(value)); }

std::string DateTimeFormatter::rusDateOnly(dates::LocalTime value) {
  return formatDate(year_month_day{floor<days>(value)});
}

std::string DateTimeFormatter::rusDateOnly(year_month_day day) { return formatDate(day); }

std::string DateTimeFormatter::rusDateTime(dates::Instant value) { return rusDateTime(dates::toLocal(value)); }

std::string DateTimeFormatter::rusDateTime(dates::LocalTime value) {
  const auto day = floor<days>(value);
  const std::chrono::hh_mm_ss clock{floor<seconds>(value - day)};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, " %02d:%02d", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()));
  return formatDate(year_month_day{day}) + buffer;
}

}  // namespace klemvora
