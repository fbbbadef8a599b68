/*
 * Converts between a wall-clock value and its fixed-width stored text. Parsing goes from the cheap
 * checks to the strict ones: length and separators, then digits, then calendar and clock ranges,
 * and only then is the value put together. The length check has to stay first, since digitsAt
 * indexes the text without looking at its size.
 */
#include "features/classes/domain/class_time_text.h"

#include <chrono>
#include <cstdio>

namespace klemvora {
namespace {

using namespace std::chrono;

// The value of `count` digits of `text` from `at`, or -1 when one is not a digit.
[[nodiscard]] int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    // Testing each character also refuses signs and spaces, so "+5" gives -1, not 5.
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string formatClassTime(dates::LocalTime value) {
  // Floor picks the earlier day, so the time of day below is never negative: one millisecond
  // before 1970-01-01 is written as 1969-12-31T23:59:59.999.
  const local_days day = floor<days>(value);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<milliseconds>(value - day)};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return buffer;
}

std::optional<dates::LocalTime> parseClassTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS.mmm
  // 0123456789012345678901 2
  if (text.size() != 23 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.') {
    return std::nullopt;
  }
  const int y = digitsAt(text, 0, 4);
  const int mo = digitsAt(text, 5, 2);
  const int d = digitsAt(text, 8, 2);
  const int h = digitsAt(text, 11, 2);
  const int mi = digitsAt(text, 14, 2);
  const int s = digitsAt(text, 17, 2);
  const int ms = digitsAt(text, 20, 3);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || ms < 0) return std::nullopt;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // The date is checked before it becomes a day count, because that conversion would quietly carry
  // 2023-02-29 over to 1 March.
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return dates::LocalTime{local_days{date}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

}  // namespace klemvora
