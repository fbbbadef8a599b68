// The table mapping layer against direct sqlite3 prepared statements, on an
// encrypted database built by the generator below:
//  - a page of 20 ledger rows joined with their students, every column of
//    both tables under its table's prefix: the first page (/first_page,
//    where a list opens, and where the layer's own share is largest) and
//    pages deeper in (/deep_pages, where SQLite's stepping over the skipped
//    rows takes most of the time);
//  - a batch of 100 student inserts in one transaction, in a folder on disk
//    (/disk, where waiting for the disk at COMMIT takes most of the time)
//    and on a memory file system (/tmpfs, /dev/shm: the layer's own cost);
//  - opening an existing file with its key and reading its schema, where the
//    key derivation takes nearly all the time.
// Run: storage_bench [--benchmark_repetitions=5]. Compare each *Mapped
// line with its *Direct line.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

#include "database/database.h"
#include "database/encrypted_connection.h"
#include "database/sqlite_handle.h"
#include "database/table.h"

namespace klemvora {
namespace {

// A read row of `students`. Its fields are filled in two ways: by the mapping layer through
// `Students::columns()`, and by hand in `PageReadDirect`, so a field added here needs a change in
// both for the two to do equal work.
struct Student {
  std::string id;
  std::string firstName;
  std::optional<std::string> lastName;
  std::int64_t gender = 0;
  DateTime createdAt{};
  DateTime updatedAt{};
  bool isDeleted = false;
};
// The values to insert, each in a `Value` that can stay unset. The inserts below leave `gender`
// and `isDeleted` unset, which is why both columns carry a default in `Students::columns()`.
struct StudentsCompanion {
  Value<std::string> id;
  Value<std::string> firstName;
  Value<std::optional<std::string>> lastName;
  Value<std::int64_t> gender;
  Value<DateTime> createdAt;
  Value<DateTime> updatedAt;
  Value<bool> isDeleted;
  Value<std::int64_t> rowid;
};
struct Students {
  using Row = Student;
  using Companion = StudentsCompanion;
  static constexpr std::string_view kSqlName = "students";
  static constexpr std::string_view kRowName = "Student";
  static constexpr std::string_view kCompanionName = "StudentsCompanion";
  // The order of this tuple is a contract: `PageReadDirect` reads columns by number, and the
  // students' seven follow the movements' seven, so `id` here is result column 7 and `is_deleted`
  // is 13. The tuple is a function-local static, built at the first call, so the returned
  // reference stays valid.
  static const auto& columns() {
    using R = Student;
    using C = StudentsCompanion;
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("first_name", &R::firstName, &C::firstName).withLength(1, 255),
        column("last_name", &R::lastName, &C::lastName).withLength(std::nullopt, 255),
        column("gender", &R::gender, &C::gender).withDefault(0),
        column("created_at", &R::createdAt, &C::createdAt),
        column("updated_at", &R::updatedAt, &C::updatedAt),
        column("is_deleted", &R::isDeleted, &C::isDeleted).withDefault(false),
    };
    return kColumns;
  }
};

// A ledger row; `comment` is the one field that may be NULL. As with `Student`, `PageReadDirect`
// fills it by hand from result columns 0 to 6.
struct Movement {
  std::string id;
  std::string studentId;
  BigInt debit;
  BigInt credit;
  std::optional<std::string> comment;
  DateTime createdAt{};
  bool isDeleted = false;
};
struct MovementsCompanion {
  Value<std::string> id;
  Value<std::string> studentId;
  Value<BigInt> debit;
  Value<BigInt> credit;
  Value<std::optional<std::string>> comment;
  Value<DateTime> createdAt;
  Value<bool> isDeleted;
};
struct Movements {
  using Row = Movement;
  using Companion = MovementsCompanion;
  static constexpr std::string_view kSqlName = "movements";
  static constexpr std::string_view kRowName = "Movement";
  static constexpr std::string_view kCompanionName = "MovementsCompanion";
  // The same rule of order as for the students: `id` is result column 0 and `is_deleted` is 6.
  // Inserting or moving an entry also shifts all the student columns after them.
  static const auto& columns() {
    using R = Movement;
    using C = MovementsCompanion;
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("student_id", &R::studentId, &C::studentId)
            .withConstraint("NOT NULL REFERENCES students(id) ON DELETE CASCADE ON UPDATE CASCADE"),
        column("debit", &R::debit, &C::debit).withDefault(BigInt(0)),
        column("credit", &R::credit, &C::credit).withDefault(BigInt(0)),
        column("comment", &R::comment, &C::comment),
        column("created_at", &R::createdAt, &C::createdAt),
        column("is_deleted", &R::isDeleted, &C::isDeleted).withDefault(false),
    };
    return kColumns;
  }
};

// About ten movements to a student on average. No generated movement is marked deleted, so the
// page query's filter drops none of them and an offset of N steps over exactly N movements.
constexpr int kStudents = 20000;
constexpr int kMovements = 200000;

// One key creates the files and opens them again in `OpenMapped` and `OpenDirect`; with a
// different one there the existing file could not be read.
constexpr const char* kKey = "bench-key";
// The empty database on the memory file system.
constexpr const char* kMemoryStem = "bench-tmpfs";

class BenchDatabase : public Database {
 public:
  explicit BenchDatabase(const std::filesystem::path& folder, const char* stem = "bench")
      : Database(openEncryptedDatabase(folder, stem, kKey)) {}
  // Closes while the object is still a `BenchDatabase`; by the time the base destructor runs, this
  // class's overrides are out of reach.
  ~BenchDatabase() override { close(); }

 protected:
  void onOpen(sqlite3* db) override {
    executeSql(db, Table<Students>::createTableStatement());
    executeSql(db, Table<Movements>::createTableStatement());
    // Lets SQLite walk the movements from the newest backwards and stop after offset + 20 rows.
    // Without the index it would have to sort 200000 rows for each page, and that would drown the
    // difference being measured.
    executeSql(db, "CREATE INDEX IF NOT EXISTS movements_created_at_idx ON movements (created_at)");
  }
};

// One database for the whole run, generated once, and an empty one on a
// memory file system for the inserts there.
struct Fixture {
  std::filesystem::path folder;
  std::filesystem::path memoryFolder;
  std::unique_ptr<BenchDatabase> db;
  std::unique_ptr<BenchDatabase> memoryDb;
  // Numbers the students that `nextBatch` makes. It is shared by both databases and is not reset
  // between benchmarks or repetitions, so an id is not used twice.
  int inserted = 0;

  Fixture() {
    gchar* dir = g_dir_make_tmp("kv-bench-XXXXXX", nullptr);
    folder = dir;
    g_free(dir);
    // A writable array, not a pointer to a literal, because `mkdtemp` writes the final name over
    // the X's.
    char memoryTemplate[] = "/dev/shm/kv-bench-XXXXXX";
    if (mkdtemp(memoryTemplate) == nullptr) throw std::runtime_error("no /dev/shm");
    memoryFolder = memoryTemplate;
    memoryDb = std::make_unique<BenchDatabase>(memoryFolder, kMemoryStem);
    db = std::make_unique<BenchDatabase>(folder);
    // A fixed seed, and plain `%` instead of a standard distribution, whose results may differ
    // between libraries: each run gets the same rows.
    std::mt19937 rng(7);
    Table<Students> students(*db);
    Table<Movements> movements(*db);
    const DateTime base(std::chrono::seconds(1'700'000'000));
    // One transaction for all 220000 rows; a commit for each row would make the set-up far slower.
    // Students go in first, since the movements refer to their ids.
    db->batch([&] {
      for (int i = 0; i < kStudents; ++i) {
        StudentsCompanion c;
        c.id = strCat("s", std::to_string(i));
        c.firstName = strCat("Имя", std::to_string(rng() % 5000));
        // Students 0, 3, 6 and so on have no last name, so both readers also meet NULLs on the
        // joined side.
        if (i % 3 != 0) c.lastName = std::optional<std::string>(strCat("Фамилия", std::to_string(rng() % 5000)));
        c.createdAt = base;
        c.updatedAt = base;
        (void)students.insert(c);
      }
      for (int i = 0; i < kMovements; ++i) {
        MovementsCompanion m;
        m.id = strCat("m", std::to_string(i));
        // The remainder lies in 0 to 19999, so the id belongs to a student inserted above and the
        // inner join loses no movement.
        m.studentId = strCat("s", std::to_string(rng() % kStudents));
        m.debit = BigInt(static_cast<std::int64_t>(rng() % 10000));
        if (i % 2 == 0) m.comment = std::optional<std::string>("оплата абонемента");
        // One second apart, so no two movements tie in the sort and a page has one possible
        // content: the first runs from m199999 down to m199980.
        m.createdAt = base + std::chrono::seconds(i);
        (void)movements.insert(m);
      }
    });
  }
  ~Fixture() {
    // The databases close before their folders are removed, so no connection is left open on a
    // deleted file.
    db.reset();
    memoryDb.reset();
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(memoryFolder);
  }
};

// Built at the first call and destroyed at normal exit. The benchmarks call it ahead of their
// timed loops, so generating the data is not counted.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// Both page benchmarks run this same text, so they differ in how they bind and read, not in the
// query. The movements' columns come first and the students' after them, which the numbers in
// `PageReadDirect` rely on. The single parameter is the offset.
const std::string& pageSql() {
  static const std::string sql = [] {
    Database& db = *fixture().db;
    const Table<Movements> movements(db);
    const Table<Students> students(db);
    return "SELECT " + movements.selectColumns() + ", " + students.selectColumns() + " FROM " +
           movements.fromClause() + " INNER JOIN " + students.fromClause() +
           " ON \"students\".\"id\" = \"movements\".\"student_id\" WHERE \"movements\".\"is_deleted\" = 0"
           " ORDER BY \"movements\".\"created_at\" DESC LIMIT 20 OFFSET ?";
  }();
  return sql;
}

// The first page always, or, deep, one of the first hundred pages: where a
// user scrolling a list actually is.
std::int64_t nextOffset(std::int64_t& offset, bool deep) {
  if (!deep) return 0;
  // Jumps 37 pages at a time within the first 100: from 0 to 740, 1480, then 2220 wraps to 220. As
  // 37 and 100 share no factor, all 100 pages come up before one repeats.
  offset = (offset + 20 * 37) % 2000;
  return offset;
}

void PageReadMapped(benchmark::State& state, bool deep) {
  Database& db = *fixture().db;
  std::int64_t offset = 0;
  for (auto _ : state) {
    SqlParams params;
    params.emplace_back(nextOffset(offset, deep));
    Rows rows = db.query(pageSql(), params);
    // The readers are made once for a result, before its first row, and serve all its rows. The
    // prefix tells apart columns that both tables have, such as `id` and `created_at`.
    const auto movementReader = Table<Movements>::reader(rows, "movements");
    const auto studentReader = Table<Students>::reader(rows, "students");
    std::vector<std::pair<Movement, Student>> page;
    page.reserve(20);
    while (rows.next()) page.emplace_back(movementReader.read(rows.row()), studentReader.read(rows.row()));
    // Keeps the compiler from dropping the work on a page that nothing else uses.
    benchmark::DoNotOptimize(page);
  }
}

// Copies the text, since SQLite's pointer is good only until the next step or reset. The length is
// in bytes, so Cyrillic text comes out whole. The column must not be NULL, for which SQLite
// returns a null pointer; nullable columns go through `columnOptionalText`.
std::string columnText(sqlite3_stmt* s, int i) {
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                     static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}
std::optional<std::string> columnOptionalText(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return columnText(s, i);
}

void PageReadDirect(benchmark::State& state, bool deep) {
  Database& db = *fixture().db;
  sqlite3* handle = db.handle();
  // Prepared once, outside the timed loop; an iteration only binds, steps and resets.
  Statement stmt(handle, pageSql());
  std::int64_t offset = 0;
  for (auto _ : state) {
    sqlite3_stmt* s = stmt.get();
    sqlite3_bind_int64(s, 1, nextOffset(offset, deep));
    std::vector<std::pair<Movement, Student>> page;
    page.reserve(20);
    while (sqlite3_step(s) == SQLITE_ROW) {
      Movement m;
      m.id = columnText(s, 0);
      m.studentId = columnText(s, 1);
      m.debit = BigInt(sqlite3_column_int64(s, 2));
      m.credit = BigInt(sqlite3_column_int64(s, 3));
      m.comment = columnOptionalText(s, 4);
      m.createdAt = DateTime(std::chrono::seconds(sqlite3_column_int64(s, 5)));
      m.isDeleted = sqlite3_column_int64(s, 6) != 0;
      // The student's part of the joined row starts at column 7, after the movement's 0 to 6.
      Student st;
      st.id = columnText(s, 7);
      st.firstName = columnText(s, 8);
      st.lastName = columnOptionalText(s, 9);
      st.gender = sqlite3_column_int64(s, 10);
      st.createdAt = DateTime(std::chrono::seconds(sqlite3_column_int64(s, 11)));
      st.updatedAt = DateTime(std::chrono::seconds(sqlite3_column_int64(s, 12)));
      st.isDeleted = sqlite3_column_int64(s, 13) != 0;
      page.emplace_back(std::move(m), std::move(st));
    }
    // Needed before the next iteration: SQLite refuses to bind to a statement that has been
    // stepped and not reset.
    sqlite3_reset(s);
    benchmark::DoNotOptimize(page);
  }
}

// Makes 100 students with fresh ids: new0 to new99, then new100 to new199. The callers pause the
// timer around it, so building the strings is not measured.
std::vector<StudentsCompanion> nextBatch() {
  std::vector<StudentsCompanion> batch;
  batch.reserve(100);
  const DateTime now(std::chrono::seconds(1'700'000'000));
  for (int i = 0; i < 100; ++i) {
    StudentsCompanion c;
    c.id = strCat("new", std::to_string(fixture().inserted++));
    c.firstName = "Новый";
    c.lastName = std::optional<std::string>("Ученик");
    c.createdAt = now;
    c.updatedAt = now;
    batch.push_back(std::move(c));
  }
  return batch;
}

// The disk inserts go into the database the page benchmarks read. The new students have no
// movements, so the inner join leaves the pages' content as it was.
Database& insertDatabase(bool onTmpfs) { return onTmpfs ? *fixture().memoryDb : *fixture().db; }

void BatchInsertMapped(benchmark::State& state, bool onTmpfs) {
  Database& db = insertDatabase(onTmpfs);
  const Table<Students> students(db);
  for (auto _ : state) {
    state.PauseTiming();
    const auto batch = nextBatch();
    state.ResumeTiming();
    db.batch([&] {
      for (const auto& c : batch) (void)students.insert(c);
    });
  }
}

void BatchInsertDirect(benchmark::State& state, bool onTmpfs) {
  Database& db = insertDatabase(onTmpfs);
  sqlite3* handle = db.handle();
  // Leaves out `gender` and `is_deleted`, the columns `nextBatch` does not set, so the table's
  // defaults fill them.
  Statement insert(handle,
                   "INSERT INTO \"students\" (\"id\", \"first_name\", \"last_name\", \"created_at\", "
                   "\"updated_at\") VALUES (?, ?, ?, ?, ?)");
  Statement begin(handle, "BEGIN");
  Statement commit(handle, "COMMIT");
  for (auto _ : state) {
    state.PauseTiming();
    const auto batch = nextBatch();
    state.ResumeTiming();
    (void)begin.step();
    begin.clear();
    sqlite3_stmt* s = insert.get();
    for (const auto& c : batch) {
      // `SQLITE_STATIC` makes SQLite use the string in place instead of copying it, so `batch`
      // must live, unchanged, until the step. Pointers left bound after the reset are replaced
      // before the next step.
      sqlite3_bind_text(s, 1, c.id.value().c_str(), static_cast<int>(c.id.value().size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 2, c.firstName.value().c_str(), static_cast<int>(c.firstName.value().size()),
                        SQLITE_STATIC);
      // Dereferences the optional without a check, which holds because `nextBatch` gives each
      // student a last name.
      sqlite3_bind_text(s, 3, c.lastName.value()->c_str(), static_cast<int>(c.lastName.value()->size()),
                        SQLITE_STATIC);
      sqlite3_bind_int64(s, 4, c.createdAt.value().time_since_epoch().count());
      sqlite3_bind_int64(s, 5, c.updatedAt.value().time_since_epoch().count());
      // A refused row turns the result into an error instead of a time that looks valid.
      if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("insert failed");
      sqlite3_reset(s);
    }
    (void)commit.step();
    commit.clear();
  }
}

// The file on the memory file system, made by then.
std::filesystem::path existingFile() {
  // The fixture's own connection stays open; the open benchmarks add further connections to the
  // same file beside it.
  Database& db = *fixture().memoryDb;
  (void)db.handle();
  return db.connection().path();
}

// Opening alone does not make SQLite read the file; this query does, so the key is really put to
// use. Both open benchmarks end with it.
std::int64_t countSchema(sqlite3* db) {
  Statement count(db, "SELECT count(*) FROM sqlite_master");
  if (!count.step()) return 0;
  return sqlite3_column_int64(count.get(), 0);
}

void OpenMapped(benchmark::State& state) {
  const std::filesystem::path file = existingFile();
  for (auto _ : state) {
    // Lives for one iteration, so closing the connection is timed along with opening it.
    EncryptedConnection connection(file.parent_path(), kMemoryStem, kKey, FileCreation::kMustExist);
    benchmark::DoNotOptimize(countSchema(connection.handle()));
  }
}

void OpenDirect(benchmark::State& state) {
  const std::filesystem::path file = existingFile();
  for (auto _ : state) {
    sqlite3* raw = nullptr;
    (void)sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Takes the handle at once, because SQLite can hand one back even when opening fails, and that
    // one needs closing too.
    SqliteHandle db(raw);
    // The key has to be given before the first read of the file, here the one in `countSchema`.
    runKeyStatement(raw, "key", kKey);
    benchmark::DoNotOptimize(countSchema(raw));
  }
}

// The two lines of a pair must pass the same flag, or they would compare different work.
BENCHMARK_CAPTURE(PageReadMapped, first_page, false);
BENCHMARK_CAPTURE(PageReadDirect, first_page, false);
BENCHMARK_CAPTURE(PageReadMapped, deep_pages, true);
BENCHMARK_CAPTURE(PageReadDirect, deep_pages, true);
BENCHMARK_CAPTURE(BatchInsertMapped, disk, false);
BENCHMARK_CAPTURE(BatchInsertDirect, disk, false);
BENCHMARK_CAPTURE(BatchInsertMapped, tmpfs, true);
BENCHMARK_CAPTURE(BatchInsertDirect, tmpfs, true);
// In milliseconds, because the key derivation puts an open far above the default nanoseconds.
BENCHMARK(OpenMapped)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenDirect)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace klemvora

BENCHMARK_MAIN();
