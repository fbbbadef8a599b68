// The visits repository over a real organization database: which tickets a
// class's check-in lists (local days in several time zones, used-up limits,
// shared tickets, deleted rows, order), how a save writes the class's visits
// in one transaction, and the visits list, watch and removal.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "features/attendance/attendance_test_support.h"
#include "support/main_loop.h"
#include "support/param_names.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::AttendanceWorld;
using testing::drainMainLoop;
using testing::TicketSpec;

std::vector<std::string> keysOf(const std::vector<AdmissionModel>& page) {
  std::vector<std::string> keys;
  for (const AdmissionModel& row : page) keys.push_back(row.key());
  return keys;
}

constexpr year_month_day kClassDay = 2024y / March / 5;

// The class's local date against the tickets' local days, in zones east and
// west of UTC and across the date line: the first day and the last day are
// the class's date, a ticket that ended the day before or starts the day
// after is not listed. One student's tickets: the later end first, the
// open-ended one last.
class CheckInDaysTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CheckInDaysTest, ListsTicketsWhoseLocalDaysCoverTheClassDate) {
  AttendanceWorld w(GetParam());
  w.student("s1", "Анна");
  w.ticket("starts-today", {.firstDay = kClassDay, .lastDay = 2024y / March / 10});
  w.ticket("ends-today", {.firstDay = 2024y / February / 1, .lastDay = kClassDay});
  w.ticket("ended-yesterday", {.firstDay = 2024y / February / 1, .lastDay = 2024y / March / 4});
  w.ticket("starts-tomorrow", {.firstDay = 2024y / March / 6, .lastDay = 2024y / March / 31});
  w.ticket("open-ended", {.firstDay = 2024y / January / 1});
  w.ticket("ends-later", {.firstDay = 2024y / March / 1, .lastDay = 2024y / April / 30});
  for (const char* t : {"starts-today", "ends-today", "ended-yesterday", "starts-tomorrow", "open-ended", "ends-later"}) {
    w.link("s1", t);
  }
  // Early and late in the day: only the date of the class's text counts.
  for (int hour : {0, 23}) {
    const std::string id = "c" + std::to_string(hour);
    w.classAt(id, kClassDay, hour);
    EXPECT_EQ(keysOf(w.repository->getAllowedForAttend(id, 0)),
              (std::vector<std::string>{"s1_ends-later", "s1_starts-today", "s1_ends-today", "s1_open-ended"}))
        << "class at " << hour << ":00";
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, CheckInDaysTest,
                         ::testing::Values("UTC", "Europe/Moscow", "America/Los_Angeles", "Pacific/Auckland"),
                         testing::TextName());

class CheckInTest : public ::testing::Test {
 protected:
  AttendanceWorld w;
  void SetUp() override { w.classAt("today", kClassDay); }
};

// A 3-class ticket: used on three other classes (one of them deleted since)
// it is hidden from a new class, and still listed, attended, for a class
// where the student came with it. Removed visits do not use it up.
TEST_F(CheckInTest, AUsedUpTicketStaysOnlyWhereTheStudentAlreadyCame) {
  w.student("s1", "Анна");
  w.ticket("t3", {.firstDay = 2024y / March / 1, .totalAmount = 3});
  w.link("s1", "t3");
  w.classAt("a", 2024y / March / 1);
  w.classAt("b", 2024y / March / 2, 18, "Йога", /*deleted=*/true);
  w.classAt("c", 2024y / March / 3);
  w.classAt("removed", 2024y / March / 4);
  w.visit("v1", "a", "s1", "t3");
  w.visit("v2", "b", "s1", "t3");
  w.visit("v3", "today", "s1", "t3");
  w.visit("v4", "removed", "s1", "t3", /*deleted=*/true);

  w.classAt("new", kClassDay, 20);
  EXPECT_TRUE(w.repository->getAllowedForAttend("new", 0).empty()) << "a, b and today used all three";

  w.visit("v5", "c", "s1", "t3");
  const std::vector<AdmissionModel> here = w.repository->getAllowedForAttend("today", 0);
  ASSERT_EQ(here.size(), 1u);
  EXPECT_TRUE(here[0].isAttended);
  EXPECT_EQ(here[0].countVisits, 3) << "a, b and c; this class never counts";
  EXPECT_EQ(here[0].totalAmountText(), "3");
}

// Two students on one shared ticket who both came to one other class use one
// of its visits, not two; an unlimited ticket passes whatever its count.
TEST_F(CheckInTest, ASharedTicketCountsEachClassOnce) {
  w.student("s1", "Анна");
  w.student("s2", "Борис");
  w.ticket("shared", {.firstDay = 2024y / March / 1, .totalAmount = 2});
  w.ticket("unlimited", {.firstDay = 2024y / March / 1});
  for (const char* s : {"s1", "s2"}) {
    w.link(s, "shared");
    w.link(s, "unlimited");
  }
  w.classAt("before", 2024y / March / 4);
  w.visit("v1", "before", "s1", "shared");
  w.visit("v2", "before", "s2", "unlimited");
  w.classAt("other", 2024y / March / 4, 20);
  w.visit("v3", "other", "s2", "unlimited");

  const std::vector<AdmissionModel> page = w.repository->getAllowedForAttend("today", 0);
  ASSERT_EQ(page.size(), 4u);
  for (const AdmissionModel& row : page) {
    EXPECT_EQ(row.countVisits, row.ticketId == "shared" ? 1 : 2) << row.key();
    EXPECT_FALSE(row.isAttended);
  }
  EXPECT_EQ(page[0].totalAmountText(), "2");
  EXPECT_EQ(page[1].totalAmountText(), "∞");
  EXPECT_EQ(page[1].ticketLastDateRu(), "∞");

  w.visit("v4", "other", "s1", "shared");
  for (const AdmissionModel& row : w.repository->getAllowedForAttend("today", 0)) {
    EXPECT_NE(row.ticketId, "shared") << "used on two classes now";
  }
}

// A deleted student, link or ticket gives no row; a link stored twice gives
// one.
TEST_F(CheckInTest, OnlyLiveStudentsLinksAndTicketsGiveOneRowEach) {
  const TicketSpec valid{.firstDay = 2024y / March / 1};
  w.student("s-deleted", "Анна", std::nullopt, std::nullopt, /*deleted=*/true);
  w.student("s-live", "Борис");
  w.ticket("t", valid);
  w.ticket("t-deleted", {.firstDay = 2024y / March / 1, .deleted = true});
  w.ticket("t-unlinked", valid);
  w.link("s-deleted", "t");
  w.link("s-live", "t-deleted");
  w.link("s-live", "t-unlinked", /*deleted=*/true);
  w.link("s-live", "t");
  w.link("s-live", "t");
  EXPECT_EQ(keysOf(w.repository->getAllowedForAttend("today", 0)), std::vector<std::string>{"s-live_t"});
}

// Names sort byte by byte with a missing middle name first; namesakes keep
// one order by student id, so 55 rows page as 50 and 5 without repeats.
TEST_F(CheckInTest, PagesFollowTheNameOrderAndEndWithTheIds) {
  w.ticket("t", {.firstDay = 2024y / March / 1});
  w.db->transaction([&] {
    for (int i = 0; i < 55; ++i) {
      const std::string id = "s" + std::to_string(100 + (i * 37) % 55);
      w.student(id, "Иван", std::string("Петров"), i % 2 == 0 ? std::optional<std::string>() : std::string("И"));
      w.link(id, "t");
    }
  });
  std::vector<AdmissionModel> all = w.repository->getAllowedForAttend("today", 0);
  ASSERT_EQ(all.size(), 50u);
  const std::vector<AdmissionModel> second = w.repository->getAllowedForAttend("today", 50);
  ASSERT_EQ(second.size(), 5u);
  all.insert(all.end(), second.begin(), second.end());
  for (std::size_t i = 1; i < all.size(); ++i) {
    const AdmissionModel& a = all[i - 1];
    const AdmissionModel& b = all[i];
    EXPECT_TRUE(a.middleName < b.middleName || (a.middleName == b.middleName && a.studentId < b.studentId))
        << a.studentId << " before " << b.studentId;
  }
  EXPECT_EQ(all.front().fullName(), "Иван Петров");
  EXPECT_EQ(all.back().fullName(), "Иван И Петров");
}

// A page goes on after its last row, whichever way the query is led (by the
// few tickets that cover the day, or by the students in name order when many
// do). Namesakes (a missing and an empty middle name apart), tickets ending
// on one day, open-ended tickets and a ticket shared by two namesakes: pages
// by offset give the rows in the stated order, and the page after any row
// holds the 50 rows that follow it there; used-up tickets, deleted links and
// a link stored twice are treated as on a single page.
struct PagingCase {
  const char* name;
  std::int64_t studentsLeadFrom;
};

class CheckInPagingTest : public ::testing::TestWithParam<PagingCase> {};

TEST_P(CheckInPagingTest, EachRowIsFollowedByTheRowsOfTheNextOffsets) {
  AttendanceWorld w;
  const AttendanceRepository repository(w.db, [] { return testing::kAttendanceNow; }, GetParam().studentsLeadFrom);
  w.classAt("today", kClassDay);
  w.classAt("before", 2024y / March / 1);

  // The order written out: first, middle and last name (missing first), the
  // last day descending (open-ended last), then student and ticket id.
  struct Expected {
    std::string first;
    std::optional<std::string> middle;
    std::optional<std::string> last;
    std::optional<year_month_day> lastDay;
    std::string student;
    std::string ticket;
  };
  std::vector<Expected> expected;
  w.db->transaction([&] {
    for (int n = 0; n < 48; ++n) {
      const int i = (n * 29) % 48;  // ids not in insertion order
      const std::string student = (i < 10 ? "s0" : "s") + std::to_string(i);
      const std::string first = i % 12 == 0 ? "Анна" : "Иван";
      const std::optional<std::string> middle =
          i % 3 == 0 ? std::nullopt : std::optional<std::string>(i % 3 == 1 ? "" : "И");
      const std::optional<std::string> last = i % 2 == 0 ? std::nullopt : std::optional<std::string>("Петров");
      w.student(student, first, last, middle);
      for (int j = 0; j < 3; ++j) {
        if ((i + j) % 5 == 4) continue;
        const std::string ticket = "t" + student + "-" + std::to_string(j);
        std::optional<year_month_day> lastDay;
        if (j != 2) lastDay = j == 0 || i % 2 == 0 ? 2024y / March / 20 : 2024y / March / 25;
        w.ticket(ticket, {.firstDay = 2024y / March / 1, .lastDay = lastDay, .totalAmount = j == 0 ? 1 : 0});
        w.link(student, ticket);
        if (i % 7 == 0 && j == 1) w.link(student, ticket);  // stored twice
        if (i % 11 == 0 && j == 0) {
          w.visit("v" + student, "before", student, ticket);  // its one class used elsewhere
          continue;
        }
        expected.push_back({first, middle, last, lastDay, student, ticket});
      }
      // A deleted link lists nothing.
      w.ticket("gone" + student, {.firstDay = 2024y / March / 1});
      w.link(student, "gone" + student, /*deleted=*/true);
    }
    // One ticket shared by two namesakes.
    w.ticket("shared", {.firstDay = 2024y / March / 1, .lastDay = 2024y / March / 20});
    for (const char* student : {"s13", "s25"}) {
      w.link(student, "shared");
      expected.push_back({"Иван", "", "Петров", 2024y / March / 20, student, "shared"});
    }
  });
  // std::optional puts a missing name first; a missing last day goes last.
  const auto order = [](const Expected& e) {
    const std::pair<bool, long long> day =
        e.lastDay ? std::pair(false, -static_cast<long long>(sys_days{*e.lastDay}.time_since_epoch().count()))
                  : std::pair(true, 0LL);
    return std::tuple(e.first, e.middle, e.last, day, e.student, e.ticket);
  };
  std::sort(expected.begin(), expected.end(), [&](const Expected& a, const Expected& b) { return order(a) < order(b); });
  std::vector<std::string> expectedKeys;
  for (const Expected& e : expected) expectedKeys.push_back(AdmissionModel::selectionKey(e.student, e.ticket));
  ASSERT_GT(expectedKeys.size(), 100u) << "three pages";

  std::vector<AdmissionModel> all;
  for (std::int64_t offset = 0;; offset += 50) {
    const std::vector<AdmissionModel> page = repository.getAllowedForAttend("today", offset);
    all.insert(all.end(), page.begin(), page.end());
    if (page.size() < 50) break;
  }
  ASSERT_EQ(keysOf(all), expectedKeys);
  // Every row ends a page once: the 50 rows after it follow it.
  for (std::size_t k = 0; k < all.size(); ++k) {
    const std::vector<std::string> next(expectedKeys.begin() + static_cast<std::ptrdiff_t>(k + 1),
                                        expectedKeys.begin() + static_cast<std::ptrdiff_t>(std::min(k + 51, all.size())));
    ASSERT_EQ(keysOf(repository.getAllowedForAttendAfter("today", all[k])), next) << "after " << all[k].key();
  }
}

INSTANTIATE_TEST_SUITE_P(Plans, CheckInPagingTest,
                         ::testing::Values(PagingCase{"TicketsLead", std::numeric_limits<std::int64_t>::max()},
                                           PagingCase{"StudentsLead", 0}),
                         testing::CaseName());

// The class is read before anything else; a missing one is named.
TEST_F(CheckInTest, AnUnknownClassIsNamed) {
  try {
    (void)w.repository->getAllowedForAttend("nope", 0);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Class with id nope not found");
  }
}

// Dates stored in seconds or milliseconds map to one instant; one out of any
// calendar fails the page instead of showing a wrong date.
TEST_F(CheckInTest, TicketDatesInMillisecondsMapAndOutOfRangeFails) {
  w.student("s1", "Анна");
  w.ticket("t", {.firstDay = 2024y / March / 1});
  w.link("s1", "t");
  const std::int64_t seconds = w.db->tickets().select().at(0).startDate.time_since_epoch().count();
  const AdmissionModel stored = w.repository->getAllowedForAttend("today", 0).at(0);
  EXPECT_EQ(stored.ticketStartDateRu(), "01.03.2024");

  (void)w.db->execute("UPDATE tickets SET last_date = ?", {(seconds + 86400 * 10) * 1000});
  const AdmissionModel inMs = w.repository->getAllowedForAttend("today", 0).at(0);
  ASSERT_TRUE(inMs.ticketLastDate.has_value());
  EXPECT_EQ(inMs.ticketLastDateRu(), "11.03.2024");

  (void)w.db->execute("UPDATE tickets SET last_date = ?", {std::int64_t{9'000'000'000'000'000'000}});
  EXPECT_THROW((void)w.repository->getAllowedForAttend("today", 0), InvalidDataError);
}

// ------------------------------------------------------------------- saving

class SaveTest : public ::testing::Test {
 protected:
  AttendanceWorld w;
  void SetUp() override {
    w.classAt("c", kClassDay, 18, "Йога утром");
    for (const char* s : {"s1", "s2", "s3"}) w.student(s, s);
    w.ticket("t1", {.firstDay = 2024y / March / 1, .name = "Первый"});
    w.ticket("t2", {.firstDay = 2024y / March / 1, .name = "Второй"});
  }

  [[nodiscard]] AttendedClassModel visit(const std::string& id, const std::string& student,
                                         const std::string& ticket, const std::string& ticketName = "Первый") const {
    return AttendedClassModel{id,      dates::LocalTime{local_days{kClassDay}} + hours{18},
                              "Йога", ticketName,
                              "c",     ticket,
                              student, w.clock,
                              false,   std::nullopt};
  }
};

// A removed visit ticked again comes back as the same row: id, creation time
// and the class copies of its first insert, the ticket given now. A student
// moved to another ticket keeps the row too.
TEST_F(SaveTest, StoredRowsAreRevivedAndReassignedInPlace) {
  w.visit("v1", "c", "s1", "t1", /*deleted=*/true);
  w.visit("v2", "c", "s2", "t1");
  (void)w.db->execute("UPDATE classes SET name = 'Переименовано', start_at = '2024-03-05T19:00:00.000'");
  w.clock = testing::kAttendanceNow + hours(3);

  w.repository->saveClassAttendances(
      "c", {visit("new-1", "s1", "t1"), visit("new-2", "s2", "t2", "Второй"), visit("new-3", "s3", "t2", "Второй")}, {});

  const std::vector<AttendedClassEntity> rows = w.visitsOf("c");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "v1");
  EXPECT_FALSE(rows[0].isDeleted);
  EXPECT_EQ(rows[0].createdAt, testing::kAttendanceNow);
  EXPECT_EQ(rows[0].updatedAt, w.clock);
  EXPECT_EQ(rows[0].className, "Йога утром");
  EXPECT_EQ(rows[0].classStartAt, "2024-03-05T18:00:00.000");
  EXPECT_EQ(rows[1].id, "v2");
  EXPECT_EQ(rows[1].ticketId, "t2");
  EXPECT_EQ(rows[1].ticketName, "Второй");
  EXPECT_EQ(rows[2].id, "new-3");
  EXPECT_EQ(rows[2].classStartAt, "2024-03-05T18:00:00.000") << "the class's own start text";
  EXPECT_EQ(rows[2].createdAt, w.clock);
}

// Only the students named as unticked lose their live visit, and not when
// they got a visit in the same save; nobody else's visit is touched.
TEST_F(SaveTest, RemovesOnlyTheVisitsTheUserTookBack) {
  w.visit("v1", "c", "s1", "t1");
  w.visit("v2", "c", "s2", "t1");
  w.visit("v3", "c", "s3", "t1");
  w.repository->saveClassAttendances("c", {visit("x", "s2", "t2", "Второй")}, {"s1", "s2"});
  const std::vector<AttendedClassEntity> rows = w.visitsOf("c");
  EXPECT_TRUE(rows[0].isDeleted);
  EXPECT_EQ(rows[0].updatedAt, w.clock);
  EXPECT_FALSE(rows[1].isDeleted);
  EXPECT_EQ(rows[1].ticketId, "t2");
  EXPECT_FALSE(rows[2].isDeleted) << "never shown as unticked";
  EXPECT_EQ(rows[2].updatedAt, testing::kAttendanceNow);
}

// Counts the statements of each nested batch: a SAVEPOINT opens one, its
// RELEASE ends it.
struct BatchRecorder {
  explicit BatchRecorder(sqlite3* db) : db_(db) { sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &onTrace, this); }
  ~BatchRecorder() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  std::vector<std::pair<std::string, int>> batches;  // first statement kind, statements

 private:
  static int onTrace(unsigned, void* self, void*, void* x) {
    auto& r = *static_cast<BatchRecorder*>(self);
    const std::string sql = static_cast<const char*>(x);
    if (sql.rfind("SAVEPOINT", 0) == 0) {
      r.open_ = true;
      r.batches.emplace_back("", 0);
    } else if (sql.rfind("RELEASE", 0) == 0) {
      r.open_ = false;
    } else if (r.open_) {
      if (r.batches.back().first.empty()) r.batches.back().first = sql.substr(0, 6);
      ++r.batches.back().second;
    }
    return 0;
  }
  sqlite3* db_;
  bool open_ = false;
};

// 230 new visits and 120 updates go in slices of at most 100, updates
// first, inside the one transaction; watchers run once, after the commit.
TEST_F(SaveTest, WritesInBatchesOfAHundredAndWatchersRunOnce) {
  std::vector<AttendedClassModel> visits;
  w.db->transaction([&] {
    for (int i = 0; i < 350; ++i) {
      const std::string s = "b" + std::to_string(1000 + i);
      w.student(s, s);
      if (i < 120) w.visit("old" + std::to_string(i), "c", s, "t1", i % 2 == 0);
      visits.push_back(visit("new" + std::to_string(i), s, "t2", "Второй"));
    }
  });
  drainMainLoop();
  int runs = 0;
  Subscription watching = w.db->attendedClasses().watch("WHERE \"class_id\" = ?", {"c"}).listen(
      {[&](const std::vector<AttendedClassEntity>&) { ++runs; }, {}});
  drainMainLoop();
  ASSERT_EQ(runs, 1);
  {
    BatchRecorder recorder(w.db->handle());
    w.repository->saveClassAttendances("c", visits, {});
    EXPECT_EQ(recorder.batches, (std::vector<std::pair<std::string, int>>{
                                    {"UPDATE", 100}, {"UPDATE", 20}, {"INSERT", 100}, {"INSERT", 100}, {"INSERT", 30}}));
  }
  drainMainLoop();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(w.visitsOf("c").size(), 350u);
}

// A failure in the middle (an insert naming a ticket that does not exist,
// after the updates ran) leaves every visit as it was; two visits of one
// student are refused before anything is written.
TEST_F(SaveTest, AFailedSaveChangesNothing) {
  w.visit("v1", "c", "s1", "t1");
  w.visit("v2", "c", "s2", "t1");
  const std::vector<AttendedClassEntity> before = w.visitsOf("c");
  w.clock += hours(1);

  EXPECT_THROW(w.repository->saveClassAttendances("c", {visit("a", "s2", "t2", "Второй"), visit("b", "s3", "no-ticket")},
                                                  {"s1"}),
               DatabaseError);
  EXPECT_EQ(w.visitsOf("c"), before);
  EXPECT_THROW(w.repository->saveClassAttendances("c", {visit("a", "s3", "t1"), visit("b", "s3", "t2")}, {"s1"}),
               InvalidDataError);
  EXPECT_EQ(w.visitsOf("c"), before);
}

// ------------------------------------------------------------- visits list

class VisitsTest : public ::testing::Test {
 protected:
  AttendanceWorld w;
  void SetUp() override {
    w.student("s1", "Анна", std::string("Иванова"));
    w.student("s2", "Борис", std::nullopt, std::nullopt, /*deleted=*/true);
    w.ticket("t", {.firstDay = 2024y / March / 1});
    w.classAt("mon-am", 2024y / March / 4, 9);
    w.classAt("mon-pm", 2024y / March / 4, 19);
    w.classAt("tue", 2024y / March / 5, 0);
    w.classAt("sun", 2024y / March / 3, 23);
    w.visit("v1", "mon-am", "s1", "t");
    w.visit("v2", "mon-pm", "s1", "t");
    w.visit("v3", "mon-pm", "s2", "t");
    w.visit("v4", "tue", "s1", "t");
    w.visit("v5", "sun", "s1", "t");
    w.visit("v6", "mon-am", "s2", "t", /*deleted=*/true);
  }
  std::vector<std::string> ids(const AttendedClassesFilterModel& filter, std::int64_t offset = 0) {
    std::vector<std::string> out;
    for (const AttendedClassModel& v : w.repository->getAttendedClasses(filter, offset)) out.push_back(v.id);
    return out;
  }
};

struct VisitsCase {
  std::string name;
  AttendedClassesFilterModel filter;
  std::vector<std::string> expected;
};

class VisitsFilterTest : public VisitsTest, public ::testing::WithParamInterface<VisitsCase> {};

TEST_P(VisitsFilterTest, ListsLiveVisitsLatestClassFirst) { EXPECT_EQ(ids(GetParam().filter), GetParam().expected); }

const dates::LocalTime kMonday{local_days{2024y / March / 4}};

INSTANTIATE_TEST_SUITE_P(
    Filters, VisitsFilterTest,
    ::testing::Values(
        VisitsCase{"All", {}, {"v4", "v3", "v2", "v1", "v5"}},
        VisitsCase{"OneDay",
                   {.startAtFrom = DateTimeNormalization::atStartOfDay(kMonday),
                    .startAtTo = DateTimeNormalization::atEndOfDay(kMonday)},
                   {"v3", "v2", "v1"}},
        VisitsCase{"StudentAndClass", {.studentId = "s1", .classId = "mon-pm"}, {"v2"}},
        VisitsCase{"FromOnly", {.startAtFrom = kMonday + hours(19)}, {"v4", "v3", "v2"}},
        VisitsCase{"ToOnly", {.startAtTo = kMonday + hours(9)}, {"v1", "v5"}}),
    testing::CaseName());

TEST_F(VisitsTest, CarriesTheStudentDeletedOrNotAndPagesByTwenty) {
  const std::vector<AttendedClassModel> page = w.repository->getAttendedClasses({.classId = "mon-pm"}, 0);
  ASSERT_EQ(page.size(), 2u);
  ASSERT_TRUE(page[0].student && page[1].student);
  EXPECT_EQ(page[0].student->fullName(), "Борис");
  EXPECT_TRUE(page[0].student->isDeleted);
  EXPECT_EQ(page[1].student->fullName(), "Анна Иванова");
  EXPECT_EQ(page[1].classStartAtRu(), "04.03.2024 19:00");
  EXPECT_EQ(page[1].createdAtRu(), "01.05.2024 11:00") << "created at 08:00 UTC, shown in Moscow";

  w.db->transaction([&] {
    for (int i = 0; i < 25; ++i) {
      w.classAt("c" + std::to_string(i), 2024y / February / 1);
      w.visit("x" + std::to_string(i), "c" + std::to_string(i), "s1", "t");
    }
  });
  EXPECT_EQ(w.repository->getAttendedClasses({}, 0).size(), 0u + AttendanceRepository::kVisitsPageSize);
  EXPECT_EQ(w.repository->getAttendedClasses({}, 20).size(), 10u);
}

// A watched visit: none for an unknown id; after its removal it is still
// there, marked removed; a change of its student reaches it.
TEST_F(VisitsTest, AWatchedVisitFollowsRemovalAndItsStudent) {
  std::vector<std::optional<AttendedClassModel>> seen;
  std::vector<std::optional<AttendedClassModel>> unknown;
  Subscription a = w.repository->watchAttendedClass("v2").listen({[&](const auto& v) { seen.push_back(v); }, {}});
  Subscription b = w.repository->watchAttendedClass("nope").listen({[&](const auto& v) { unknown.push_back(v); }, {}});
  drainMainLoop();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_TRUE(seen[0].has_value());
  EXPECT_FALSE(seen[0]->isDeleted);
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_FALSE(unknown[0].has_value());

  w.repository->softDelete(*seen[0]);
  drainMainLoop();
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_TRUE(seen[1].has_value());
  EXPECT_TRUE(seen[1]->isDeleted);
  EXPECT_EQ(ids({.classId = "mon-pm"}), std::vector<std::string>{"v3"});

  StudentsCompanion rename;
  rename.firstName = std::string("Аня");
  (void)w.db->students().update(rename, "\"id\" = 's1'");
  drainMainLoop();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2]->student->firstName, "Аня");
}

}  // namespace
}  // namespace klemvora
