// The timetable's repository on a real organization database: the day's
// pages, series edits and soft deletes by scope with their counts, which of
// them tell watchers, and the single-class stream.

#include <gtest/gtest.h>

#include <set>

#include "features/classes/classes_test_support.h"
#include "features/classes/domain/class_time_text.h"
#include "features/classes/domain/usecases/delete_class_use_case.h"
#include "platform/errors.h"
#include "support/main_loop.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::kLater;
using testing::kNow;
using testing::local;

// Runs the repository against a real database held in a temporary folder. A typical test stores
// classes, advances the shared clock from `kNow` to `kLater`, makes one edit or delete, and then
// checks the returned count against the raw rows, so `updatedAt` shows exactly which rows were
// written. Where notification matters, a watched query is counted before and after the write, and
// the main loop has to be drained before a count means anything. Ids are zero-padded, so c02 sorts
// before c10 and text order matches number order in the page checks.
std::string idOf(int i) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "c%02d", i);
  return buffer;
}

class ClassesRepositoryTest : public ::testing::Test {
 protected:
  // The repository reads `world.clock` through a callback, so assigning to that field changes the
  // time stamped by later writes.
  testing::ClassesWorld world;
  ClassesRepository& repository = world.repository;

  // `count` classes of one series, weekly from Monday 4 March 2024
  // 10:00-11:00 (across Berlin's clock change on 31 March), ids c01, c02...
  std::vector<ClassModel> weeklySeries(int count, const std::string& series = "s") {
    // Classes are inserted with `kNow` as both stamps, and only then does the clock move to
    // `kLater`. Any row a later edit touches can therefore be told from an untouched one by its
    // `updatedAt` alone.
    std::vector<ClassModel> classes;
    for (int i = 0; i < count; ++i) {
      // Adding days to a local time keeps the wall-clock hour. For i = 4 the start is 4 March plus
      // 28 days, which is 1 April at 10:00, although Berlin's offset has changed in between.
      const dates::LocalTime start = local(2024y / March / 4, 10, 0) + days{7 * i};
      classes.push_back({idOf(i + 1), "Йога", "", series, start, start + hours{1}, kNow, kNow, false});
    }
    repository.createClasses(classes);
    world.clock = kLater;
    return classes;
  }

  std::vector<std::string> startsOf(const std::vector<ClassModel>& page) {
    std::vector<std::string> out;
    for (const ClassModel& c : page) out.push_back(formatClassTime(c.startAt));
    return out;
  }

  // Counts the results of a watched query over the table.
  int watchRuns() {
    (void)world.db->handle();  // opened first: its first opening writes a row of its own
    // The watch is started on the first call only and stays alive in the fixture, so `runs_`
    // accumulates. Tests take one reading before a write and compare it with another afterwards,
    // rather than relying on absolute numbers.
    if (!watch_.active()) watch_ = world.db->watch("SELECT count(*) FROM \"classes\"", {}, [this](Rows&) { ++runs_; });
    // Results arrive through the main loop, so without draining it here a pending notification
    // would be missing from the returned count.
    testing::drainMainLoop();
    return runs_;
  }

 private:
  QueryWatch watch_;
  int runs_ = 0;
};

// --------------------------------------------------------------------- pages

TEST_F(ClassesRepositoryTest, ADayIsItsOwnClassesFromMidnightToTheLastMinute) {
  const auto day = 2024y / March / 5;
  // Ends inside 5 March but starts a minute before it. It must stay off the page, because a class
  // belongs to the day on which it starts, not to each day it overlaps.
  world.add("before", local(2024y / March / 4, 23, 59), local(2024y / March / 5, 0, 30));
  world.add("midnight", local(day, 0, 0), local(day, 1, 0));
  world.add("evening", local(day, 18, 0), local(day, 19, 0));
  // The opposite edge: it starts in the day's last minute and runs into 6 March, yet still counts
  // as a class of the 5th.
  world.add("last", local(day, 23, 59), local(2024y / March / 6, 0, 59));
  world.add("next", local(2024y / March / 6, 0, 0), local(2024y / March / 6, 1, 0));
  world.add("gone", local(day, 12, 0), local(day, 13, 0));
  ASSERT_EQ(repository.softDeleteById("gone"), 1);

  // Noon is passed in on purpose, so the bounds come from the normalization helpers and not from a
  // value that is already midnight.
  const dates::LocalTime start = DateTimeNormalization::atStartOfDay(local(day, 12, 0));
  const ClassesFilterModel filter{start, DateTimeNormalization::atEndOfDay(start)};
  std::vector<std::string> ids;
  for (const ClassModel& c : repository.getClasses(filter, 0)) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"midnight", "evening", "last"}));

  // Six classes were added and one was soft-deleted, which leaves five. Deleted rows stay hidden
  // even when neither bound is set.
  EXPECT_EQ(repository.getClasses({std::nullopt, std::nullopt}, 0).size(), 5u) << "open bounds: every live class";
  // The lower bound is inclusive: "next" starts exactly on it and is returned.
  EXPECT_EQ(startsOf(repository.getClasses({local(2024y / March / 6, 0, 0), std::nullopt}, 0)),
            std::vector<std::string>{"2024-03-06T00:00:00.000"});
  // The upper bound is inclusive as well, since "before" starts at exactly 23:59.
  EXPECT_EQ(startsOf(repository.getClasses({std::nullopt, local(2024y / March / 4, 23, 59)}, 0)),
            std::vector<std::string>{"2024-03-04T23:59:00.000"});
}

TEST_F(ClassesRepositoryTest, PagesOfTwentyNeverRepeatOrSkipClassesOfOneMinute) {
  // 25 classes at one minute, added in an order unlike their ids.
  std::vector<ClassModel> classes;
  for (int i = 0; i < 25; ++i) {
    // Because 7 and 25 share no factor, the formula visits each id from 1 to 25 once, in the order
    // 1, 8, 15, 22, 4 and so on. Insertion order therefore cannot pass for id order.
    classes.push_back({idOf((i * 7) % 25 + 1), "Йога", "", std::nullopt, local(2024y / March / 5, 18, 0),
                       local(2024y / March / 5, 19, 0), kNow, kNow, false});
  }
  repository.createClasses(classes);
  const ClassesFilterModel filter{local(2024y / March / 5, 0, 0), local(2024y / March / 5, 23, 59)};
  std::vector<std::string> seen;
  std::vector<std::size_t> sizes;
  // Reads on while the previous page was full. Offset 0 gives 20 classes, offset 20 gives 5, and
  // the short page ends the loop.
  for (std::int64_t offset = 0; sizes.empty() || sizes.back() == 20; offset += 20) {
    const std::vector<ClassModel> page = repository.getClasses(filter, offset);
    sizes.push_back(page.size());
    for (const ClassModel& c : page) seen.push_back(c.id);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{20, 5}));
  std::vector<std::string> expected;
  for (int i = 1; i <= 25; ++i) expected.push_back(idOf(i));
  // With equal start times only the id can decide the order. Without such a tie-break, two
  // separate page queries could order the rows differently and repeat or drop some at the
  // boundary.
  EXPECT_EQ(seen, expected);
}

TEST_F(ClassesRepositoryTest, ExactlyTwentyClassesGiveAFullPageThenAnEmptyOne) {
  std::vector<ClassModel> classes;
  for (int i = 0; i < 20; ++i) {
    // Half-hour steps from 08:00 put the twentieth class at 17:30, so they all fall within the one
    // day being queried.
    const dates::LocalTime start = local(2024y / March / 5, 8, 0) + minutes{30 * i};
    classes.push_back({idOf(i + 1), "Йога", "", std::nullopt, start, start + minutes{30}, kNow, kNow, false});
  }
  repository.createClasses(classes);
  const ClassesFilterModel filter{local(2024y / March / 5, 0, 0), local(2024y / March / 5, 23, 59)};
  EXPECT_EQ(repository.getClasses(filter, 0).size(), 20u);
  // A full page does not prove that more follows. A caller that pages until it gets a short page
  // needs this extra read to return empty, not to fail.
  EXPECT_TRUE(repository.getClasses(filter, 20).empty());
  EXPECT_TRUE(repository.getClasses({local(2024y / March / 6, 0, 0), local(2024y / March / 6, 23, 59)}, 0).empty());
}

TEST_F(ClassesRepositoryTest, AMalformedStoredTimeFailsThePageNamingTheRow) {
  // A well-formed row shares the page with the bad one, so the test shows that the whole read
  // fails instead of returning the rows that parse. The bad row goes in through the table directly
  // and lacks the milliseconds that stored times carry.
  world.add("fine", local(2024y / March / 5, 9, 0), local(2024y / March / 5, 10, 0));
  (void)world.db->classes().insert(
      ClassesCompanion::insert("broken", "Йога", "2024-03-05T18:00:00", "2024-03-05T19:00:00.000", kNow, kNow));
  try {
    (void)repository.getClasses({local(2024y / March / 5, 0, 0), std::nullopt}, 0);
    FAIL() << "read";
  } catch (const InvalidDataError& e) {
    // The error has to carry the row's id, so that the offending record can be found among the
    // others.
    EXPECT_NE(std::string(e.what()).find("broken"), std::string::npos) << e.what();
  }
}

// -------------------------------------------------------------- series edits

TEST_F(ClassesRepositoryTest, FollowingFromTheThirdMovesItAndTheRestByTheShift) {
  weeklySeries(10);
  const int before = watchRuns();
  // An hour later and half an hour longer; the texts are bound, never spliced.
  const std::string name = "Йога 'O'Hara'; DROP TABLE classes; --";
  // The shift is the new start minus the stored one: 11:00 against 10:00 on 18 March, so one hour.
  // The new length is 90 minutes. Both apply to c03 through c10, hence eight changed rows.
  const std::int64_t changed = repository.updateFollowingClasses(
      {idOf(3), name, "Новое", local(2024y / March / 18, 11, 0), local(2024y / March / 18, 12, 30),
       ClassesUpdateType::following});
  EXPECT_EQ(changed, 8);
  const std::vector<ClassEntity> rows = world.rows();
  ASSERT_EQ(rows.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(rows[i].id);
    // Rows come back ordered by start, and the edit moves the later ones by the same hour, so
    // index i still corresponds to the class with id number i + 1.
    const dates::LocalTime start = local(2024y / March / 4, 10, 0) + days{7 * i};
    if (i < 2) {
      EXPECT_EQ(rows[i].name, "Йога");
      EXPECT_EQ(rows[i].startAt, formatClassTime(start));
      EXPECT_EQ(rows[i].endAt, formatClassTime(start + hours{1}));
      EXPECT_EQ(rows[i].updatedAt, kNow);
    } else {
      EXPECT_EQ(rows[i].name, name);
      EXPECT_EQ(rows[i].description, "Новое");
      // Still 11:00 after the clock change of 31 March: wall-clock arithmetic.
      EXPECT_EQ(rows[i].startAt, formatClassTime(start + hours{1}));
      // The end is the shifted start plus the new length, not the old end plus the shift. For c03
      // that gives 12:30 where the latter would give 12:00.
      EXPECT_EQ(rows[i].endAt, formatClassTime(start + hours{1} + minutes{90}));
      EXPECT_EQ(rows[i].updatedAt, kLater);
    }
    EXPECT_EQ(rows[i].seriesId, "s");
  }
  // Eight rows changed, but watchers hear of it once.
  EXPECT_EQ(watchRuns(), before + 1);
}

TEST_F(ClassesRepositoryTest, FollowingFromTheEarliestLiveClassReachesWhatAllReaches) {
  weeklySeries(10);
  // With c01 deleted, c02 becomes the earliest live member, and "following" from it covers the
  // same nine classes as "all".
  ASSERT_EQ(repository.softDeleteById(idOf(1)), 1);
  const ClassFormModelUpdate moveBack{idOf(2), "Раньше", "", local(2024y / March / 11, 9, 0),
                                      local(2024y / March / 11, 10, 0), ClassesUpdateType::following};
  EXPECT_EQ(repository.updateFollowingClasses(moveBack), 9);
  const std::vector<ClassEntity> afterFollowing = world.rows();
  ClassFormModelUpdate same = moveBack;
  same.startAt = local(2024y / March / 11, 9, 0);  // no shift now: the same rows are reached
  // The shift is measured against the stored start, which the first edit already moved to 09:00,
  // so it is now zero. Nine is still returned because the count covers rows reached, not rows
  // whose values differ.
  EXPECT_EQ(repository.updateAllInSeries(same), 9);
  EXPECT_EQ(world.rows(), afterFollowing);
  EXPECT_EQ(world.row(idOf(1)).startAt, "2024-03-04T10:00:00.000") << "a deleted member is never moved";
  EXPECT_EQ(world.row(idOf(1)).name, "Йога");
}

TEST_F(ClassesRepositoryTest, AMemberMovedAloneKeepsItsOffsetInALaterSeriesEdit) {
  weeklySeries(10);
  // The fifth, alone, half an hour later; it stays in its series.
  EXPECT_EQ(repository.updateSingleClass({idOf(5), "Йога", "", local(2024y / April / 1, 10, 30),
                                          local(2024y / April / 1, 11, 30), ClassesUpdateType::one}),
            1);
  EXPECT_EQ(world.row(idOf(5)).seriesId, "s");
  // Then the whole series an hour later, edited from the first.
  EXPECT_EQ(repository.updateAllInSeries({idOf(1), "Йога", "", local(2024y / March / 4, 11, 0),
                                          local(2024y / March / 4, 12, 0), ClassesUpdateType::all}),
            10);
  // The one-hour shift is added to each member's own start: c04 goes from 10:00 to 11:00, while
  // c05, previously moved to 10:30, lands on 11:30 and keeps its half-hour difference.
  EXPECT_EQ(world.row(idOf(4)).startAt, "2024-03-25T11:00:00.000");
  EXPECT_EQ(world.row(idOf(5)).startAt, "2024-04-01T11:30:00.000");
  EXPECT_EQ(world.row(idOf(5)).endAt, "2024-04-01T12:30:00.000");
  // `following` from the sixth does not reach the fifth, which starts earlier.
  EXPECT_EQ(repository.updateFollowingClasses({idOf(6), "Поздно", "", local(2024y / April / 8, 12, 0),
                                               local(2024y / April / 8, 13, 0), ClassesUpdateType::following}),
            5);
  EXPECT_EQ(world.row(idOf(5)).name, "Йога");
}

TEST_F(ClassesRepositoryTest, SeriesEditsThatReachNothingGiveZeroAndTellNoWatcher) {
  weeklySeries(3);
  world.add("alone", local(2024y / March / 5, 10, 0), local(2024y / March / 5, 11, 0));
  const int before = watchRuns();
  const ClassFormModelUpdate alone{"alone", "Йога", "", local(2024y / March / 5, 12, 0), local(2024y / March / 5, 13, 0),
                                   ClassesUpdateType::all};
  // A class without a series has no members for a series edit to reach, not even itself. The use
  // of zero instead of an error lets callers treat it like an unknown id.
  EXPECT_EQ(repository.updateAllInSeries(alone), 0);
  EXPECT_EQ(repository.updateFollowingClasses(alone), 0);
  ClassFormModelUpdate unknown = alone;
  unknown.id = "missing";
  EXPECT_EQ(repository.updateAllInSeries(unknown), 0);
  EXPECT_EQ(repository.updateFollowingClasses(unknown), 0);
  EXPECT_EQ(repository.updateSingleClass(unknown), 0);
  EXPECT_EQ(repository.softDeleteById("missing"), 0);
  EXPECT_EQ(repository.softDeleteAllInSeries("none-such"), 0);
  // A write that matches no row must not wake the watchers, so the count is the same as before the
  // seven calls.
  EXPECT_EQ(watchRuns(), before);
  EXPECT_EQ(world.row("alone").startAt, "2024-03-05T10:00:00.000");
}

TEST_F(ClassesRepositoryTest, ASingleEditReachesADeletedClassAndKeepsItDeleted) {
  weeklySeries(2);
  ASSERT_EQ(repository.softDeleteById(idOf(2)), 1);
  // Unlike the series edits, this one selects by id alone, without regard to the deleted flag. It
  // also stores the given start and end as they are, so the class becomes 45 minutes long.
  EXPECT_EQ(repository.updateSingleClass({idOf(2), "Пилатес", "Зал", local(2024y / March / 12, 9, 0),
                                          local(2024y / March / 12, 9, 45), ClassesUpdateType::one}),
            1);
  const ClassEntity row = world.row(idOf(2));
  // Comparing the whole entity also shows what must survive the edit: the series, the creation
  // stamp and the deleted flag.
  EXPECT_EQ(row, (ClassEntity{idOf(2), "Пилатес", "Зал", "s", "2024-03-12T09:00:00.000", "2024-03-12T09:45:00.000",
                              kNow, kLater, true}));
  EXPECT_THROW((void)repository.updateSingleClass({idOf(2), std::string(256, 'x'), "", local(2024y / March / 12, 9, 0),
                                                   local(2024y / March / 12, 9, 45), ClassesUpdateType::one}),
               IntegrityError);
}

// ------------------------------------------------------------------- deletes

struct DeleteCase {
  // `count` is what the call returns, while `deletedAfter` is the full set of deleted numbers at
  // the end, including those in `deletedBefore`. The two sizes differ when some members were
  // already deleted.
  const char* name;
  int members;          // 0: a one-off class
  std::vector<int> deletedBefore;
  int target;           // 1-based
  ClassesUpdateType scope;
  std::int64_t count;
  std::set<int> deletedAfter;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from `::testing::Test`, so only the parameter interface is added.
// Deriving from `TestWithParam` as well would bring in a second `Test` base.
class DeleteByScope : public ClassesRepositoryTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteByScope, MarksTheReachedLiveClassesAndCountsThem) {
  const DeleteCase& c = GetParam();
  std::vector<ClassModel> classes;
  if (c.members == 0) {
    classes.push_back(world.add(idOf(1), local(2024y / March / 5, 10, 0), local(2024y / March / 5, 11, 0)));
    world.clock = kLater;
  } else {
    classes = weeklySeries(c.members);
  }
  world.add("other", local(2024y / March / 11, 10, 0), local(2024y / March / 11, 11, 0), "another series");
  for (const int i : c.deletedBefore) ASSERT_EQ(repository.softDeleteById(idOf(i)), 1);
  const DeleteClassUseCase useCase(std::make_shared<ClassesRepository>(world.db, [] { return kLater; }));
  // The model passed in is the copy taken at creation, so it still says it is not deleted even
  // when `deletedBefore` has since marked its row.
  EXPECT_EQ(useCase.call(classes.at(c.target - 1), c.scope), c.count);

  std::set<int> deleted;
  for (const ClassEntity& row : world.rows()) {
    // This row has to be skipped before the number is parsed: its id has no digits, and
    // `std::stoi` would throw on it.
    if (row.id == "other") {
      EXPECT_FALSE(row.isDeleted) << "another series is never reached";
      continue;
    }
    if (row.isDeleted) deleted.insert(std::stoi(row.id.substr(1)));
    // Deleting stamps the row with the later time, and a member outside the scope must keep its
    // original stamp.
    EXPECT_EQ(row.updatedAt, row.isDeleted ? kLater : kNow);
  }
  EXPECT_EQ(deleted, c.deletedAfter);
}

// Following from the fifth of twelve reaches 12 - 5 + 1 = 8. All of twelve with two already gone
// counts 10, yet leaves 12 deleted. Scope "one" counts an already deleted class again, and a
// one-off class is deleted singly under any scope.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteByScope,
    ::testing::Values(DeleteCase{"OneOffUnderFollowing", 0, {}, 1, ClassesUpdateType::following, 1, {1}},
                      DeleteCase{"OneOffUnderAll", 0, {}, 1, ClassesUpdateType::all, 1, {1}},
                      DeleteCase{"OneOfASeries", 5, {}, 3, ClassesUpdateType::one, 1, {3}},
                      DeleteCase{"AnAlreadyDeletedOneAgain", 5, {3}, 3, ClassesUpdateType::one, 1, {3}},
                      DeleteCase{"FollowingFromTheFifthOfTwelve", 12, {}, 5, ClassesUpdateType::following, 8,
                                 {5, 6, 7, 8, 9, 10, 11, 12}},
                      DeleteCase{"AllOfTwelveWithTwoDeleted", 12, {2, 9}, 7, ClassesUpdateType::all, 10,
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
    [](const auto& info) { return std::string(info.param.name); });

// -------------------------------------------------------------------- stream

TEST_F(ClassesRepositoryTest, WatchClassFollowsEditsAndDeletionAndGivesNoneForAnUnknownId) {
  weeklySeries(2);
  // Both vectors are declared before the subscriptions whose callbacks refer to them, so they are
  // destroyed after those subscriptions end.
  std::vector<std::optional<ClassModel>> seen;
  std::vector<std::optional<ClassModel>> unknown;
  Subscription watching = repository.watchClass(idOf(2)).listen(
      {[&](const std::optional<ClassModel>& c) { seen.push_back(c); }, nullptr});
  Subscription watchingUnknown = repository.watchClass("missing").listen(
      {[&](const std::optional<ClassModel>& c) { unknown.push_back(c); }, nullptr});
  testing::drainMainLoop();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_TRUE(seen[0].has_value());
  EXPECT_EQ(seen[0]->startAt, local(2024y / March / 11, 10, 0));
  // An unknown id yields one empty value rather than silence or an error, so a view can tell "no
  // such class" from "still loading".
  EXPECT_EQ(unknown, std::vector<std::optional<ClassModel>>{std::nullopt});

  (void)repository.updateAllInSeries({idOf(1), "Йога", "", local(2024y / March / 4, 12, 0),
                                      local(2024y / March / 4, 13, 0), ClassesUpdateType::all});
  testing::drainMainLoop();
  ASSERT_EQ(seen.size(), 2u) << "the series statement tells the watchers";
  // The edit was made through c01, moving it from 10:00 to 12:00. The watched c02 receives the
  // same two-hour shift and its stream reports it.
  EXPECT_EQ(seen[1]->startAt, local(2024y / March / 11, 12, 0));

  (void)repository.softDeleteById(idOf(2));
  testing::drainMainLoop();
  ASSERT_EQ(seen.size(), 3u);
  ASSERT_TRUE(seen[2].has_value()) << "a deleted class is still shown";
  EXPECT_TRUE(seen[2]->isDeleted);

  watching.cancel();
  (void)repository.softDeleteById(idOf(1));
  testing::drainMainLoop();
  EXPECT_EQ(seen.size(), 3u) << "nothing after the end of the listen";
}

}  // namespace
}  // namespace klemvora
