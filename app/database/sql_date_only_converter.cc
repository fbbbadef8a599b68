#include "database/sql_date_only_converter.h"

#include <cstdio>
#include <string_view>

namespace klemvora {

namespace {

// Reads `count` digits at `pos` and moves past them; false when they are not
// all digits.
bool digits(std::string_view s, std::size_t& pos, std::size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  pos += count;
  return true;
}

bool skip(std::string_view s, std::size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// hh, hh:mm, hh:mm:ss, hhmm or hhmmss, then an optional fraction of the last
// field; the separator is ':' in the extended form and nothing in the basic.
bool time(std::string_view s, std::size_t& pos, bool extended) {
  int hours = 0, minutes = 0, seconds = 0;
  if (!digits(s, pos, 2, hours)) return false;
  const auto next = [&](int& field) {
    const std::size_t start = pos;
    if (extended && !skip(s, pos, ':')) return false;
    if (digits(s, pos, 2, field)) return true;
    pos = start;
    return false;
  };
  if (next(minutes)) (void)next(seconds);
  if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
    const std::size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return false;
  }
  // 24:00 is the end of the day, a valid reading of the date it is written on.
  if (hours == 24) return minutes == 0 && seconds == 0;
  return hours <= 23 && minutes <= 59 && seconds <= 60;
}

// Z, ±hh, ±hh:mm or ±hhmm.
bool zone(std::string_view s, std::size_t& pos) {
  if (skip(s, pos, 'Z') || skip(s, pos, 'z')) return true;
  if (!skip(s, pos, '+') && !skip(s, pos, '-')) return false;
  int hours = 0, minutes = 0;
  if (!digits(s, pos, 2, hours)) return false;
  if (pos < s.size()) {
    (void)skip(s, pos, ':');
    if (!digits(s, pos, 2, minutes)) return false;
  }
  return hours <= 23 && minutes <= 59;
}

}  // namespace

std::optional<std::string> SqlDateOnlyConverter::toSql(const std::optional<CalendarDate>& date) {
  if (!date || !date->ok()) return std::nullopt;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date->year()),
                static_cast<unsigned>(date->month()), static_cast<unsigned>(date->day()));
  return std::string(buffer);
}

std::optional<CalendarDate> SqlDateOnlyConverter::fromSql(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const std::string_view s = *text;
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0;
  if (!digits(s, pos, 4, year)) return std::nullopt;
  const bool extended = skip(s, pos, '-');
  if (!digits(s, pos, 2, month) || (extended && !skip(s, pos, '-')) || !digits(s, pos, 2, day)) {
    return std::nullopt;
  }
  const CalendarDate date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                          std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  if (pos == s.size()) return date;

  if (s[pos] != 'T' && s[pos] != 't' && !(extended && s[pos] == ' ')) return std::nullopt;
  ++pos;
  if (!time(s, pos, extended)) return std::nullopt;
  if (pos != s.size() && !zone(s, pos)) return std::nullopt;
  if (pos != s.size()) return std::nullopt;
  return date;
}

}  // namespace klemvora
