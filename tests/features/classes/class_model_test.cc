// Class times as stored text, the class model built from a row, and the
// kinds and scopes the forms list.

#include <gtest/gtest.h>

#include "database/class_tables.h"
#include "features/classes/classes_test_support.h"
#include "features/classes/domain/class_model.h"
#include "features/classes/domain/class_repeat_type.h"
#include "features/classes/domain/class_time_text.h"
#include "features/classes/domain/classes_update_type.h"
#include "platform/errors.h"
#include "support/scoped_time_zone.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::local;
using testing::ScopedTimeZone;

// The text is a wall-clock reading: it reads and writes back the same in every
// zone, also at a time that a clock change skips or repeats there, because it
// never passes through an instant.
class ClassTimeTextInZone : public ::testing::TestWithParam<const char*> {
 protected:
  // A member, so the zone is in force before the test body runs and for as long as the fixture
  // lives.
  ScopedTimeZone zone_{GetParam()};
};

TEST_P(ClassTimeTextInZone, TextsRoundTripWithoutMovingAcrossClockChanges) {
  // Besides the clock changes, the texts cover a leap day, the first minute of a year and the last
  // millisecond of one.
  for (const char* text : {"2024-03-05T18:30:00.000",
                           "2024-03-31T02:30:00.000",   // skipped in Berlin
                           "2024-10-27T02:30:00.000",   // repeated in Berlin
                           "2024-02-29T23:59:00.000", "2025-01-01T00:00:00.000", "2024-12-31T23:59:59.999"}) {
    SCOPED_TRACE(text);
    const std::optional<dates::LocalTime> value = parseClassTime(text);
    // The value is dereferenced next, so an empty result has to leave the test here.
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(formatClassTime(*value), text);
  }
  // Built from numbers, not from text: a parser and a formatter that shifted by opposite amounts
  // would still pass the round trip above, but not this.
  const dates::LocalTime skipped = local(2024y / March / 31, 2, 30);
  EXPECT_EQ(formatClassTime(skipped), "2024-03-31T02:30:00.000");
  EXPECT_EQ(parseClassTime(formatClassTime(skipped)), skipped);
  // Below a millisecond is cut, never rounded into the next one.
  EXPECT_EQ(formatClassTime(skipped + microseconds{999}), "2024-03-31T02:30:00.000");
}

// Test names may not contain a slash, so only the part after it is kept: "Europe/Berlin" has it at
// index 5, and the name becomes "Berlin".
INSTANTIATE_TEST_SUITE_P(Zones, ClassTimeTextInZone, ::testing::Values("Europe/Berlin", "Pacific/Kiritimati"),
                         [](const auto& info) { return std::string(info.param).substr(std::string(info.param).find('/') + 1); });

TEST(ClassTimeText, EveryOtherShapeIsRefused) {
  // Some of these have the right shape but no such date or time, such as 30 February, 29 February
  // in a common year, hour 24 or second 60. "+024" has the right length and would get through a
  // number parser that accepts a sign.
  for (const char* text : {"", "2024-03-05", "2024-03-05 18:30:00.000", "2024-03-05T18:30:00", "2024-03-05T18:30:00.000Z",
                           "2024-03-05T18:30:00.000+03:00", "2024-3-05T18:30:00.000", "2024-03-05T18:30:00,000",
                           "2024-02-30T18:30:00.000", "2023-02-29T10:00:00.000", "2024-13-01T10:00:00.000",
                           "2024-00-10T10:00:00.000", "2024-03-05T24:00:00.000", "2024-03-05T18:60:00.000",
                           "2024-03-05T18:30:60.000", "2024-03-05T1a:30:00.000", "+024-03-05T18:30:00.000",
                           "2024-03-05T18:30:00.0000"}) {
    EXPECT_EQ(parseClassTime(text), std::nullopt) << text;
  }
}

TEST(ClassModel, FromRowParsesTimesAndFormatsGetters) {
  // Needed for the creation time at the end, which is shown in local time; the class times
  // themselves don't depend on the zone.
  ScopedTimeZone zone("Europe/Berlin");
  // The class runs past midnight and the two timestamps differ, so a getter or a mapping that
  // takes the wrong one of a pair shows up. The values are positional and must follow the field
  // order of the row.
  const ClassEntity row{"c1",     "Йога", "Для начинающих", "s1", "2024-03-05T18:30:00.000", "2024-03-06T01:05:00.000",
                        testing::kNow, testing::kLater, true};
  const ClassModel model = ClassModel::fromEntity(row);
  EXPECT_EQ(model, (ClassModel{"c1", "Йога", "Для начинающих", "s1", local(2024y / March / 5, 18, 30),
                               local(2024y / March / 6, 1, 5), testing::kNow, testing::kLater, true}));
  EXPECT_EQ(model.startAtDateRu(), "05.03.2024");
  EXPECT_EQ(model.startAtTimeRu(), "18:30");
  EXPECT_EQ(model.endAtDateRu(), "06.03.2024");
  EXPECT_EQ(model.endAtTimeRu(), "01:05");
  // Berlin is two hours ahead of UTC in May, so 10:00 here stands for 08:00 UTC.
  EXPECT_EQ(model.createdAtRu(), "01.05.2024 10:00") << "an instant, shown in local time";
}

TEST(ClassModel, AStoredTimeOfAnotherShapeFailsNamingTheRow) {
  // Only the end is malformed, with a space for the "T" and no milliseconds, so the error has to
  // single out that column.
  ClassEntity row{"c-bad", "Йога", "", std::nullopt, "2024-03-05T18:30:00.000", "2024-03-05 19:30:00",
                  testing::kNow, testing::kNow, false};
  try {
    (void)ClassModel::fromEntity(row);
    // Reached only when nothing was thrown. An exception of another type passes the handler by and
    // fails the test as well.
    FAIL() << "read";
  } catch (const InvalidDataError& e) {
    // Only the row id and the column name are looked for, so the rest of the message can change
    // freely.
    EXPECT_NE(std::string(e.what()).find("c-bad"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("end_at"), std::string::npos) << e.what();
  }
}

// Both lists go into the same two vectors, repeat kinds first and update scopes after them, which
// gives 4 + 3 = 7 entries. Comparing whole vectors checks order and length too, so a kind added to
// either list fails until it is entered here.
TEST(ClassKinds, LabelsOrderAndPrintedForms) {
  std::vector<std::string> labels;
  std::vector<std::string> printed;
  for (const ClassRepeatType type : kClassRepeatTypes) {
    labels.emplace_back(label(type));
    printed.push_back(toString(type));
  }
  for (const ClassesUpdateType type : kClassesUpdateTypes) {
    labels.emplace_back(label(type));
    printed.push_back(toString(type));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Не повторять", "Каждый день", "Каждую неделю", "Каждый месяц",
                                              "Только это занятие", "Это и все последующие занятия", "Все занятия"}));
  EXPECT_EQ(printed, (std::vector<std::string>{"ClassRepeatType.none", "ClassRepeatType.daily",
                                               "ClassRepeatType.weekly", "ClassRepeatType.monthly",
                                               "ClassesUpdateType.one", "ClassesUpdateType.following",
                                               "ClassesUpdateType.all"}));
}

}  // namespace
}  // namespace klemvora
