// Check-in and visits at a large organization's scale: 100,000 students,
// 50,000 tickets with their links (10,000 of them valid on the check-in
// day), 20,000 classes and 200,000 visits, in an encrypted organization
// database built by the generator below.
//  - AdmissionsPage0 / AdmissionsPage5000: check-in pages of one class, the
//    second after the row that ends the page before offset 5,000 (as the
//    check-in asks for it); AdmissionsPage5000ByOffset counts past the rows
//    before instead; AdmissionsQuietDay is a class on a day no ticket covers;
//  - SaveTicks300 / SaveTicks1000: a check-in saved, each run on a class of
//    its own (all inserts);
//  - VisitsPage0 / VisitsPage10000 / VisitsByStudent / VisitsByDay: the
//    visits list;
//  - SaveWith1000VisitStreams: a 300-tick save and the re-runs of 1,000 live
//    attendedClassStreamProvider members;
//  - TickAmong5000: one tick and the answers of a screenful of rows in a
//    check-in holding 5,000 rows (no SQL, so no twin).
// Each SQL operation has a twin <Operation>Direct: the same statements, their
// texts caught from the repository as it runs them (writes and transaction
// control too), through the sqlite3 C API on the same connection. Query plans are printed to stderr first. Like an
// organization's own file, the database is never analysed.
// Run: attendance_bench [--benchmark_repetitions=5]; TMPDIR picks the disk,
// KV_BENCH_CACHE_MB a page cache other than SQLite's default.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/utils/date_extensions.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "generated_organization.h"
#include "features/attendance/data/attendance_repository.h"
#include "features/attendance/presentation/controllers/admission_controller.h"
#include "features/classes/domain/class_time_text.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using bench::drain;

constexpr int kStudents = 100'000;
constexpr int kTickets = 50'000;
// Tickets 0 to 9,999 are the valid ones. ticks() takes tickets from the front, so a save of more
// ticks than this would reach expired tickets.
constexpr int kValidTickets = 10'000;
constexpr int kClasses = 20'000;
constexpr int kVisits = 200'000;
// Classes 1 to 400 lie on the check-in day and are lent out by freshClass(). Class 0 is the target
// of the page queries and generated visits begin at class 401, so a save meets none of them.
constexpr int kSaveClasses = 400;
constexpr int kStreams = 1'000;
// The repository's clock stands still at this instant, 57 days after kDay, so the times it stores
// don't depend on when the benchmark runs.
const DateTime kNow = DateTime(seconds(1714550400));
constexpr year_month_day kDay = 2024y / March / 5;

std::string classId(int i) { return "class-" + std::to_string(i); }
std::string studentId(int i) {
  char buffer[16];
  // Six digits with leading zeros give 0 to 99,999 one width, so ids sort as text in number order:
  // s000014 comes before s000100.
  std::snprintf(buffer, sizeof buffer, "s%06d", i);
  return buffer;
}
std::string ticketId(int i) { return "t" + std::to_string(i); }

// floor rounds towards the past, so an instant with a fraction of a second falls into the second
// it belongs to, before 1970 too.
std::int64_t secondsOf(dates::Instant instant) { return floor<seconds>(instant).time_since_epoch().count(); }

struct Fixture : bench::TenantFixture {
  std::shared_ptr<AttendanceRepository> repository;
  std::string target = classId(0);
  std::int64_t dayStart = secondsOf(DateTimeNormalization::atStartOfDay(kDay));
  // The next midnight is worked out from the calendar day after kDay by the same helper, not by
  // adding 24 hours to dayStart.
  std::int64_t nextDayStart = secondsOf(DateTimeNormalization::atStartOfDay(year_month_day{sys_days{kDay} + days{1}}));
  int nextSaveClass = 0;
  std::vector<std::string> visitIds;

  Fixture() : TenantFixture("kv-bench-attendance-XXXXXX", "bench-tenant-key") {
    // The repository has to exist before explain(), which runs its queries; generate() writes
    // through the database alone.
    repository = std::make_shared<AttendanceRepository>(db, [] { return kNow; });
    generate();
    explain();
    // KV_BENCH_CACHE_MB=<n>: the page cache the connection would need, for
    // comparison with SQLite's default of 2 MB.
    if (const char* mb = std::getenv("KV_BENCH_CACHE_MB")) {
      // SQLite reads a negative cache_size as KiB, so 64 becomes -65536, a cache of 64 MiB. It is
      // set after the data is built and the plans are printed, so only the benchmarks run with it.
      executeSql(db->handle(), strCat("PRAGMA cache_size = -", std::to_string(std::atoi(mb) * 1024)));
    }
  }

  // The student that ticket i was sold to; every fifth ticket is shared with
  // a second student.
  static int ownerOf(int ticket) { return (ticket * 2) % kStudents; }

  void generate() {
    static const char* kFirst[] = {"Анна", "Борис", "Вера", "Глеб", "Дарья", "Егор", "Жанна", "Захар", "Ирина", "Кирилл"};
    // Students come first, then tickets with their links, then classes. The visits follow outside
    // this batch because their INSERT reads the stored classes.
    db->batch([&] {
      for (int i = 0; i < kStudents; ++i) {
        (void)db->students().insert(StudentsCompanion::insert(
            studentId(i), kFirst[i % 10], kNow, kNow, std::optional<std::string>("Фамилия " + std::to_string(i % 997)),
            i % 3 == 0 ? std::optional<std::string>() : std::optional<std::string>("Отчество")));
      }
      // Valid tickets begin ten days before the check-in day, which leaves the quiet day, 100 days
      // back, ahead of all of them.
      const DateTime validFrom = toDateTime(DateTimeNormalization::atStartOfDay(year_month_day{sys_days{kDay} - days{10}}));
      for (int i = 0; i < kTickets; ++i) {
        // The first 10,000 cover the day (one in four open-ended); the rest
        // ended before it.
        const bool valid = i < kValidTickets;
        const DateTime start = valid ? validFrom : validFrom - days{200};
        // A valid ticket ends 30 to 59 days after kDay: ticket 5 lasts 45 days from a start ten
        // days before, so it ends 35 days after. An expired one starts 210 days before kDay and
        // ends 180 days before it.
        std::optional<DateTime> last = valid ? start + days{40 + i % 30} : start + days{30};
        if (valid && i % 4 == 0) last.reset();
        (void)db->tickets().insert(TicketsCompanion::insert(ticketId(i), "Абонемент " + std::to_string(i % 50), 1000, 0,
                                                            start, kNow, kNow, 1000, i % 2 == 0 ? 0 : 12, last));
        // The counter restarts for each ticket and becomes the link id's suffix: ticket 5 gets
        // l5-0 and l5-1, ticket 6 only l6-0.
        int link = 0;
        auto addLink = [&](int student) {
          (void)db->ticketStudents().insert(TicketStudentsCompanion::insert(
              "l" + std::to_string(i) + "-" + std::to_string(link++), kNow, kNow,
              std::optional<std::string>(studentId(student)), std::optional<std::string>(ticketId(i))));
        };
        addLink(ownerOf(i));
        // Owners are the even-numbered students, one ticket each, so the second holder is always
        // odd: ticket 5 belongs to student 10 and is shared with 11. The valid tickets thus have
        // 12,000 links, enough for a full page past row 5,000.
        if (i % 5 == 0) addLink((ownerOf(i) + 1) % kStudents);
      }
      // Classes: the target day holds the first 1 + kSaveClasses, the rest
      // are spread over the year before.
      for (int i = 0; i < kClasses; ++i) {
        // Class 464 shows the spread: 464 % 365 is 99, so it lies 100 days before kDay. The
        // quiet-day benchmark depends on this formula.
        const local_days day = i <= kSaveClasses ? local_days{kDay} : local_days{kDay} - days{1 + i % 365};
        // Starts run from 08:00 to 19:00, so a class one hour long ends on the day it began.
        const dates::LocalTime start = dates::LocalTime{day} + hours{8 + i % 12};
        (void)db->classes().insert(ClassesCompanion::insert(classId(i), "Занятие", formatClassTime(start),
                                                            formatClassTime(start + hours{1}), kNow, kNow));
      }
    });
    // Visits on the past classes, each by a ticket's owner with that ticket;
    // one (class, student) pair at most.
    sqlite3_stmt* insert = nullptr;
    // The class's start, name and id are copied from its own row, so a visit always agrees with
    // its class, and an unknown class id would insert nothing. Since class_id comes from that row,
    // the second parameter is the ticket, the third the student and the last the class looked up.
    checkSqlite(db->handle(), sqlite3_prepare_v2(db->handle(),
                                                 "INSERT OR IGNORE INTO attended_classes (id, class_start_at, class_name, "
                                                 "ticket_name, class_id, ticket_id, student_id, created_at, updated_at, "
                                                 "is_deleted) SELECT ?, start_at, name, 'Абонемент', id, ?, ?, ?, ?, 0 "
                                                 "FROM classes WHERE id = ?",
                                                 -1, &insert, nullptr));
    // One transaction holds all 200,000 inserts; without it SQLite would commit each row by
    // itself.
    executeSql(db->handle(), "BEGIN");
    for (int i = 0; i < kVisits; ++i) {
      // 7 shares no factor with 50,000, so each ticket comes up once in every 50,000 visits, four
      // times in all. Ticket 7, for one, is used by visits 1, 50,001, 100,001 and 150,001.
      const int ticket = (i * 7) % kTickets;
      const std::string id = generateUuidV7();
      const std::string student = studentId(ownerOf(ticket));
      const std::string ticketText = ticketId(ticket);
      // The result lies between class 401 and class 19,999, clear of the target and the save
      // classes. The steps repeat after 19,599 visits for classes and 50,000 for tickets, lengths
      // without a common factor, so no class and student meet twice within 200,000 visits.
      const std::string cls = classId(kSaveClasses + 1 + (i * 13) % (kClasses - kSaveClasses - 1));
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
      sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, ticketText.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, student.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 4, kNow.time_since_epoch().count());
      sqlite3_bind_int64(insert, 5, kNow.time_since_epoch().count());
      sqlite3_bind_text(insert, 6, cls.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) std::fprintf(stderr, "%s\n", sqlite3_errmsg(db->handle()));
      // A statement that has been stepped must be reset before it can be bound again for the next
      // visit.
      sqlite3_reset(insert);
      // The first 1,000 ids are kept for the stream benchmarks, which watch one visit per id.
      if (visitIds.size() < kStreams) visitIds.push_back(id);
    }
    executeSql(db->handle(), "COMMIT");
    sqlite3_finalize(insert);
    Rows count = db->query("SELECT COUNT(*) FROM attended_classes");
    if (count.next()) std::fprintf(stderr, "visits stored: %lld\n", static_cast<long long>(*count.row().int64At(0)));
  }

  // The plans of the repository's page queries, on standard error.
  void explain() {
    sqlite3* h = db->handle();
    // The operation is run once to catch the SELECT's text, and the plan is then printed for that
    // text with the parameters given. Their order has to follow the placeholders of the
    // repository's statement.
    const auto plan = [&](const char* name, const std::function<void()>& operation, const SqlParams& params) {
      bench::printPlan(h, name, bench::capturedSelect(h, operation), params);
    };
    // The values shared by both check-in pages: the class twice, the end and the start of its day,
    // and the page size. The first page adds an offset, the later one the row to go on after.
    const SqlParams day{target, target, nextDayStart, dayStart, std::int64_t{50}};
    SqlParams page0 = day;
    page0.emplace_back(std::int64_t{0});
    plan("check-in page 0", [&] { (void)repository->getAllowedForAttend(target, 0); }, page0);
    // Offset 4,950 and a page of 50 make the last row here the 5,000th, so the page after it
    // starts where offset 5,000 would.
    const AdmissionModel last = repository->getAllowedForAttend(target, 4950).back();
    SqlParams after = day;
    // The sort key of that row, with the two ids last to tell apart rows whose names and dates are
    // equal. admissionsDirect() binds the same six values in the same order.
    for (const SqlValue& v : {SqlValue(last.firstName), SqlValue(last.middleName), SqlValue(last.lastName),
                              SqlValue(last.ticketLastDate), SqlValue(last.studentId), SqlValue(last.ticketId)}) {
      after.push_back(v);
    }
    plan("check-in page after row 5,000", [&] { (void)repository->getAllowedForAttendAfter(target, last); }, after);
    // The visits list takes only a page size of 20 and an offset when no filter is set; a filter's
    // value goes before them, as in the next plan.
    plan("visits page 0", [&] { (void)repository->getAttendedClasses({}, 0); }, {std::int64_t{20}, std::int64_t{0}});
    const AttendedClassesFilterModel student{.studentId = studentId(ownerOf(7))};
    plan("visits of a student", [&] { (void)repository->getAttendedClasses(student, 0); },
         {*student.studentId, std::int64_t{20}, std::int64_t{0}});
  }

  // A class of the day nobody has checked in to yet.
  std::string freshClass() {
    // After class-400 the numbering starts again at class-1. This works because each user deletes
    // the visits it saved before asking for another class, so a class handed out a second time is
    // empty again.
    if (nextSaveClass >= kSaveClasses) nextSaveClass = 0;
    return classId(1 + nextSaveClass++);
  }
};

Fixture& fixture() {
  // Built by the first benchmark that asks for it and shared by the rest. The benchmarks call this
  // before their timed loop, so building the database is not measured.
  static Fixture f;
  return f;
}

std::string columnText(sqlite3_stmt* stmt, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  // The byte count is asked for after the text, since it then refers to the UTF-8 form just
  // fetched. NULL gives an empty string, so a caller that must tell the two apart checks the
  // column type itself.
  return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
}

// ------------------------------------------------------------ check-in pages

// A check-in page of `cls`: at `offset`, or after `after` when given.
struct AdmissionsQuery {
  std::string cls;
  std::int64_t offset = 0;
  // When set, it takes precedence and `offset` is ignored.
  std::optional<AdmissionModel> after;
  // The page size the query must give. A run that returns anything else is reported as an error,
  // so a query that finds the wrong rows can't pass for a fast one.
  std::size_t rows = 50;
};

std::vector<AdmissionModel> runQuery(const AdmissionsQuery& q) {
  Fixture& f = fixture();
  return q.after ? f.repository->getAllowedForAttendAfter(q.cls, *q.after)
                 : f.repository->getAllowedForAttend(q.cls, q.offset);
}

// A class on a day, 100 days before the check-in day, that no ticket covers.
const std::string kQuietClass = classId(464);
// It must match the day generate() gives class 464: 1 + 464 % 365 = 100. Expired tickets ended 180
// days before the check-in day and valid ones began 10 days before it, so nothing covers day 100.
constexpr int kQuietDaysBack = 100;

AdmissionsQuery page0() { return {fixture().target, 0, std::nullopt}; }
AdmissionsQuery page5000ByOffset() { return {fixture().target, 5000, std::nullopt}; }
AdmissionsQuery page5000() {
  // Looked up once and kept, so the mapped benchmark and its twin go on after the same row and
  // neither measures the search for it.
  static const AdmissionModel last = fixture().repository->getAllowedForAttend(fixture().target, 4950).back();
  return {fixture().target, 0, last, 50};
}
// An empty page is the right answer here, hence 0 rows.
AdmissionsQuery quietDay() { return {kQuietClass, 0, std::nullopt, 0}; }

void admissionsMapped(benchmark::State& state, const AdmissionsQuery& q) {
  for (auto _ : state) {
    std::vector<AdmissionModel> page = runQuery(q);
    // The check is inside the timed loop but compares only two sizes, which is negligible beside a
    // query.
    if (page.size() != q.rows) state.SkipWithError("wrong page size");
    benchmark::DoNotOptimize(page.data());
  }
}

// Reads a value so that it can be bound again with the type it was stored with. This matters for
// the page's comparisons, as SQLite orders every integer before every text. Types other than
// integer and text, NULL among them, give an empty SqlValue.
SqlValue storedValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return SqlValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_TEXT:
      return SqlValue(columnText(stmt, i));
    default:
      return SqlValue();
  }
}

// The repository's SELECTs in its order: the class, the row to go on after
// (when given), the tickets that cover the day, the page.
void admissionsDirect(benchmark::State& state, const AdmissionsQuery& q) {
  Fixture& f = fixture();
  sqlite3* h = f.db->handle();
  std::vector<Statement> statements;
  // The query runs once through the repository, before the timing, and each SELECT it issued is
  // prepared here for reuse in all the rounds.
  for (const std::string& sql : bench::capturedSelects(h, [&] { (void)runQuery(q); })) statements.emplace_back(h, sql);
  // The loop below picks statements by position, so their number has to be right: the class, the
  // covering tickets and the page, plus the row to go on after when one is given.
  if (statements.size() != (q.after ? 4u : 3u)) state.SkipWithError("unexpected statements");
  const int back = q.cls == kQuietClass ? kQuietDaysBack : 0;
  // The day's bounds move back with the quiet class, 100 × 86,400 = 8,640,000 seconds; for the
  // target class they stay as they are.
  const std::int64_t dayStart = f.dayStart - back * 86400;
  const std::int64_t nextDayStart = f.nextDayStart - back * 86400;
  for (auto _ : state) {
    std::size_t next = 0;
    Statement& cls = statements[next++];
    cls.bindAll({q.cls});
    if (cls.step()) benchmark::DoNotOptimize(columnText(cls.get(), 0));
    cls.clear();
    // The page's parameters start with these five in both forms. What follows depends on the form:
    // six values of the row to go on after, or a single offset.
    SqlParams params{q.cls, q.cls, nextDayStart, dayStart, std::int64_t{50}};
    if (q.after) {
      Statement& key = statements[next++];
      // The row's sort values are read from the database again by its two ids, as the repository
      // does, so this lookup is part of the measured cost. Its four columns go into the parameters
      // ahead of the ids.
      key.bindAll({q.after->studentId, q.after->ticketId});
      if (key.step()) {
        for (int i = 0; i < 4; ++i) params.push_back(storedValue(key.get(), i));
      }
      key.clear();
      params.emplace_back(q.after->studentId);
      params.emplace_back(q.after->ticketId);
    } else {
      params.emplace_back(q.offset);
    }
    Statement& covering = statements[next++];
    // The answer is read for its cost only. It steers nothing here, because the page's statement
    // was settled when the texts were caught.
    covering.bindAll({nextDayStart, dayStart, AttendanceRepository::kStudentsLeadFrom});
    if (covering.step()) benchmark::DoNotOptimize(sqlite3_column_int64(covering.get(), 0));
    covering.clear();
    Statement& rows = statements[next++];
    rows.bindAll(params);
    sqlite3_stmt* stmt = rows.get();
    std::vector<AdmissionModel> page;
    while (rows.step()) {
      // Every column is copied into the same model the repository returns, so the twins differ in
      // the layer between and not in the data they build. The indexes follow the SELECT's column
      // order, where the last name precedes the first.
      AdmissionModel a;
      a.studentId = columnText(stmt, 0);
      a.ticketId = columnText(stmt, 1);
      a.lastName = columnText(stmt, 2);
      a.firstName = columnText(stmt, 3);
      a.middleName = columnText(stmt, 4);
      a.totalAmount = sqlite3_column_int64(stmt, 5);
      a.ticketName = columnText(stmt, 6);
      a.ticketStartDate = DateTime(seconds(sqlite3_column_int64(stmt, 7)));
      // An open-ended ticket has NULL here. Read as a number it would be 0, a date in 1970, so the
      // type is checked first and the field left empty.
      if (sqlite3_column_type(stmt, 8) != SQLITE_NULL) a.ticketLastDate = DateTime(seconds(sqlite3_column_int64(stmt, 8)));
      a.countVisits = sqlite3_column_int64(stmt, 9);
      a.isAttended = sqlite3_column_int(stmt, 10) == 1;
      page.push_back(std::move(a));
    }
    rows.clear();
    if (page.size() != q.rows) state.SkipWithError("wrong page size");
    benchmark::DoNotOptimize(page.data());
  }
}

// The query is built as an argument, before the timed loop starts. Each pair passes the same query
// to both functions, so their times can be compared directly.
void AdmissionsPage0(benchmark::State& state) { admissionsMapped(state, page0()); }
void AdmissionsPage0Direct(benchmark::State& state) { admissionsDirect(state, page0()); }
void AdmissionsPage5000(benchmark::State& state) { admissionsMapped(state, page5000()); }
void AdmissionsPage5000Direct(benchmark::State& state) { admissionsDirect(state, page5000()); }
void AdmissionsPage5000ByOffset(benchmark::State& state) { admissionsMapped(state, page5000ByOffset()); }
void AdmissionsPage5000ByOffsetDirect(benchmark::State& state) { admissionsDirect(state, page5000ByOffset()); }
void AdmissionsQuietDay(benchmark::State& state) { admissionsMapped(state, quietDay()); }
void AdmissionsQuietDayDirect(benchmark::State& state) { admissionsDirect(state, quietDay()); }

// ------------------------------------------------------------------- saves

// `count` ticks on a class of its own: the first valid tickets' owners.
std::vector<AttendedClassModel> ticks(const std::string& cls, int count) {
  std::vector<AttendedClassModel> visits;
  // Every tick carries the same start, 08:00 on the check-in day.
  const dates::LocalTime start = dates::LocalTime{local_days{kDay}} + hours{8};
  for (int i = 0; i < count; ++i) {
    // The fields are given by position, and the ticket id comes before the student id; both are
    // strings, so swapping them would still compile. Tick i uses ticket i and student 2i: 300
    // ticks reach from s000000 to s000598 without repeating a student.
    visits.push_back({generateUuidV7(), start, "Занятие", "Абонемент", cls, ticketId(i), studentId(Fixture::ownerOf(i)),
                      kNow, false, std::nullopt});
  }
  return visits;
}

void clearClass(Fixture& f, const std::string& cls) {
  // The rows are really deleted, not marked, so the table is back at its generated size before the
  // next round. The id can be put into the text as it is, since class ids hold only letters, a
  // hyphen and digits.
  executeSql(f.db->handle(), strCat("DELETE FROM attended_classes WHERE class_id = '", cls, "'"));
}

void saveMapped(benchmark::State& state, int count) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // Making the ticks, with an id generated for each, is kept out of the timing, as are the
    // deletion and the draining below. Only the repository's save is measured.
    state.PauseTiming();
    const std::string cls = f.freshClass();
    const std::vector<AttendedClassModel> visits = ticks(cls, count);
    state.ResumeTiming();
    f.repository->saveClassAttendances(cls, visits, {});
    state.PauseTiming();
    clearClass(f, cls);
    drain();
    state.ResumeTiming();
  }
}

// The same save through the C API: the texts the repository runs, caught
// from one save of its own (then cleared), prepared once.
void saveDirect(benchmark::State& state, int count) {
  Fixture& f = fixture();
  sqlite3* db = f.db->handle();
  // The clean-up runs inside the capture too, but its DELETE does no harm: the texts are picked
  // out below by how they begin.
  const std::vector<std::string> sqls = bench::capturedStatements(db, [&] {
    const std::string cls = f.freshClass();
    // One tick is enough to catch the INSERT's text, which the loop below then runs once for each
    // visit.
    f.repository->saveClassAttendances(cls, ticks(cls, 1), {});
    clearClass(f, cls);
    drain();
  });
  const std::string& begin = bench::statementStartingWith(sqls, "BEGIN");
  const std::string& savepoint = bench::statementStartingWith(sqls, "SAVEPOINT");
  const std::string& release = bench::statementStartingWith(sqls, "RELEASE");
  const std::string& commit = bench::statementStartingWith(sqls, "COMMIT");
  // The two statements that take parameters are prepared once here; the transaction texts have
  // none and are executed as they stand.
  bench::CapturedStatement read(db, bench::statementStartingWith(sqls, "SELECT"));
  bench::CapturedStatement insert(db, bench::statementStartingWith(sqls, "INSERT INTO \"attended_classes\""));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string cls = f.freshClass();
    const std::vector<AttendedClassModel> visits = ticks(cls, count);
    state.ResumeTiming();
    executeSql(db, begin);
    // The class is read inside the transaction and ahead of the inserts. It is a fresh class, but
    // the read is still part of what a save costs.
    read.bind({{"class_id", cls}});
    while (sqlite3_step(read.get()) == SQLITE_ROW) benchmark::DoNotOptimize(columnText(read.get(), 0));
    sqlite3_reset(read.get());
    // Each hundred visits get a savepoint of their own: 300 ticks make three, 1,000 make ten. The
    // minimum in the inner loop would end a shorter last group, as 250 would give 100, 100 and 50.
    for (std::size_t from = 0; from < visits.size(); from += 100) {
      executeSql(db, savepoint);
      for (std::size_t i = from; i < std::min(visits.size(), from + 100); ++i) {
        const AttendedClassModel& v = visits[i];
        // Values are bound by column name. The start is stored as text, and updated_at is the
        // fixed time that the repository's clock also gives.
        insert.bind({{"id", v.id},
                     {"class_start_at", formatClassTime(v.classStartAt)},
                     {"class_name", v.className},
                     {"ticket_name", v.ticketName},
                     {"class_id", cls},
                     {"ticket_id", v.ticketId},
                     {"student_id", v.studentId},
                     {"created_at", v.createdAt},
                     {"updated_at", kNow},
                     {"is_deleted", false}});
        if (sqlite3_step(insert.get()) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(insert.get());
      }
      // Releasing a savepoint only folds its rows into the outer transaction; they are committed
      // together by the COMMIT after the loop.
      executeSql(db, release);
    }
    executeSql(db, commit);
    state.PauseTiming();
    clearClass(f, cls);
    state.ResumeTiming();
  }
}

void SaveTicks300(benchmark::State& state) { saveMapped(state, 300); }
void SaveTicks300Direct(benchmark::State& state) { saveDirect(state, 300); }
void SaveTicks1000(benchmark::State& state) { saveMapped(state, 1000); }
void SaveTicks1000Direct(benchmark::State& state) { saveDirect(state, 1000); }

// ------------------------------------------------------------ visits pages

void visitsMapped(benchmark::State& state, const AttendedClassesFilterModel& filter, std::int64_t offset,
                  std::size_t expected) {
  // `expected` 0: any non-empty page.
  Fixture& f = fixture();
  for (auto _ : state) {
    std::vector<AttendedClassModel> page = f.repository->getAttendedClasses(filter, offset);
    // The by-student benchmarks pass 0, since a student's few visits don't fill a page of 20.
    if (expected != 0 ? page.size() != expected : page.empty()) state.SkipWithError("wrong page size");
    benchmark::DoNotOptimize(page.data());
  }
}

void visitsDirect(benchmark::State& state, const AttendedClassesFilterModel& filter, std::int64_t offset,
                  std::size_t expected) {
  Fixture& f = fixture();
  sqlite3* db = f.db->handle();
  // The text is caught with the filter in place, because a filter that is set adds a placeholder
  // of its own.
  const std::string sql = bench::capturedSelect(db, [&] { (void)f.repository->getAttendedClasses(filter, offset); });
  sqlite3_stmt* stmt = nullptr;
  // The persistent flag tells SQLite that the statement will be kept and used many times.
  checkSqlite(db, sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
  for (auto _ : state) {
    // Parameters are numbered as the filter fills them: the student, the range's start, its end,
    // the page size, the offset. Without a filter the last two are 1 and 2; for a day they are 3
    // and 4.
    int index = 1;
    // Declared outside the conditions because SQLITE_STATIC leaves SQLite with a pointer to the
    // caller's text, which has to stay valid until the rows have been read.
    std::string from;
    std::string to;
    if (filter.studentId) sqlite3_bind_text(stmt, index++, filter.studentId->c_str(), -1, SQLITE_STATIC);
    if (filter.startAtFrom) {
      from = formatClassTime(*filter.startAtFrom);
      sqlite3_bind_text(stmt, index++, from.c_str(), -1, SQLITE_STATIC);
    }
    if (filter.startAtTo) {
      to = formatClassTime(*filter.startAtTo);
      sqlite3_bind_text(stmt, index++, to.c_str(), -1, SQLITE_STATIC);
    }
    sqlite3_bind_int64(stmt, index++, 20);
    sqlite3_bind_int64(stmt, index++, offset);
    std::vector<AttendedClassModel> page;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      AttendedClassModel v;
      v.id = columnText(stmt, 0);
      // The parsed time is used without a check. The generator wrote the class starts with
      // formatClassTime and the visits copied them, so the text is in the expected form.
      v.classStartAt = *parseClassTime(columnText(stmt, 1));
      v.className = columnText(stmt, 2);
      v.ticketName = columnText(stmt, 3);
      v.classId = columnText(stmt, 4);
      v.ticketId = columnText(stmt, 5);
      v.studentId = columnText(stmt, 6);
      v.createdAt = DateTime(seconds(sqlite3_column_int64(stmt, 7)));
      // Column 8 is passed over, as nothing here uses it.
      v.isDeleted = sqlite3_column_int(stmt, 9) != 0;
      // The visit's student comes in the same row, from column 10 on. Here the first name precedes
      // the last, unlike in the check-in page.
      StudentModel s;
      s.id = columnText(stmt, 10);
      s.firstName = columnText(stmt, 11);
      s.lastName = columnText(stmt, 12);
      s.middleName = columnText(stmt, 13);
      v.student = std::move(s);
      page.push_back(std::move(v));
    }
    sqlite3_reset(stmt);
    if (expected != 0 ? page.size() != expected : page.empty()) state.SkipWithError("wrong page size");
    benchmark::DoNotOptimize(page.data());
  }
  sqlite3_finalize(stmt);
}

// Ticket 7 belongs to student 14, who owns no other ticket, so the filter matches the four visits
// made with it.
AttendedClassesFilterModel byStudent() { return {.studentId = studentId(Fixture::ownerOf(7))}; }
AttendedClassesFilterModel byDay() {
  // Thirty days before the check-in day lie 53 classes with ten or eleven visits each, so well
  // over 500 visits match and a page of 20 is full.
  const dates::LocalTime day{local_days{kDay} - days{30}};
  return {.startAtFrom = DateTimeNormalization::atStartOfDay(day), .startAtTo = DateTimeNormalization::atEndOfDay(day)};
}

void VisitsPage0(benchmark::State& state) { visitsMapped(state, {}, 0, 20); }
void VisitsPage0Direct(benchmark::State& state) { visitsDirect(state, {}, 0, 20); }
// SQLite has to step over the 10,000 skipped rows before it returns the first of the page, which
// is what sets this apart from page 0.
void VisitsPage10000(benchmark::State& state) { visitsMapped(state, {}, 10'000, 20); }
void VisitsPage10000Direct(benchmark::State& state) { visitsDirect(state, {}, 10'000, 20); }
void VisitsByStudent(benchmark::State& state) { visitsMapped(state, byStudent(), 0, 0); }
void VisitsByStudentDirect(benchmark::State& state) { visitsDirect(state, byStudent(), 0, 0); }
void VisitsByDay(benchmark::State& state) { visitsMapped(state, byDay(), 0, 20); }
void VisitsByDayDirect(benchmark::State& state) { visitsDirect(state, byDay(), 0, 20); }

// ------------------------------------------------------------------ streams

// A 300-tick save while 1,000 visit streams listen: the save and every
// member's re-run, until the main loop has delivered them all.
void SaveWith1000VisitStreams(benchmark::State& state) {
  Fixture& f = fixture();
  // The container is given the fixture's repository, so the streams listen to the very object that
  // saves below.
  ProviderContainer container{{overrideWith(attendanceRepositoryProvider, [&f](Ref&) { return f.repository; })}};
  std::int64_t delivered = 0;
  // Holds the subscriptions for the whole benchmark. Declared after the counter and the container,
  // it is destroyed before them.
  std::vector<Subscription> views;
  for (const std::string& id : f.visitIds) {
    views.push_back(container.listen(attendedClassStreamProvider(id),
                                     [&](const AsyncValue<std::optional<AttendedClassModel>>& v) {
                                       // Loading states are not counted, so each stream adds one
                                       // to the count for each result it delivers.
                                       if (!v.isLoading()) ++delivered;
                                     }));
  }
  drain();
  // All 1,000 first results must be in before the timing starts; late ones would be taken for
  // answers to a save.
  if (delivered != kStreams) state.SkipWithError("streams did not start");
  for (auto _ : state) {
    state.PauseTiming();
    const std::string cls = f.freshClass();
    const std::vector<AttendedClassModel> visits = ticks(cls, 300);
    state.ResumeTiming();
    // The target is set before the save, so no delivery is missed. Each stream is expected to
    // answer once more, even though the saved visits belong to a class that none of them watches.
    const std::int64_t expected = delivered + kStreams;
    f.repository->saveClassAttendances(cls, visits, {});
    while (delivered < expected) g_main_context_iteration(nullptr, TRUE);
    state.PauseTiming();
    clearClass(f, cls);
    state.ResumeTiming();
  }
}

// The same save, then the 1,000 single-visit queries through the C API,
// their text caught from the repository's watch, in the read transaction the
// layer's re-runs share.
void SaveWith1000VisitStreamsDirect(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = f.db->handle();
  std::string sql;
  {
    // The probe lives only in this block, so its watch has ended before the timed rounds begin.
    Subscription probe;
    sql = bench::capturedSelect(db, [&] {
      bool got = false;
      // The query runs when the stream is listened to, so the main loop is turned until the first
      // result arrives and the SELECT falls within the capture.
      probe = f.repository->watchAttendedClass(f.visitIds.front()).listen({[&](const auto&) { got = true; }, nullptr});
      while (!got) g_main_context_iteration(nullptr, TRUE);
    });
  }
  bench::CapturedStatement one(db, sql);
  // One save while two visits are watched: the transaction the re-runs share.
  std::vector<std::string> saveSqls;
  {
    // Both first results are awaited before the capture starts, so that it holds only the save and
    // the two re-runs it causes. The count then goes from 2 to 4.
    std::vector<Subscription> probes;
    int got = 0;
    for (int i : {0, 1}) {
      probes.push_back(f.repository->watchAttendedClass(f.visitIds[static_cast<std::size_t>(i)])
                           .listen({[&](const auto&) { ++got; }, nullptr}));
    }
    while (got < 2) g_main_context_iteration(nullptr, TRUE);
    const std::string cls = f.freshClass();
    saveSqls = bench::capturedStatements(db, [&] {
      f.repository->saveClassAttendances(cls, ticks(cls, 1), {});
      while (got < 4) g_main_context_iteration(nullptr, TRUE);
    });
    clearClass(f, cls);
    drain();
  }
  // When no such transaction is found, the loop below runs the queries without one.
  const std::optional<bench::RerunTransaction> shared = bench::rerunTransaction(saveSqls);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string cls = f.freshClass();
    const std::vector<AttendedClassModel> visits = ticks(cls, 300);
    state.ResumeTiming();
    // This save still goes through the repository; only the re-runs are replaced by direct
    // queries. The probes are gone by now, so the save has none of their streams to wake.
    f.repository->saveClassAttendances(cls, visits, {});
    // Inside one transaction the 1,000 queries share a single view of the data; outside it SQLite
    // would begin and end a read transaction for each.
    if (shared) executeSql(db, shared->begin);
    for (const std::string& id : f.visitIds) {
      // The single statement is bound, read and reset once per id, so 1,000 queries need no
      // further preparing.
      one.bind({{"id", id}});
      while (sqlite3_step(one.get()) == SQLITE_ROW) benchmark::DoNotOptimize(columnText(one.get(), 1));
      sqlite3_reset(one.get());
    }
    if (shared) executeSql(db, shared->commit);
    state.PauseTiming();
    clearClass(f, cls);
    drain();
    state.ResumeTiming();
  }
}

// -------------------------------------------------------------------- ticks

// A check-in holding 5,000 rows: one tick, then the four answers for the
// rows of one screen.
void TickAmong5000(benchmark::State& state) {
  Fixture& f = fixture();
  // The controller receives the fixture's database as a future that is already complete, so it has
  // nothing to wait for.
  ProviderContainer container{{overrideWith(currentTenantDatabaseProvider,
                                            [&f](Ref&) { return Future<std::shared_ptr<TenantDatabase>>::ready(f.db); })}};
  // The listener ignores what it is told; the subscription is held so that the controller stays in
  // use throughout the benchmark.
  Subscription keep =
      container.listen(admissionControllerProvider(f.target), [](const AsyncValue<AdmissionsState>&) {});
  AdmissionController& controller = container.notifier(admissionControllerProvider(f.target));
  // Pages are added until 5,000 rows are loaded. The loop also ends when no further page is
  // loaded, and the check below then reports too few rows.
  while (container.read(admissionControllerProvider(f.target)).value().items().size() < 5000) {
    if (!controller.loadNextPage().result()->value()) break;
  }
  // A copy, so the rows to tick are picked from a list that stays the same while the ticks change
  // the controller's state.
  const std::vector<AdmissionModel> items = container.read(admissionControllerProvider(f.target)).value().items();
  if (items.size() < 5000) state.SkipWithError("fewer than 5,000 rows");
  std::size_t round = 0;
  for (auto _ : state) {
    // A stride of 97 moves each tick well away from the last one. With 5,000 rows it shares no
    // factor with their number, so every row has its turn before one repeats.
    const AdmissionModel& row = items[(round * 97) % items.size()];
    // Even rounds select and odd rounds deselect: round 0 selects row 0, round 1 deselects row 97.
    controller.toggleSelection(row.studentId, row.ticketId, round % 2 == 0);
    // The state is read anew after each tick and held in a local, since the reference below points
    // into it.
    const AsyncValue<AdmissionsState> v = container.read(admissionControllerProvider(f.target));
    const AdmissionsState& s = v.value();
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < 20; ++i) {
      // The screen starts at the ticked row and wraps at the end of the list: from row 4,990 of
      // 5,000 it shows 4,990 to 4,999 and then 0 to 9.
      const AdmissionModel& shown = s.items()[(round * 97 + i) % s.items().size()];
      sum += s.getEffectiveSelection(shown) + s.isItemModified(shown) + s.isTicketDisabledForStudent(shown) +
             s.getEffectiveCountVisits(shown);
    }
    // The answers are summed and the sum is used, so the compiler can't drop the calls that
    // produced them.
    benchmark::DoNotOptimize(sum);
    ++round;
  }
}

// Benchmarks run in the order they are registered, so each one is followed at once by its twin.
BENCHMARK(AdmissionsPage0)->Unit(benchmark::kMillisecond);
BENCHMARK(AdmissionsPage0Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(AdmissionsPage5000)->Unit(benchmark::kMillisecond);
BENCHMARK(AdmissionsPage5000Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(AdmissionsPage5000ByOffset)->Unit(benchmark::kMillisecond);
BENCHMARK(AdmissionsPage5000ByOffsetDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(AdmissionsQuietDay)->Unit(benchmark::kMillisecond);
BENCHMARK(AdmissionsQuietDayDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveTicks300)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveTicks300Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveTicks1000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveTicks1000Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(VisitsPage0)->Unit(benchmark::kMillisecond);
BENCHMARK(VisitsPage0Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(VisitsPage10000)->Unit(benchmark::kMillisecond);
BENCHMARK(VisitsPage10000Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(VisitsByStudent)->Unit(benchmark::kMillisecond);
BENCHMARK(VisitsByStudentDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(VisitsByDay)->Unit(benchmark::kMillisecond);
BENCHMARK(VisitsByDayDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveWith1000VisitStreams)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveWith1000VisitStreamsDirect)->Unit(benchmark::kMillisecond);
// Reported in microseconds, as a tick runs no SQL and is far shorter than the operations above.
BENCHMARK(TickAmong5000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace klemvora

// It defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
