// The timetable at a large organization's scale: 20,000 classes (one day
// holds 2,000 of them, twenty at each start) and 200,000 visits, in an
// encrypted organization database built by the generator below.
//  - ClassesFirstPage / ClassesPage50: the first and the 50th page of that
//    day, as the classes list asks for them;
//  - CreateSeries500: a 500-class series stored in one transaction;
//  - EditAllInSeries500 / DeleteAllInSeries500: the series statement and the
//    series soft delete over a 500-member series;
//  - EditWith1000ClassStreams: one class edit while 1,000 classStreamProvider
//    members listen, until the edited class's member has its new value (the
//    edit names its row: the other 999 are not run again; reruns_per_edit
//    counts the members that were); ClassStreamReruns1000: that re-run alone;
//  - ClassesDayStep: the day picker's step between the heavy day and the
//    empty day before it, through the list's controller until the first
//    page of the new day is in;
//  - ClassesScroll1000: the list's controller scrolled through 1,000
//    classes of the heavy day, page after page; its counter worst_page_ms is
//    the CPU time of the slowest page, the database time of one frame.
// Each has a twin <Operation>Direct: the same SQL through the sqlite3 C API
// on the same connection, so the repository's own cost shows as a ratio.
// The twins of the edit with 1,000 streams and of its re-run run the
// repository's own statements, caught as it runs them: the UPDATE and the
// one stream's query.
// Query plans are printed to stderr before the runs. Like an organization's
// own file, which the app never analyses, the database has no statistics.
// Run: classes_bench [--benchmark_repetitions=5]. The database lies in the
// temporary folder: TMPDIR=/dev/shm for a memory file system, a folder on
// disk for the writes as the user's file sees them.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/classes/data/classes_repository.h"
#include "features/classes/domain/class_time_text.h"
#include "features/classes/presentation/controllers/class_detail_provider.h"
#include "features/classes/presentation/controllers/classes_controller.h"
#include "generated_organization.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using bench::cpuMs;
using bench::drain;
using bench::wait;

constexpr int kClasses = 20'000;
constexpr int kBigDayClasses = 2'000;
constexpr int kSeries = 500;
constexpr int kVisits = 200'000;
constexpr int kStudents = 2'000;
constexpr int kTickets = 200;
constexpr int kStreams = 1'000;
const DateTime kNow = DateTime(seconds(1714550400));
constexpr const char* kBigDay = "2024-03-05";

dates::LocalTime at(year_month_day day, int minute) {
  return dates::LocalTime{local_days{day}} + minutes{minute};
}

// The page query of the repository, written out for the direct twins.
constexpr const char* kPageSql =
    "SELECT * FROM \"classes\" WHERE \"start_at\" >= ? AND \"start_at\" <= ? AND \"is_deleted\" = 0 "
    "ORDER BY \"start_at\", \"id\" LIMIT ? OFFSET ?";
constexpr const char* kSeriesSql =
    "UPDATE \"classes\" SET \"name\" = ?1, \"description\" = ?2, "
    "\"start_at\" = strftime('%Y-%m-%dT%H:%M:%S.000', \"start_at\", ?3), "
    "\"end_at\" = strftime('%Y-%m-%dT%H:%M:%S.000', \"start_at\", ?3, ?4), "
    "\"updated_at\" = ?5 WHERE \"series_id\" = ?6 AND \"is_deleted\" = 0";

struct Fixture : bench::TenantFixture {
  std::shared_ptr<ClassesRepository> repository;
  std::vector<std::string> bigDayIds;
  std::string editSeries = "series-edit";
  std::string deleteSeries = "series-delete";
  std::string editSeriesFirst;

  Fixture() : TenantFixture("kv-bench-classes-XXXXXX", "bench-tenant-key") {
    repository = std::make_shared<ClassesRepository>(db, [] { return kNow; });
    generate();
    explain();
  }

  void generate() {
    std::vector<std::string> students;
    std::vector<std::string> tickets;
    std::vector<std::string> classIds;
    db->batch([&] {
      for (int i = 0; i < kStudents; ++i) {
        students.push_back(generateUuidV7());
        (void)db->students().insert(StudentsCompanion::insert(students.back(), "Ученик " + std::to_string(i), kNow, kNow));
      }
      for (int i = 0; i < kTickets; ++i) {
        tickets.push_back(generateUuidV7());
        (void)db->tickets().insert(TicketsCompanion::insert(tickets.back(), "Абонемент", 1000, 0, kNow, kNow, kNow));
      }
    });
    std::vector<ClassModel> classes;
    classes.reserve(kClasses);
    auto add = [&](dates::LocalTime start, std::optional<std::string> series) {
      classes.push_back({generateUuidV7(), "Занятие", "", std::move(series), start, start + minutes{60}, kNow, kNow,
                         false});
      classIds.push_back(classes.back().id);
    };
    // The big day: twenty classes at each of 100 starts, five minutes apart.
    for (int i = 0; i < kBigDayClasses; ++i) {
      add(at(2024y / March / 5, 8 * 60 + (i % 100) * 5), std::nullopt);
      bigDayIds.push_back(classes.back().id);
    }
    // Two weekly series from 2025 on, for the series edit and delete.
    for (int i = 0; i < kSeries; ++i) add(at(2025y / January / 6, 10 * 60) + days{7 * i}, editSeries);
    editSeriesFirst = classes[kBigDayClasses].id;
    for (int i = 0; i < kSeries; ++i) add(at(2025y / January / 7, 10 * 60) + days{7 * i}, deleteSeries);
    // The rest: ten a day over the years before the big day.
    for (int i = 0; static_cast<int>(classes.size()) < kClasses; ++i) {
      add(at(2019y / January / 1, 9 * 60 + (i % 10) * 60) + days{i / 10}, std::nullopt);
    }
    for (std::size_t from = 0; from < classes.size(); from += 500) {
      repository->createClasses(std::vector<ClassModel>(classes.begin() + static_cast<std::ptrdiff_t>(from),
                                                        classes.begin() + static_cast<std::ptrdiff_t>(std::min(from + 500, classes.size()))));
    }
    db->batch([&] {
      for (int i = 0; i < kVisits; ++i) {
        const int c = i % kClasses;
        const int k = i / kClasses;
        (void)db->attendedClasses().insert(AttendedClassesCompanion::insert(
            generateUuidV7(), "2024-03-05T08:00:00.000", "Занятие", "Абонемент", classIds[static_cast<std::size_t>(c)],
            tickets[static_cast<std::size_t>(i % kTickets)],
            students[static_cast<std::size_t>((k + 10 * (c % 200)) % kStudents)], kNow, kNow));
      }
    });
  }

  void explain() {
    for (const char* sql : {kPageSql, kSeriesSql,
                            "UPDATE \"classes\" SET \"is_deleted\" = ?, \"updated_at\" = ? WHERE \"series_id\" = ? "
                            "AND \"is_deleted\" = 0",
                            "SELECT * FROM \"classes\" WHERE \"id\" = ? LIMIT 1"}) {
      std::fprintf(stderr, "EXPLAIN QUERY PLAN %s\n", sql);
      sqlite3_stmt* stmt = nullptr;
      checkSqlite(db->handle(), sqlite3_prepare_v2(db->handle(), strCat("EXPLAIN QUERY PLAN ", sql).c_str(), -1, &stmt,
                                                    nullptr));
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::fprintf(stderr, "  %s\n", reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
      }
      sqlite3_finalize(stmt);
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

ClassesFilterModel bigDay() {
  const dates::LocalTime day = at(2024y / March / 5, 0);
  return {DateTimeNormalization::atStartOfDay(day), DateTimeNormalization::atEndOfDay(day)};
}

void pageMapped(benchmark::State& state, std::int64_t offset) {
  Fixture& f = fixture();
  const ClassesFilterModel filter = bigDay();
  for (auto _ : state) {
    std::vector<ClassModel> page = f.repository->getClasses(filter, offset);
    if (page.size() != 20) state.SkipWithError("wrong page size");
    benchmark::DoNotOptimize(page.data());
  }
}

std::string columnText(sqlite3_stmt* stmt, int i) {
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
}

// The row mapped to the same model the repository gives, times parsed.
ClassModel readClass(sqlite3_stmt* stmt) {
  ClassModel c;
  c.id = columnText(stmt, 0);
  c.name = columnText(stmt, 1);
  c.description = columnText(stmt, 2);
  if (sqlite3_column_type(stmt, 3) != SQLITE_NULL) c.seriesId = columnText(stmt, 3);
  c.startAt = *parseClassTime(columnText(stmt, 4));
  c.endAt = *parseClassTime(columnText(stmt, 5));
  c.createdAt = DateTime(seconds(sqlite3_column_int64(stmt, 6)));
  c.updatedAt = DateTime(seconds(sqlite3_column_int64(stmt, 7)));
  c.isDeleted = sqlite3_column_int(stmt, 8) != 0;
  return c;
}

void pageDirect(benchmark::State& state, std::int64_t offset) {
  Fixture& f = fixture();
  sqlite3* db = f.db->handle();
  sqlite3_stmt* stmt = nullptr;
  checkSqlite(db, sqlite3_prepare_v3(db, kPageSql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
  const ClassesFilterModel filter = bigDay();
  for (auto _ : state) {
    const std::string from = formatClassTime(*filter.from);
    const std::string to = formatClassTime(*filter.to);
    sqlite3_bind_text(stmt, 1, from.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, to.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 3, 20);
    sqlite3_bind_int64(stmt, 4, offset);
    std::vector<ClassModel> page;
    while (sqlite3_step(stmt) == SQLITE_ROW) page.push_back(readClass(stmt));
    sqlite3_reset(stmt);
    if (page.size() != 20) state.SkipWithError("wrong page size");
    benchmark::DoNotOptimize(page.data());
  }
  sqlite3_finalize(stmt);
}

void ClassesFirstPage(benchmark::State& state) { pageMapped(state, 0); }
void ClassesFirstPageDirect(benchmark::State& state) { pageDirect(state, 0); }
void ClassesPage50(benchmark::State& state) { pageMapped(state, 49 * 20); }
void ClassesPage50Direct(benchmark::State& state) { pageDirect(state, 49 * 20); }

// A weekly series of 500 from 2030 on, each iteration its own ids.
std::vector<ClassModel> newSeries() {
  std::vector<ClassModel> classes;
  const std::string series = generateUuidV7();
  for (int i = 0; i < kSeries; ++i) {
    const dates::LocalTime start = at(2030y / January / 7, 18 * 60) + days{7 * i};
    classes.push_back({generateUuidV7(), "Новая серия", "", series, start, start + minutes{90}, kNow, kNow, false});
  }
  return classes;
}

// Removes a series made by one iteration, so every iteration writes into a
// table of the same size.
void dropSeries(Fixture& f, const std::string& series) {
  executeSql(f.db->handle(), strCat("DELETE FROM \"classes\" WHERE \"series_id\" = '", series, "'"));
}

void CreateSeries500(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<ClassModel> classes = newSeries();
    state.ResumeTiming();
    f.repository->createClasses(classes);
    state.PauseTiming();
    dropSeries(f, *classes.front().seriesId);
    state.ResumeTiming();
  }
  drain();
}

void CreateSeries500Direct(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = f.db->handle();
  sqlite3_stmt* stmt = nullptr;
  checkSqlite(db, sqlite3_prepare_v3(db,
                                     "INSERT INTO \"classes\" (\"id\", \"name\", \"description\", \"series_id\", "
                                     "\"start_at\", \"end_at\", \"created_at\", \"updated_at\", \"is_deleted\") "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                     -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<ClassModel> classes = newSeries();
    state.ResumeTiming();
    executeSql(db, "BEGIN");
    for (const ClassModel& c : classes) {
      const std::string start = formatClassTime(c.startAt);
      const std::string end = formatClassTime(c.endAt);
      sqlite3_bind_text(stmt, 1, c.id.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 2, c.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 3, c.description.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 4, c.seriesId->c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 5, start.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 6, end.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(stmt, 7, c.createdAt.time_since_epoch().count());
      sqlite3_bind_int64(stmt, 8, c.updatedAt.time_since_epoch().count());
      sqlite3_bind_int(stmt, 9, 0);
      if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
      sqlite3_reset(stmt);
    }
    executeSql(db, "COMMIT");
    state.PauseTiming();
    dropSeries(f, *classes.front().seriesId);
    state.ResumeTiming();
  }
  sqlite3_finalize(stmt);
}

// Alternately an hour later and back, so the series stays where it was.
ClassFormModelUpdate seriesEdit(const Fixture& f, std::int64_t round) {
  const dates::LocalTime start = at(2025y / January / 6, 10 * 60 + (round % 2 == 0 ? 60 : 0));
  return {f.editSeriesFirst, "Серия", "", start, start + minutes{75}, ClassesUpdateType::all};
}

void EditAllInSeries500(benchmark::State& state) {
  Fixture& f = fixture();
  std::int64_t round = 0;
  for (auto _ : state) {
    if (f.repository->updateAllInSeries(seriesEdit(f, round++)) != kSeries) state.SkipWithError("wrong count");
  }
  drain();
}

void EditAllInSeries500Direct(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = f.db->handle();
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* update = nullptr;
  checkSqlite(db, sqlite3_prepare_v3(db, "SELECT \"series_id\", \"start_at\" FROM \"classes\" WHERE \"id\" = ?", -1,
                                     SQLITE_PREPARE_PERSISTENT, &read, nullptr));
  checkSqlite(db, sqlite3_prepare_v3(db, kSeriesSql, -1, SQLITE_PREPARE_PERSISTENT, &update, nullptr));
  std::int64_t round = 0;
  for (auto _ : state) {
    const ClassFormModelUpdate form = seriesEdit(f, round++);
    executeSql(db, "BEGIN");
    sqlite3_bind_text(read, 1, form.id.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(read) != SQLITE_ROW) state.SkipWithError("no class");
    const std::string series = columnText(read, 0);
    const dates::LocalTime stored = *parseClassTime(columnText(read, 1));
    sqlite3_reset(read);
    const long long shift = duration_cast<seconds>(form.startAt - stored).count();
    const long long length = duration_cast<seconds>(form.endAt - form.startAt).count();
    const std::string shiftText = strCat(shift < 0 ? "" : "+", std::to_string(shift), " seconds");
    const std::string lengthText = strCat("+", std::to_string(length), " seconds");
    sqlite3_bind_text(update, 1, form.name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(update, 2, form.description.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(update, 3, shiftText.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(update, 4, lengthText.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(update, 5, kNow.time_since_epoch().count());
    sqlite3_bind_text(update, 6, series.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(update);
    sqlite3_reset(update);
    if (sqlite3_changes(db) != kSeries) state.SkipWithError("wrong count");
    executeSql(db, "COMMIT");
  }
  sqlite3_finalize(read);
  sqlite3_finalize(update);
}

void restoreDeleteSeries(Fixture& f) {
  executeSql(f.db->handle(), strCat("UPDATE \"classes\" SET \"is_deleted\" = 0 WHERE \"series_id\" = '",
                                    f.deleteSeries, "'"));
}

void DeleteAllInSeries500(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    restoreDeleteSeries(f);
    state.ResumeTiming();
    if (f.repository->softDeleteAllInSeries(f.deleteSeries) != kSeries) state.SkipWithError("wrong count");
  }
  drain();
}

void DeleteAllInSeries500Direct(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = f.db->handle();
  sqlite3_stmt* stmt = nullptr;
  checkSqlite(db, sqlite3_prepare_v3(db,
                                     "UPDATE \"classes\" SET \"is_deleted\" = ?, \"updated_at\" = ? WHERE "
                                     "\"series_id\" = ? AND \"is_deleted\" = 0",
                                     -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
  for (auto _ : state) {
    state.PauseTiming();
    restoreDeleteSeries(f);
    state.ResumeTiming();
    sqlite3_bind_int(stmt, 1, 1);
    sqlite3_bind_int64(stmt, 2, kNow.time_since_epoch().count());
    sqlite3_bind_text(stmt, 3, f.deleteSeries.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (sqlite3_changes(db) != kSeries) state.SkipWithError("wrong count");
  }
  sqlite3_finalize(stmt);
}

ClassFormModelUpdate singleEdit(const Fixture& f, std::int64_t round) {
  const dates::LocalTime start = at(2024y / March / 5, 8 * 60 + (round % 2 == 0 ? 1 : 0));
  return {f.bigDayIds[0], "Занятие", "", start, start + minutes{60}, ClassesUpdateType::one};
}

// 1,000 detail streams listen to the classes of the heavy day, the first one
// counted apart: the edited class's. Answers the counts before any edit.
struct ClassStreams {
  std::int64_t delivered = 0;
  std::int64_t ofEditedClass = 0;
  std::vector<Subscription> views;
};

void listenTo1000Classes(benchmark::State& state, Fixture& f, ProviderContainer& container, ClassStreams& streams) {
  for (int i = 0; i < kStreams; ++i) {
    streams.views.push_back(container.listen(classStreamProvider(f.bigDayIds[static_cast<std::size_t>(i)]),
                                             [&streams, i](const AsyncValue<std::optional<ClassModel>>& v) {
                                               if (v.isLoading()) return;
                                               ++streams.delivered;
                                               if (i == 0) ++streams.ofEditedClass;
                                             }));
  }
  drain();
  if (streams.delivered != kStreams) state.SkipWithError("streams did not start");
}

// The main loop until the edited class's stream has had `values` values;
// false (and the run ended with an error) when the loop has nothing left to
// run before that, instead of waiting for ever.
bool untilEditedClassRan(benchmark::State& state, ClassStreams& streams, std::int64_t values) {
  while (streams.ofEditedClass < values) {
    if (!g_main_context_iteration(nullptr, FALSE)) {
      state.SkipWithError("the edited class's stream was not run again");
      return false;
    }
  }
  return true;
}

// The streams run again per edit: 1 when only the edited class's stream is.
void countReruns(benchmark::State& state, const ClassStreams& streams, std::int64_t edits) {
  drain();
  state.counters["reruns_per_edit"] =
      static_cast<double>(streams.delivered - kStreams) / static_cast<double>(std::max<std::int64_t>(edits, 1));
}

// 1,000 detail streams are open (as after browsing 1,000 classes in one
// organization); one class is edited, and the main loop runs until its
// stream has the new value. The edit names its row, so the other 999
// streams are not run again.
void EditWith1000ClassStreams(benchmark::State& state) {
  Fixture& f = fixture();
  ProviderContainer container{{overrideWith(classesRepositoryProvider, [&f](Ref&) { return f.repository; })}};
  ClassStreams streams;
  listenTo1000Classes(state, f, container, streams);
  std::int64_t round = 0;
  for (auto _ : state) {
    const std::int64_t expected = streams.ofEditedClass + 1;
    (void)f.repository->updateSingleClass(singleEdit(f, round++));
    if (!untilEditedClassRan(state, streams, expected)) break;
  }
  countReruns(state, streams, round);
}

// The re-runs alone: the edit is made outside the timing, then the main loop
// runs until the edited class's stream has its new value.
void ClassStreamReruns1000(benchmark::State& state) {
  Fixture& f = fixture();
  ProviderContainer container{{overrideWith(classesRepositoryProvider, [&f](Ref&) { return f.repository; })}};
  ClassStreams streams;
  listenTo1000Classes(state, f, container, streams);
  std::int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::int64_t expected = streams.ofEditedClass + 1;
    (void)f.repository->updateSingleClass(singleEdit(f, round++));
    state.ResumeTiming();
    if (!untilEditedClassRan(state, streams, expected)) break;
  }
  countReruns(state, streams, round);
}

// The statements of a class edit while detail streams listen, caught from
// the repository as it runs them: the stream's query, the edit's UPDATE and
// the read transaction of the re-runs, when they share one.
struct CapturedEdit {
  std::string read;
  std::string update;
  std::optional<bench::RerunTransaction> shared;
};

const CapturedEdit& capturedEdit() {
  static const CapturedEdit edit = [] {
    Fixture& f = fixture();
    sqlite3* db = f.db->handle();
    ProviderContainer container{{overrideWith(classesRepositoryProvider, [&f](Ref&) { return f.repository; })}};
    std::int64_t got = 0;
    std::vector<Subscription> probes;
    const auto listenTo = [&](const std::string& id) {
      probes.push_back(container.listen(classStreamProvider(id), [&](const AsyncValue<std::optional<ClassModel>>& v) {
        if (!v.isLoading()) ++got;
      }));
    };
    CapturedEdit out;
    out.read = bench::capturedSelect(db, [&] {
      listenTo(f.bigDayIds[0]);
      while (got < 1) g_main_context_iteration(nullptr, TRUE);
    });
    listenTo(f.bigDayIds[1]);
    while (got < 2) g_main_context_iteration(nullptr, TRUE);
    // Only the edited class's stream runs again.
    const std::vector<std::string> sqls = bench::capturedStatements(db, [&] {
      (void)f.repository->updateSingleClass(singleEdit(f, 0));
      while (got < 3) g_main_context_iteration(nullptr, TRUE);
      drain();
    });
    out.update = bench::statementStartingWith(sqls, "UPDATE \"classes\"");
    out.shared = bench::rerunTransaction(sqls);
    return out;
  }();
  return edit;
}

// The edited class's query and its mapping, as the layer re-runs it.
void rerunDirect(benchmark::State& state, Fixture& f, bench::CapturedStatement& read,
                 const std::optional<bench::RerunTransaction>& shared) {
  sqlite3* db = f.db->handle();
  if (shared) executeSql(db, shared->begin);
  read.bind({{"id", f.bigDayIds[0]}});
  const bool found = sqlite3_step(read.get()) == SQLITE_ROW;
  if (found) {
    std::optional<ClassModel> c = readClass(read.get());
    benchmark::DoNotOptimize(c);
  }
  sqlite3_reset(read.get());
  if (shared) executeSql(db, shared->commit);
  if (!found) state.SkipWithError("missing class");
}

void ClassStreamReruns1000Direct(benchmark::State& state) {
  Fixture& f = fixture();
  const CapturedEdit& edit = capturedEdit();
  bench::CapturedStatement read(f.db->handle(), edit.read);
  for (auto _ : state) rerunDirect(state, f, read, edit.shared);
}

// The same edit through its caught UPDATE, bound by column, then the re-run.
void EditWith1000ClassStreamsDirect(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = f.db->handle();
  const CapturedEdit& edit = capturedEdit();
  bench::CapturedStatement update(db, edit.update);
  bench::CapturedStatement read(db, edit.read);
  std::int64_t round = 0;
  for (auto _ : state) {
    const ClassFormModelUpdate form = singleEdit(f, round++);
    update.bind({{"name", form.name},
                 {"description", form.description},
                 {"start_at", formatClassTime(form.startAt)},
                 {"end_at", formatClassTime(form.endAt)},
                 {"updated_at", kNow},
                 {"id", form.id}});
    bench::run(db, update.get());
    rerunDirect(state, f, read, edit.shared);
  }
}

ClassesFilterModel dayBefore() {
  const dates::LocalTime day = at(2024y / March / 4, 0);
  return {DateTimeNormalization::atStartOfDay(day), DateTimeNormalization::atEndOfDay(day)};
}

// The day picker's step: the filter replaced, the controller built again,
// and the main loop run until the new day's first page is in.
void ClassesDayStep(benchmark::State& state) {
  Fixture& f = fixture();
  ProviderContainer container{{overrideWith(classesRepositoryProvider, [&f](Ref&) { return f.repository; })}};
  Subscription watching = container.listen(classesControllerProvider, [](const ClassesState&) {});
  std::int64_t round = 0;
  for (auto _ : state) {
    const ClassesFilterModel day = round++ % 2 == 0 ? bigDay() : dayBefore();
    container.notifier(classesFilterProvider).set(day);
    const auto arrived = [&] {
      const ClassesState& list = container.read(classesControllerProvider);
      return list.filter == day && !list.isLoading && (list.currentPage > 0 || list.hasReachedMax);
    };
    while (!arrived()) g_main_context_iteration(nullptr, FALSE);
  }
}

void ClassesDayStepDirect(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = f.db->handle();
  sqlite3_stmt* stmt = nullptr;
  checkSqlite(db, sqlite3_prepare_v3(db, kPageSql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
  std::int64_t round = 0;
  for (auto _ : state) {
    const ClassesFilterModel day = round++ % 2 == 0 ? bigDay() : dayBefore();
    const std::string from = formatClassTime(*day.from);
    const std::string to = formatClassTime(*day.to);
    sqlite3_bind_text(stmt, 1, from.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, to.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 3, 20);
    sqlite3_bind_int64(stmt, 4, 0);
    std::vector<ClassModel> page;
    while (sqlite3_step(stmt) == SQLITE_ROW) page.push_back(readClass(stmt));
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(page.data());
  }
  sqlite3_finalize(stmt);
}

constexpr int kScrolledClasses = 1'000;

// From the first page of the heavy day to its 1,000th class, each further
// page asked for as a scroll near the end asks for it.
void ClassesScroll1000(benchmark::State& state) {
  Fixture& f = fixture();
  ProviderContainer container{{overrideWith(classesRepositoryProvider, [&f](Ref&) { return f.repository; })}};
  container.notifier(classesFilterProvider).set(bigDay());
  Subscription watching = container.listen(classesControllerProvider, [](const ClassesState&) {});
  ClassesController& list = container.notifier(classesControllerProvider);
  double worst = 0;
  for (auto _ : state) {
    double start = cpuMs();
    wait(list.refresh());
    worst = std::max(worst, cpuMs() - start);
    while (static_cast<int>(list.state().items.size()) < kScrolledClasses) {
      start = cpuMs();
      wait(list.loadNextPage());
      worst = std::max(worst, cpuMs() - start);
    }
  }
  state.counters["worst_page_ms"] = worst;
}

void ClassesScroll1000Direct(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = f.db->handle();
  sqlite3_stmt* stmt = nullptr;
  checkSqlite(db, sqlite3_prepare_v3(db, kPageSql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
  const ClassesFilterModel filter = bigDay();
  const std::string from = formatClassTime(*filter.from);
  const std::string to = formatClassTime(*filter.to);
  double worst = 0;
  for (auto _ : state) {
    std::vector<ClassModel> rows;
    while (static_cast<int>(rows.size()) < kScrolledClasses) {
      const double start = cpuMs();
      sqlite3_bind_text(stmt, 1, from.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 2, to.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(stmt, 3, 20);
      sqlite3_bind_int64(stmt, 4, static_cast<std::int64_t>(rows.size()));
      while (sqlite3_step(stmt) == SQLITE_ROW) rows.push_back(readClass(stmt));
      sqlite3_reset(stmt);
      worst = std::max(worst, cpuMs() - start);
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["worst_page_ms"] = worst;
  sqlite3_finalize(stmt);
}

BENCHMARK(ClassesFirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClassesFirstPageDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClassesPage50)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClassesPage50Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(CreateSeries500)->Unit(benchmark::kMillisecond);
BENCHMARK(CreateSeries500Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(EditAllInSeries500)->Unit(benchmark::kMillisecond);
BENCHMARK(EditAllInSeries500Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(DeleteAllInSeries500)->Unit(benchmark::kMillisecond);
BENCHMARK(DeleteAllInSeries500Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(EditWith1000ClassStreams)->Unit(benchmark::kMillisecond);
BENCHMARK(EditWith1000ClassStreamsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(ClassStreamReruns1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ClassStreamReruns1000Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(ClassesDayStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClassesDayStepDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClassesScroll1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ClassesScroll1000Direct)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace klemvora

BENCHMARK_MAIN();
