#include "database/sql_date_only_converter.h"

#include <cstdio>
#include <ctime>

namespace klemvora {

namespace {

// Reads `count` digits at `pos`; false when they are not all digits.
bool digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

bool validDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<DateTime> fromLocal(std::tm tm) {
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31)) {
    return std::nullopt;
  }
  return DateTime(std::chrono::seconds(t));
}

}  // namespace

std::optional<DateTime> localMidnight(int year, unsigned month, unsigned day) {
  if (!validDate(year, static_cast<int>(month), static_cast<int>(day))) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = static_cast<int>(month) - 1;
  tm.tm_mday = static_cast<int>(day);
  return fromLocal(tm);
}

std::optional<std::string> SqlDateOnlyConverter::toSql(const std::optional<DateTime>& date) {
  if (!date) return std::nullopt;
  const std::time_t t = static_cast<std::time_t>(date->time_since_epoch().count());
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return std::string(buffer);
}

std::optional<DateTime> SqlDateOnlyConverter::fromSql(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const std::string_view s = *text;
  int year = 0, month = 0, day = 0;
  if (!digits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || !validDate(year, month, day)) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  if (s.size() == 10) return fromLocal(tm);

  // Date-time: T or blank, HH:mm[:ss[.fraction]], then an optional zone.
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  std::size_t pos = 11;
  if (!digits(s, pos, 2, tm.tm_hour) || pos + 2 >= s.size() + 0 || s[pos + 2] != ':' ||
      !digits(s, pos + 3, 2, tm.tm_min)) {
    return std::nullopt;
  }
  pos += 5;
  if (pos < s.size() && s[pos] == ':') {
    if (!digits(s, pos + 1, 2, tm.tm_sec)) return std::nullopt;
    pos += 3;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
      ++pos;
      const std::size_t start = pos;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
      if (pos == start) return std::nullopt;
    }
  }
  if (tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59) return std::nullopt;
  if (pos == s.size()) return fromLocal(tm);

  int offsetSeconds = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    const int sign = s[pos] == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!digits(s, pos + 1, 2, hours)) return std::nullopt;
    pos += 3;
    if (pos < s.size() && s[pos] == ':') ++pos;
    if (pos < s.size()) {
      if (!digits(s, pos, 2, minutes)) return std::nullopt;
      pos += 2;
    }
    offsetSeconds = sign * (hours * 3600 + minutes * 60);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  const std::time_t utc = timegm(&tm);
  return DateTime(std::chrono::seconds(utc - offsetSeconds));
}

}  // namespace klemvora
