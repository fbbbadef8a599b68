#include "core/utils/date_extensions.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_time_zone.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using dates::Instant;
using dates::LocalTime;

Instant utc(year_month_day day, int hour, int minute, int second = 0, int micros = 0) {
  return Instant{sys_days{day}} + hours{hour} + minutes{minute} + seconds{second} + microseconds{micros};
}

LocalTime local(year_month_day day, int hour, int minute, int second = 0, int micros = 0) {
  return LocalTime{local_days{day}} + hours{hour} + minutes{minute} + seconds{second} + microseconds{micros};
}

using testing::ScopedTimeZone;

struct DayCase {
  const char* name;
  const char* zone;
  Instant value;
  Instant start;  // expected, as UTC
  Instant end;
  const char* dateText;
  const char* dateTimeText;
};

// The local day of an instant and its bounds, on ordinary days and on the days
// clocks change, in a zone with daylight saving near UTC (Berlin), one far
// ahead of UTC with daylight saving (Auckland) and one without (Kamchatka),
// and one whose clocks skip or repeat midnight itself (Havana).
class DayBounds : public ::testing::TestWithParam<DayCase> {};

TEST_P(DayBounds, StartEndAndTextsFollowTheLocalDay) {
  const DayCase& c = GetParam();
  ScopedTimeZone zone(c.zone);
  EXPECT_EQ(DateTimeNormalization::atStartOfDay(c.value), c.start);
  EXPECT_EQ(DateTimeNormalization::atEndOfDay(c.value), c.end);
  EXPECT_EQ(DateTimeFormatter::rusDateOnly(c.value), c.dateText);
  EXPECT_EQ(DateTimeFormatter::rusDateTime(c.value), c.dateTimeText);
  // Both bounds are idempotent and belong to the same day as the value.
  EXPECT_EQ(DateTimeNormalization::atStartOfDay(c.start), c.start);
  EXPECT_EQ(DateTimeNormalization::atEndOfDay(c.end), c.end);
  EXPECT_EQ(DateTimeFormatter::rusDateOnly(c.end), c.dateText);
  EXPECT_NE(DateTimeFormatter::rusDateOnly(c.end + microseconds{1}), c.dateText);
  EXPECT_NE(DateTimeFormatter::rusDateOnly(c.start - microseconds{1}), c.dateText);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, DayBounds,
    ::testing::Values(
        DayCase{"BerlinWinter", "Europe/Berlin", utc(2024y / March / 1, 13, 30), utc(2024y / February / 29, 23, 0),
                utc(2024y / March / 1, 22, 59, 59, 999999), "01.03.2024", "01.03.2024 14:30"},
        DayCase{"BerlinSummer", "Europe/Berlin", utc(2024y / July / 15, 21, 59), utc(2024y / July / 14, 22, 0),
                utc(2024y / July / 15, 21, 59, 59, 999999), "15.07.2024", "15.07.2024 23:59"},
        DayCase{"BerlinNewYearMorning", "Europe/Berlin", utc(2025y / January / 2, 8, 5),
                utc(2025y / January / 1, 23, 0), utc(2025y / January / 2, 22, 59, 59, 999999), "02.01.2025",
                "02.01.2025 09:05"},
        // 23-hour day: 00:00 CET to 23:59:59.999999 CEST.
        DayCase{"BerlinSpringForward", "Europe/Berlin", utc(2024y / March / 31, 10, 0),
                utc(2024y / March / 30, 23, 0), utc(2024y / March / 31, 21, 59, 59, 999999), "31.03.2024",
                "31.03.2024 12:00"},
        // 25-hour day, the value inside the repeated hour.
        DayCase{"BerlinFallBack", "Europe/Berlin", utc(2024y / October / 27, 1, 30), utc(2024y / October / 26, 22, 0),
                utc(2024y / October / 27, 22, 59, 59, 999999), "27.10.2024", "27.10.2024 02:30"},
        // The local date is a day ahead of the UTC date.
        DayCase{"AucklandAheadOfUtc", "Pacific/Auckland", utc(2024y / February / 29, 20, 0),
                utc(2024y / February / 29, 11, 0), utc(2024y / March / 1, 10, 59, 59, 999999), "01.03.2024",
                "01.03.2024 09:00"},
        DayCase{"AucklandMidnight", "Pacific/Auckland", utc(2024y / February / 29, 11, 0),
                utc(2024y / February / 29, 11, 0), utc(2024y / March / 1, 10, 59, 59, 999999), "01.03.2024",
                "01.03.2024 00:00"},
        DayCase{"AucklandSpringForward", "Pacific/Auckland", utc(2024y / September / 29, 0, 0),
                utc(2024y / September / 28, 12, 0), utc(2024y / September / 29, 10, 59, 59, 999999), "29.09.2024",
                "29.09.2024 13:00"},
        DayCase{"AucklandFallBack", "Pacific/Auckland", utc(2024y / April / 7, 0, 0), utc(2024y / April / 6, 11, 0),
                utc(2024y / April / 7, 11, 59, 59, 999999), "07.04.2024", "07.04.2024 12:00"},
        DayCase{"Kamchatka", "Asia/Kamchatka", utc(2025y / January / 1, 20, 0), utc(2025y / January / 1, 12, 0),
                utc(2025y / January / 2, 11, 59, 59, 999999), "02.01.2025", "02.01.2025 08:00"},
        // Clocks jump from 00:00 to 01:00: the day begins at 01:00 CDT.
        DayCase{"HavanaMidnightSkipped", "America/Havana", utc(2024y / March / 10, 16, 0),
                utc(2024y / March / 10, 5, 0), utc(2024y / March / 11, 3, 59, 59, 999999), "10.03.2024",
                "10.03.2024 12:00"},
        // The day before ends at 23:59:59.999999 CST, right before the jump.
        DayCase{"HavanaBeforeTheSkip", "America/Havana", utc(2024y / March / 9, 17, 0), utc(2024y / March / 9, 5, 0),
                utc(2024y / March / 10, 4, 59, 59, 999999), "09.03.2024", "09.03.2024 12:00"},
        // Clocks fall back from 01:00 to 00:00: the day begins at the first midnight.
        DayCase{"HavanaMidnightRepeated", "America/Havana", utc(2024y / November / 3, 5, 30),
                utc(2024y / November / 3, 4, 0), utc(2024y / November / 4, 4, 59, 59, 999999), "03.11.2024",
                "03.11.2024 00:30"},
        // Before 1970: fractions of a second must not round the wrong way.
        DayCase{"BerlinBeforeTheEpoch", "Europe/Berlin", utc(1969y / December / 31, 23, 30, 0, 500000),
                utc(1969y / December / 31, 23, 0), utc(1970y / January / 1, 22, 59, 59, 999999), "01.01.1970",
                "01.01.1970 00:30"}),
    [](const ::testing::TestParamInfo<DayCase>& info) { return std::string(info.param.name); });

class DateHelpersInZone : public ::testing::TestWithParam<const char*> {
 protected:
  ScopedTimeZone zone_{GetParam()};
};

// The bounds read 00:00:00.000000 and 23:59:59.999999 on the local clock.
TEST_P(DateHelpersInZone, BoundsReadMidnightAndLastMicrosecondLocally) {
  for (const Instant value : {utc(2024y / March / 1, 12, 0), utc(2024y / June / 30, 23, 59, 59, 999999),
                              utc(2024y / December / 31, 0, 0)}) {
    const LocalTime reading = dates::toLocal(value);
    const auto day = floor<days>(reading);
    EXPECT_EQ(dates::toLocal(DateTimeNormalization::atStartOfDay(value)), LocalTime{day});
    EXPECT_EQ(dates::toLocal(DateTimeNormalization::atEndOfDay(value)),
              LocalTime{day} + hours{23} + minutes{59} + seconds{59} + microseconds{999999});
  }
}

// A calendar day (a picked date, or the UTC date of a value meant as UTC)
// gives the bounds of that day on the local clock, not of the local day the
// UTC midnight falls on.
TEST_P(DateHelpersInZone, CalendarDayBoundsAreLocal) {
  const Instant utcValue = utc(2024y / February / 29, 20, 0);
  const year_month_day utcDate{floor<days>(utcValue)};
  EXPECT_EQ(dates::toLocal(DateTimeNormalization::atStartOfDay(utcDate)), local(2024y / February / 29, 0, 0));
  EXPECT_EQ(dates::toLocal(DateTimeNormalization::atEndOfDay(utcDate)),
            local(2024y / February / 29, 23, 59, 59, 999999));
  EXPECT_EQ(DateTimeFormatter::rusDateOnly(utcDate), "29.02.2024");
}

INSTANTIATE_TEST_SUITE_P(Zones, DateHelpersInZone, ::testing::Values("Europe/Berlin", "Pacific/Auckland"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& ch : name) {
                             if (ch == '/') ch = '_';
                           }
                           return name;
                         });

// Wall-clock readings are taken as they stand, whatever the process's zone.
TEST(DateHelpersLocalTime, NormaliseAndFormatTheReadingItself) {
  ScopedTimeZone zone("Pacific/Auckland");
  const LocalTime value = local(2024y / March / 1, 14, 30, 15, 250);
  EXPECT_EQ(DateTimeNormalization::atStartOfDay(value), local(2024y / March / 1, 0, 0));
  EXPECT_EQ(DateTimeNormalization::atEndOfDay(value), local(2024y / March / 1, 23, 59, 59, 999999));
  EXPECT_EQ(DateTimeFormatter::rusDateOnly(value), "01.03.2024");
  EXPECT_EQ(DateTimeFormatter::rusDateTime(value), "01.03.2024 14:30");
  EXPECT_EQ(DateTimeFormatter::rusDateTime(local(2025y / January / 2, 9, 5)), "02.01.2025 09:05");
  EXPECT_EQ(DateTimeFormatter::rusDateTime(local(2025y / January / 2, 0, 0)), "02.01.2025 00:00");
  EXPECT_EQ(DateTimeFormatter::rusDateTime(local(2025y / January / 2, 23, 59, 59, 999999)), "02.01.2025 23:59");
  EXPECT_EQ(DateTimeFormatter::rusDateOnly(2024y / March / 5), "05.03.2024");
  EXPECT_EQ(DateTimeFormatter::rusDateOnly(987y / January / 1), "01.01.0987");
}

}  // namespace
}  // namespace klemvora
