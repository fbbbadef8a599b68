// Series generation: which days and times a series falls on, worked out by
// hand, in a zone with clock changes and one far from UTC; and storing a
// series all or nothing.

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "database/table.h"
#include "features/classes/classes_test_support.h"
#include "features/classes/domain/class_time_text.h"
#include "features/classes/domain/usecases/create_recurring_classes_use_case.h"
#include "platform/errors.h"
#include "support/main_loop.h"
#include "support/scoped_time_zone.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::kNow;
using testing::local;

// Checks series creation in two halves. The parameterized half calls the generator alone, with no
// repository, and compares each class's start and end texts with a hand-written list, repeating
// every case in two time zones. The other half runs the use case against a real database and
// checks that a series is stored whole or not at all, with watchers told once on success and not
// at all on failure. Fixed clocks and predictable ids keep both halves repeatable.
struct GenerationCase {
  const char* name;
  ClassRepeatType kind;
  std::int64_t count;
  dates::LocalTime start;
  dates::LocalTime end;
  bool series;
  // "start end" texts of every class, in order.
  std::vector<std::string> expected;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failure messages
// instead of the object's raw bytes.
void PrintTo(const GenerationCase& c, std::ostream* os) { *os << c.name; }

class Generation : public ::testing::TestWithParam<std::tuple<GenerationCase, const char*>> {};

TEST_P(Generation, BuildsTheClassesWorkedOutByHand) {
  const auto& [c, zone] = GetParam();
  // Held for the whole test, so both generating and formatting the times run in the case's zone.
  testing::ScopedTimeZone inZone(zone);
  // A null repository is enough here because generating only builds the models; storing them is
  // what needs the database.
  const CreateRecurringClassesUseCase useCase(nullptr, testing::predictableIds(), [] { return kNow; });
  const std::vector<ClassModel> classes =
      useCase.generateClassesRepeats({"Йога", "Зал 2", c.start, c.end, c.count, c.kind});

  std::vector<std::string> times;
  // Collecting ids in a set collapses duplicates, so comparing its size with the number of classes
  // further down reveals any repeated id.
  std::set<std::string> ids;
  for (const ClassModel& m : classes) {
    times.push_back(formatClassTime(m.startAt) + " " + formatClassTime(m.endAt));
    ids.insert(m.id);
    EXPECT_TRUE(isUuidV7(m.id)) << m.id;
    EXPECT_EQ(m.name, "Йога");
    EXPECT_EQ(m.description, "Зал 2");
    EXPECT_EQ(m.createdAt, kNow);
    EXPECT_EQ(m.updatedAt, kNow);
    EXPECT_FALSE(m.isDeleted);
    EXPECT_EQ(m.seriesId.has_value(), c.series);
    // For a one-off class both sides are empty, so this holds for every case, with or without a
    // series.
    EXPECT_EQ(m.seriesId, classes.front().seriesId) << "one series id for all";
  }
  EXPECT_EQ(times, c.expected);
  EXPECT_EQ(ids.size(), classes.size()) << "a fresh id for each class";
  if (c.series) {
    EXPECT_TRUE(isUuidV7(*classes.front().seriesId));
    // The series id must be an id of its own, not one borrowed from a member class.
    EXPECT_FALSE(ids.contains(*classes.front().seriesId));
  }
}

// All times are wall-clock readings, so one list serves both zones. Monthly cases count from the
// first start and clamp to the month's last day: 31 January gives 29 February and then 31 March
// again, not 29 March as stepping from the previous class would. Likewise the thirteenth class
// from 29 February 2024 falls on 28 February 2025.
const std::vector<GenerationCase> kGenerationCases = {
    {"WeeklyOnceHasNoSeries", ClassRepeatType::weekly, 1, local(2024y / March / 1, 18, 0), local(2024y / March / 1, 19, 30),
     false, {"2024-03-01T18:00:00.000 2024-03-01T19:30:00.000"}},
    {"NoneIgnoresTheCount", ClassRepeatType::none, 5, local(2024y / March / 1, 18, 0), local(2024y / March / 1, 19, 30),
     false, {"2024-03-01T18:00:00.000 2024-03-01T19:30:00.000"}},
    {"DailyFromFriday", ClassRepeatType::daily, 3, local(2024y / March / 1, 18, 0), local(2024y / March / 1, 19, 30), true,
     {"2024-03-01T18:00:00.000 2024-03-01T19:30:00.000", "2024-03-02T18:00:00.000 2024-03-02T19:30:00.000",
      "2024-03-03T18:00:00.000 2024-03-03T19:30:00.000"}},
    {"PastMidnightKeepsItsLength", ClassRepeatType::weekly, 2, local(2024y / March / 1, 23, 0),
     local(2024y / March / 2, 1, 0), true,
     {"2024-03-01T23:00:00.000 2024-03-02T01:00:00.000", "2024-03-08T23:00:00.000 2024-03-09T01:00:00.000"}},
    // Berlin moves its clocks forward in the night to 31 March 2024 and back
    // in the night to 27 October: the classes stay at 18:00.
    {"DailyAcrossSpringForward", ClassRepeatType::daily, 3, local(2024y / March / 30, 18, 0),
     local(2024y / March / 30, 19, 0), true,
     {"2024-03-30T18:00:00.000 2024-03-30T19:00:00.000", "2024-03-31T18:00:00.000 2024-03-31T19:00:00.000",
      "2024-04-01T18:00:00.000 2024-04-01T19:00:00.000"}},
    {"WeeklyAcrossFallBack", ClassRepeatType::weekly, 3, local(2024y / October / 20, 18, 0),
     local(2024y / October / 20, 19, 0), true,
     {"2024-10-20T18:00:00.000 2024-10-20T19:00:00.000", "2024-10-27T18:00:00.000 2024-10-27T19:00:00.000",
      "2024-11-03T18:00:00.000 2024-11-03T19:00:00.000"}},
    {"WeeklyAcrossSpringForward", ClassRepeatType::weekly, 2, local(2024y / March / 27, 18, 0),
     local(2024y / March / 27, 19, 0), true,
     {"2024-03-27T18:00:00.000 2024-03-27T19:00:00.000", "2024-04-03T18:00:00.000 2024-04-03T19:00:00.000"}},
    {"DailyAcrossFallBack", ClassRepeatType::daily, 2, local(2024y / October / 26, 18, 0),
     local(2024y / October / 26, 19, 0), true,
     {"2024-10-26T18:00:00.000 2024-10-26T19:00:00.000", "2024-10-27T18:00:00.000 2024-10-27T19:00:00.000"}},
    // A class over the skipped hour keeps its wall-clock length too.
    {"DailyOverTheSkippedHour", ClassRepeatType::daily, 2, local(2024y / March / 31, 1, 30),
     local(2024y / March / 31, 3, 30), true,
     {"2024-03-31T01:30:00.000 2024-03-31T03:30:00.000", "2024-04-01T01:30:00.000 2024-04-01T03:30:00.000"}},
    {"MonthlyFrom31January", ClassRepeatType::monthly, 5, local(2024y / January / 31, 10, 0),
     local(2024y / January / 31, 11, 0), true,
     {"2024-01-31T10:00:00.000 2024-01-31T11:00:00.000", "2024-02-29T10:00:00.000 2024-02-29T11:00:00.000",
      "2024-03-31T10:00:00.000 2024-03-31T11:00:00.000", "2024-04-30T10:00:00.000 2024-04-30T11:00:00.000",
      "2024-05-31T10:00:00.000 2024-05-31T11:00:00.000"}},
    {"MonthlyFrom29February", ClassRepeatType::monthly, 13, local(2024y / February / 29, 9, 15),
     local(2024y / February / 29, 10, 0), true,
     {"2024-02-29T09:15:00.000 2024-02-29T10:00:00.000", "2024-03-29T09:15:00.000 2024-03-29T10:00:00.000",
      "2024-04-29T09:15:00.000 2024-04-29T10:00:00.000", "2024-05-29T09:15:00.000 2024-05-29T10:00:00.000",
      "2024-06-29T09:15:00.000 2024-06-29T10:00:00.000", "2024-07-29T09:15:00.000 2024-07-29T10:00:00.000",
      "2024-08-29T09:15:00.000 2024-08-29T10:00:00.000", "2024-09-29T09:15:00.000 2024-09-29T10:00:00.000",
      "2024-10-29T09:15:00.000 2024-10-29T10:00:00.000", "2024-11-29T09:15:00.000 2024-11-29T10:00:00.000",
      "2024-12-29T09:15:00.000 2024-12-29T10:00:00.000", "2025-01-29T09:15:00.000 2025-01-29T10:00:00.000",
      "2025-02-28T09:15:00.000 2025-02-28T10:00:00.000"}},
    {"MonthlyFrom15NovemberIntoNextYear", ClassRepeatType::monthly, 3, local(2024y / November / 15, 23, 30),
     local(2024y / November / 16, 0, 30), true,
     {"2024-11-15T23:30:00.000 2024-11-16T00:30:00.000", "2024-12-15T23:30:00.000 2024-12-16T00:30:00.000",
      "2025-01-15T23:30:00.000 2025-01-16T00:30:00.000"}},
};

// Kiritimati is 14 hours ahead of UTC, so 31 January 10:00 there is still 30 January 20:00 in UTC.
// A month added in UTC would give 29 February 20:00, which is 1 March locally, instead of the
// expected 29 February.
INSTANTIATE_TEST_SUITE_P(Cases, Generation,
                         ::testing::Combine(::testing::ValuesIn(kGenerationCases),
                                            ::testing::Values("Europe/Berlin", "Pacific/Kiritimati")),
                         [](const auto& info) {
                           const std::string zone = std::get<1>(info.param);
                           // Test names may not contain a slash, so only the part after it is
                           // kept, giving names such as "DailyFromFriday_Berlin".
                           return std::string(std::get<0>(info.param).name) + "_" + zone.substr(zone.find('/') + 1);
                         });

class CreateRecurringClasses : public ::testing::Test {
 protected:
  testing::ClassesWorld world;
  // `world` has to be declared first, because this initializer already uses its database. The use
  // case gets a repository of its own over that database, so its writes still reach the watch
  // below.
  CreateRecurringClassesUseCase useCase{std::make_shared<ClassesRepository>(world.db, [] { return kNow; }),
                                        testing::predictableIds(), [] { return kNow; }};

  // Counts the results of a watched query over the table.
  int watchRuns() {
    // Only the first call opens the database and starts the watch. Opening it beforehand keeps
    // that first write from being counted as a run, which is why the tests can expect exactly 1 at
    // the start.
    if (!watch_.active()) {
      (void)world.db->handle();  // opened first: its first opening writes a row of its own
      watch_ = world.db->watch("SELECT count(*) FROM \"classes\"", {}, [this](Rows&) { ++runs_; });
    }
    testing::drainMainLoop();
    return runs_;
  }

 private:
  QueryWatch watch_;
  int runs_ = 0;
};

TEST_F(CreateRecurringClasses, FiveHundredWeeklyClassesAreStoredInOneGoWithOneReRun) {
  // This reading is the watch's initial result. Taking it before the write ensures that the next
  // run can only come from the stored series.
  ASSERT_EQ(watchRuns(), 1);
  // 500 is the largest count accepted, so this covers the upper limit as well as the size of the
  // transaction.
  useCase.createClasses({"Йога", "", local(2024y / March / 1, 18, 0), local(2024y / March / 1, 19, 0), 500,
                         ClassRepeatType::weekly});
  const std::vector<ClassEntity> rows = world.rows();
  ASSERT_EQ(rows.size(), 500u);
  EXPECT_EQ(rows.front().startAt, "2024-03-01T18:00:00.000");
  EXPECT_EQ(rows.back().startAt, "2033-09-23T18:00:00.000");  // 499 weeks later
  ASSERT_TRUE(rows.front().seriesId.has_value());
  // `ASSERT_EQ` stops at the first mismatch, where `EXPECT_EQ` could report up to 500 of them.
  for (const ClassEntity& row : rows) ASSERT_EQ(row.seriesId, rows.front().seriesId);
  // One initial run plus one for the whole series. Storing the classes in separate commits could
  // wake the watchers for each of them.
  EXPECT_EQ(watchRuns(), 2) << "watchers run once, after the commit";
}

TEST_F(CreateRecurringClasses, AnOverLongNameStoresNothingAndTellsNoWatcher) {
  ASSERT_EQ(watchRuns(), 1);
  try {
    // A name of 256 characters is over the limit. All three classes carry it, but the error holds
    // a single failure, naming the field.
    useCase.createClasses({std::string(256, 'x'), "", local(2024y / March / 1, 18, 0),
                           local(2024y / March / 1, 19, 0), 3, ClassRepeatType::daily});
    FAIL() << "stored";
  } catch (const IntegrityError& e) {
    ASSERT_EQ(e.failures().size(), 1u);
    EXPECT_EQ(e.failures()[0].field, "name");
  }
  EXPECT_TRUE(world.rows().empty());
  // The count stays at the initial run: a refused series leaves nothing for watchers to see.
  EXPECT_EQ(watchRuns(), 1);
}

// A count the form would never let through is refused before any class is
// made, instead of an empty success or a flood of rows.
TEST_F(CreateRecurringClasses, ARepeatingCountOutsideOneToFiveHundredIsRefused) {
  for (const ClassRepeatType kind : {ClassRepeatType::daily, ClassRepeatType::weekly, ClassRepeatType::monthly}) {
    // 0 and 501 lie just outside the accepted range, while -1 and five million stand for a
    // negative and a very large count.
    for (const std::int64_t count : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{501}, std::int64_t{5'000'000}}) {
      SCOPED_TRACE(toString(kind) + " x" + std::to_string(count));
      EXPECT_THROW(useCase.createClasses({"Йога", "", local(2024y / March / 1, 18, 0),
                                          local(2024y / March / 1, 19, 0), count, kind}),
                   InvalidDataError);
    }
  }
  // Checked after every combination of kind and count, so a single stray row from any refused call
  // would show up.
  EXPECT_TRUE(world.rows().empty());
  // The same zero that was refused above is accepted here, since the range applies only to
  // repeating kinds. The table was empty until now, so exactly one row must result.
  useCase.createClasses({"Йога", "", local(2024y / March / 1, 18, 0), local(2024y / March / 1, 19, 0), 0,
                         ClassRepeatType::none});
  EXPECT_EQ(world.rows().size(), 1u) << "a one-off class ignores the count";
}

}  // namespace
}  // namespace klemvora
