// The table mapping layer: DDL, the integrity test, storage of every value
// type, row mapping under join prefixes, writes and their change reports.

#include "database/table.h"

#include <gtest/gtest.h>

#include <ctime>

#include "database/sql_date_only_converter.h"
#include "database/system_tables.h"
#include "database/tenant_tables.h"
#include "database/test_support.h"
#include "platform/errors.h"
#include "support/main_loop.h"
#include "support/param_names.h"
#include "support/scoped_time_zone.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

using testing::CaseName;
using testing::drainMainLoop;
using testing::ScopedTimeZone;
using testing::StatementCounter;
using testing::TempDir;
using testing::TestDatabase;

// A table with every kind of column the schema uses: nullable texts, a
// converter, a custom constraint, a boolean with a default, a big integer.
struct Person {
  std::string id;
  std::string firstName;
  std::optional<std::string> lastName;
  std::int64_t gender = 0;
  std::optional<CalendarDate> birthday;
  std::optional<std::string> referrerId;
  BigInt balance;
  DateTime createdAt{};
  bool isDeleted = false;
  friend bool operator==(const Person&, const Person&) = default;
};

struct PeopleCompanion {
  Value<std::string> id;
  Value<std::string> firstName;
  Value<std::optional<std::string>> lastName;
  Value<std::int64_t> gender;
  Value<std::optional<CalendarDate>> birthday;
  Value<std::optional<std::string>> referrerId;
  Value<BigInt> balance;
  Value<DateTime> createdAt;
  Value<bool> isDeleted;
  Value<std::int64_t> rowid;
};

struct People {
  using Row = Person;
  using Companion = PeopleCompanion;
  static constexpr std::string_view kSqlName = "people";
  static constexpr std::string_view kRowName = "Person";
  static constexpr std::string_view kCompanionName = "PeopleCompanion";
  static const auto& columns() {
    using R = Person;
    using C = PeopleCompanion;
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("first_name", &R::firstName, &C::firstName).withLength(1, 255),
        column("last_name", &R::lastName, &C::lastName).withLength(std::nullopt, 255),
        column("gender", &R::gender, &C::gender).withDefault(0),
        column<SqlDateOnlyConverter>("birthday", &R::birthday, &C::birthday),
        column("referrer_id", &R::referrerId, &C::referrerId)
            .withConstraint("REFERENCES people(id) ON DELETE SET NULL ON UPDATE CASCADE"),
        column("balance", &R::balance, &C::balance).withDefault(BigInt(0)),
        column("created_at", &R::createdAt, &C::createdAt),
        column("is_deleted", &R::isDeleted, &C::isDeleted).withDefault(false),
    };
    return kColumns;
  }
};
using PeopleTable = Table<People>;

DateTime localTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return DateTime(std::chrono::seconds(std::mktime(&tm)));
}

std::tm localFields(DateTime t) {
  const std::time_t raw = t.time_since_epoch().count();
  std::tm tm{};
  localtime_r(&raw, &tm);
  return tm;
}

class TableTest : public ::testing::Test {
 public:
  void SetUp() override { testing::isolateUserFolders(dir); }

  TempDir dir;
  TestDatabase db{dir.path(), "org_t", "key",
                  {SystemOrganizationsTable::createTableStatement(), OrganizationMetasTable::createTableStatement(),
                   PeopleTable::createTableStatement()}};
  SystemOrganizationsTable organizations{db};
  OrganizationMetasTable metas{db};
  PeopleTable people{db};

  std::vector<std::vector<TableUpdate>> reports;
  QueryWatch listener = db.listenToUpdates([this](const auto& r) { reports.push_back(r); });

  PeopleCompanion person(const std::string& id, const std::string& name) {
    PeopleCompanion c;
    c.id = id;
    c.firstName = name;
    c.createdAt = localTime(2024, 5, 1, 10, 0, 0);
    return c;
  }
};

// The generated DDL must be the exact statements existing files were made with.
TEST_F(TableTest, DdlMatchesTheSchemaTexts) {
  EXPECT_EQ(SystemOrganizationsTable::createTableStatement(),
            "CREATE TABLE IF NOT EXISTS \"system_organizations\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, "
            "\"db_file_name\" TEXT NOT NULL, \"encryption_key\" TEXT NOT NULL, PRIMARY KEY (\"id\"));");
  EXPECT_EQ(OrganizationMetasTable::createTableStatement(),
            "CREATE TABLE IF NOT EXISTS \"organization_metas\" (\"id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, "
            "\"organization_seed\" BLOB NOT NULL, \"created_at\" INTEGER NOT NULL, PRIMARY KEY (\"id\"), "
            "CHECK (id = 1));");
  EXPECT_EQ(PeopleTable::createTableStatement(),
            "CREATE TABLE IF NOT EXISTS \"people\" (\"id\" TEXT NOT NULL, \"first_name\" TEXT NOT NULL, "
            "\"last_name\" TEXT NULL, \"gender\" INTEGER NOT NULL DEFAULT 0, \"birthday\" TEXT NULL, "
            "\"referrer_id\" TEXT REFERENCES people(id) ON DELETE SET NULL ON UPDATE CASCADE, "
            "\"balance\" INTEGER NOT NULL DEFAULT 0, \"created_at\" INTEGER NOT NULL, "
            "\"is_deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_deleted\" IN (0, 1)), PRIMARY KEY (\"id\"));");
}

// The integrity test: missing fields in column order, length limits in UTF-16
// code units (minimum first), updates checking only what they set, the
// converter column skipped; a failing write reaches no statement.
TEST_F(TableTest, IntegrityTestRefusesBeforeAnySql) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
  struct Case {
    const char* name;
    OrganizationMetasCompanion companion;
    bool inserting;
    std::vector<IntegrityFailure> expected;
  } cases[] = {
      {"missing name", {{}, {}, Bytes{1}, DateTime{}}, true, {{"name", IntegrityReason::kMissing}}},
      {"missing name and createdAt", {{}, {}, Bytes{1}, {}}, true,
       {{"name", IntegrityReason::kMissing}, {"createdAt", IntegrityReason::kMissing}}},
      {"200 units", OrganizationMetasCompanion::insert(std::string(200, 'a'), Bytes{1}, DateTime{}, 1), true, {}},
      {"201 units", OrganizationMetasCompanion::insert(std::string(201, 'a'), Bytes{1}, DateTime{}), true,
       {{"name", IntegrityReason::kTooLong, 200, 201}}},
      {"empty name", OrganizationMetasCompanion::insert("", Bytes{1}, DateTime{}), true,
       {{"name", IntegrityReason::kTooShort, 1, 0}}},
      {"emoji counts two", OrganizationMetasCompanion::insert(std::string(199, 'a') + emoji, Bytes{1}, DateTime{}),
       true, {{"name", IntegrityReason::kTooLong, 200, 201}}},
      {"update sets only a bad name", {{}, std::string(201, 'a'), {}, {}}, false,
       {{"name", IntegrityReason::kTooLong, 200, 201}}},
      {"update sets only a good name", {{}, "ok", {}, {}}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OrganizationMetasTable::validateIntegrity(c.companion, c.inserting).failures, c.expected);
  }

  (void)db.execute("SELECT 1");  // open, so the counter sees the connection
  StatementCounter counter(db.handle());
  try {
    (void)metas.insert({{}, {}, Bytes{1}, {}});
    FAIL() << "an incomplete row was inserted";
  } catch (const IntegrityError& e) {
    EXPECT_EQ(e.failures().size(), 2u);
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("OrganizationMetasCompanion(", 0), 0u) << text;
    EXPECT_LT(text.find("name:"), text.find("createdAt:"));
  }
  EXPECT_THROW((void)metas.update({{}, "", {}, {}}, "id = 1"), IntegrityError);
  EXPECT_EQ(counter.count(), 0);
  EXPECT_TRUE(reports.empty());

  // The converter column is neither tested nor missing; the others are.
  const auto peopleResult = PeopleTable::validateIntegrity(PeopleCompanion{}, true);
  std::vector<std::string> fields;
  for (const auto& f : peopleResult.failures) fields.push_back(f.field);
  EXPECT_EQ(fields, (std::vector<std::string>{"id", "firstName", "createdAt"}));
}

// SQLite's own constraints still answer as database errors.
TEST_F(TableTest, SqliteConstraintsReachTheCaller) {
  (void)metas.insert(OrganizationMetasCompanion::insert("Org", Bytes{1, 2}, DateTime{}, 1));
  try {
    (void)metas.insert(OrganizationMetasCompanion::insert("Org", Bytes{1, 2}, DateTime{}, 2));
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_CHECK);
  }
}

// Every value type is stored as the schema says and read back unchanged;
// a date-time loses only its fraction of a second.
TEST_F(TableTest, ValuesRoundTripAndDateTimeDropsFraction) {
  const auto withMillis = std::chrono::sys_time<std::chrono::milliseconds>(localTime(2024, 3, 9, 12, 34, 56)) +
                           std::chrono::milliseconds(789);
  const Bytes seed = {0, 1, 0xFE, 0xFF};
  (void)metas.insert(OrganizationMetasCompanion::insert("Школа", seed, toDateTime(withMillis), 1));

  const auto rows = metas.select("WHERE id = ?", {1});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Школа");
  EXPECT_EQ(rows[0].organizationSeed, seed);
  const std::tm fields = localFields(rows[0].createdAt);
  EXPECT_EQ(fields.tm_hour, 12);
  EXPECT_EQ(fields.tm_min, 34);
  EXPECT_EQ(fields.tm_sec, 56);
  Rows raw = db.query("SELECT created_at FROM organization_metas");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().int64("created_at"), localTime(2024, 3, 9, 12, 34, 56).time_since_epoch().count());
}

// Stored values of other types read by the rules: REAL cut toward zero, TEXT
// parsed, any non-zero integer true; NULL in a NOT NULL column is an error.
TEST_F(TableTest, ReadingConvertsStoredValuesAndRefusesNullInNotNull) {
  Rows stored = db.query(
      "SELECT 'p' AS id, 42 AS first_name, NULL AS last_name, -2.9 AS gender, NULL AS birthday, "
      "NULL AS referrer_id, '-9000000000000000000' AS balance, '100' AS created_at, 2 AS is_deleted");
  std::vector<Person> rows;
  for (const ResultRow& row : stored) rows.push_back(PeopleTable::map(row));
  EXPECT_EQ(rows[0].firstName, "42");
  EXPECT_EQ(rows[0].gender, -2);
  EXPECT_EQ(rows[0].balance, BigInt(-9000000000000000000LL));
  EXPECT_EQ(rows[0].createdAt.time_since_epoch().count(), 100);
  EXPECT_TRUE(rows[0].isDeleted);

  Rows nulls = db.query("SELECT 'x' AS id, NULL AS name, x'00' AS organization_seed, 0 AS created_at");
  ASSERT_TRUE(nulls.next());
  EXPECT_THROW((void)OrganizationMetasTable::map(nulls.row()), InvalidDataError);
}

// A big integer outside 64 bits is refused before SQL; at the edge it is stored.
TEST_F(TableTest, BigIntegerOutsideInt64IsRefusedBeforeSql) {
  auto c = person("p1", "Анна");
  c.balance = BigInt::fromWide(static_cast<__int128>(INT64_MAX) + 1);
  (void)db.execute("SELECT 1");
  StatementCounter counter(db.handle());
  EXPECT_THROW((void)people.insert(c), InvalidDataError);
  EXPECT_EQ(counter.count(), 0);

  c.balance = BigInt(INT64_MIN);
  (void)people.insert(c);
  EXPECT_EQ(people.select()[0].balance, BigInt(INT64_MIN));
}

// A stored value outside the signed 64-bit range is refused when read into an
// integer or a big-integer column, whatever its storage class: a REAL past the
// edge would otherwise come back with its sign flipped, and a wide text would
// hand a balance on that the database cannot store back.
struct StoredNumberCase {
  const char* name;
  const char* sql;
  std::optional<std::int64_t> value;  // nothing: the read is refused
};

class StoredNumberRead : public TableTest, public ::testing::WithParamInterface<StoredNumberCase> {};

TEST_P(StoredNumberRead, KeepsTheValueOrRefusesIt) {
  const StoredNumberCase& c = GetParam();
  Rows rows = db.query(strCat("SELECT ", c.sql));
  ASSERT_TRUE(rows.next());
  sqlite3_stmt* stmt = rows.row().statement();
  if (c.value) {
    EXPECT_EQ(ColumnType<std::int64_t>::read(stmt, 0), *c.value);
    EXPECT_EQ(ColumnType<BigInt>::read(stmt, 0), BigInt(*c.value));
  } else {
    EXPECT_THROW((void)ColumnType<std::int64_t>::read(stmt, 0), InvalidDataError);
    EXPECT_THROW((void)ColumnType<BigInt>::read(stmt, 0), InvalidDataError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredNumberRead,
    ::testing::Values(StoredNumberCase{"IntegerMax", "9223372036854775807", INT64_MAX},
                      StoredNumberCase{"OverflowedSumIsReal", "9223372036854775807 - (-1)", std::nullopt},
                      StoredNumberCase{"RealAtLowerEdge", "-9223372036854775808.0", INT64_MIN},
                      StoredNumberCase{"RealBelowRange", "-1e19", std::nullopt},
                      StoredNumberCase{"RealHuge", "1e300", std::nullopt},
                      StoredNumberCase{"RealCutTowardZero", "-2.9", -2},
                      StoredNumberCase{"TextAtLowerEdge", "'-9223372036854775808'", INT64_MIN},
                      StoredNumberCase{"TextAboveRange", "'9223372036854775808'", std::nullopt},
                      StoredNumberCase{"TextOf128Bits", "'170141183460469231731687303715884105727'", std::nullopt},
                      StoredNumberCase{"TextNoNumber", "'12a'", std::nullopt}),
    CaseName());

// Big-integer arithmetic goes past 64 bits freely, but a result past 128 bits
// is an error, not a wrapped value.
TEST(BigIntArithmetic, WidensPast64BitsAndRefuses128BitOverflow) {
  const BigInt max64(INT64_MAX);
  EXPECT_EQ((max64 + max64).toString(), "18446744073709551614");
  EXPECT_EQ((BigInt(INT64_MIN) - max64).toString(), "-18446744073709551615");
  const BigInt max128 = *BigInt::parse("170141183460469231731687303715884105727");
  const BigInt min128 = *BigInt::parse("-170141183460469231731687303715884105728");
  EXPECT_THROW((void)(max128 + BigInt(1)), InvalidDataError);
  EXPECT_THROW((void)(min128 - BigInt(1)), InvalidDataError);
  EXPECT_THROW((void)(BigInt(0) - min128), InvalidDataError);
  EXPECT_EQ(BigInt(-1) - min128, max128);
  EXPECT_EQ(max128 + BigInt(-1) - max128, BigInt(-1));
}

// Insert names only the set fields, so SQLite fills the defaults.
TEST_F(TableTest, InsertLeavesUnsetColumnsToTheirDefaults) {
  (void)people.insert(person("p1", "Анна"));
  const Person row = people.select()[0];
  EXPECT_EQ(row.lastName, std::nullopt);
  EXPECT_EQ(row.gender, 0);
  EXPECT_EQ(row.birthday, std::nullopt);
  EXPECT_EQ(row.referrerId, std::nullopt);
  EXPECT_FALSE(row.isDeleted);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (std::vector<TableUpdate>{{"people", UpdateKind::kInsert, std::vector<std::string>{"p1"}}}));
}

// An update changes only the set fields; a set null clears; nothing set means
// no SQL, 0 rows and no report; a filter matching nothing reports nothing.
TEST_F(TableTest, UpdateWritesOnlySetFields) {
  auto c = person("p1", "Анна");
  c.lastName = std::optional<std::string>("Иванова");
  c.referrerId = std::optional<std::string>();
  (void)people.insert(c);
  reports.clear();

  PeopleCompanion change;
  change.lastName = std::optional<std::string>();
  change.isDeleted = true;
  EXPECT_EQ(people.update(change, "id = ?", {"p1"}), 1);
  const Person row = people.select()[0];
  EXPECT_EQ(row.firstName, "Анна");
  EXPECT_EQ(row.lastName, std::nullopt);
  EXPECT_TRUE(row.isDeleted);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], (TableUpdate{"people", UpdateKind::kUpdate}));

  reports.clear();
  StatementCounter counter(db.handle());
  EXPECT_EQ(people.update(PeopleCompanion{}, "id = ?", {"p1"}), 0);
  EXPECT_EQ(counter.count(), 0);
  EXPECT_EQ(people.update(change, "id = ?", {"nobody"}), 0);
  EXPECT_EQ(people.deleteWhere("id = ?", {"nobody"}), 0);
  EXPECT_TRUE(reports.empty());
}

// A join reads each table under its aliased name; an outer join without a
// match gives no row for the joined table.
TEST_F(TableTest, JoinMapsByPrefixAndOuterJoinWithoutMatchGivesNoRow) {
  (void)people.insert(person("ref", "Борис"));
  auto anna = person("anna", "Анна");
  anna.referrerId = std::optional<std::string>("ref");
  (void)people.insert(anna);

  const PeopleTable referrer = people.createAlias("referrer");
  EXPECT_FALSE(referrer == people);
  EXPECT_TRUE(referrer == people.createAlias("referrer"));
  const std::string sql = "SELECT " + people.selectColumns() + ", " + referrer.selectColumns() + " FROM " +
                          people.fromClause() + " LEFT OUTER JOIN " + referrer.fromClause() +
                          " ON \"referrer\".\"id\" = \"people\".\"referrer_id\" ORDER BY \"people\".\"id\"";
  Rows rows = db.query(sql);
  const auto mainReader = PeopleTable::reader(rows, "people");
  const auto referrerReader = PeopleTable::reader(rows, "referrer");
  std::vector<std::pair<std::string, std::optional<std::string>>> seen;
  while (rows.next()) {
    const Person p = mainReader.read(rows.row());
    const std::optional<Person> r = referrerReader.readOptional(rows.row());
    seen.emplace_back(p.id, r ? std::optional<std::string>(r->id) : std::nullopt);
    if (r) {
      EXPECT_EQ(PeopleTable::map(rows.row(), "referrer").firstName, "Борис");
    } else {
      EXPECT_EQ(PeopleTable::mapOptional(rows.row(), "referrer"), std::nullopt);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::optional<std::string>>>{{"anna", "ref"}, {"ref", {}}}));

  // Without the prefix the plain labels are read, never "referrer.id".
  Rows plain = db.query("SELECT 'other' AS \"referrer.id\", people.* FROM people WHERE id = 'anna'");
  ASSERT_TRUE(plain.next());
  EXPECT_EQ(PeopleTable::map(plain.row()).id, "anna");
}

// Column positions are found by label on a statement's first run and kept
// with it: later runs of the same text read each prefix's own columns,
// whichever reader is made first, and another text with the columns in
// another order finds its own positions.
TEST_F(TableTest, RerunsOfAStatementMapEachPrefixByItsOwnPositions) {
  (void)people.insert(person("ref", "Борис"));
  auto anna = person("anna", "Анна");
  anna.referrerId = std::optional<std::string>("ref");
  (void)people.insert(anna);
  const PeopleTable referrer = people.createAlias("referrer");
  const std::string from = " FROM " + people.fromClause() + " JOIN " + referrer.fromClause() +
                           " ON \"referrer\".\"id\" = \"people\".\"referrer_id\"";
  const std::string peopleFirst = "SELECT " + people.selectColumns() + ", " + referrer.selectColumns() + from;
  const std::string referrerFirst = "SELECT " + referrer.selectColumns() + ", " + people.selectColumns() + from;

  for (const std::string* sql : {&peopleFirst, &peopleFirst, &referrerFirst, &referrerFirst, &peopleFirst}) {
    for (const bool referrerReaderFirst : {false, true}) {
      Rows rows = db.query(*sql);
      std::optional<PeopleTable::Reader> main;
      std::optional<PeopleTable::Reader> joined;
      if (referrerReaderFirst) joined = PeopleTable::reader(rows, "referrer");
      main = PeopleTable::reader(rows, "people");
      if (!referrerReaderFirst) joined = PeopleTable::reader(rows, "referrer");
      ASSERT_TRUE(rows.next());
      EXPECT_EQ(main->read(rows.row()).firstName, "Анна");
      EXPECT_EQ(joined->read(rows.row()).firstName, "Борис");
      EXPECT_EQ(PeopleTable::map(rows.row(), "referrer").id, "ref");
      EXPECT_EQ(PeopleTable::map(rows.row(), "people").id, "anna");
    }
  }
}

// An upsert gives an existing row every new value, NULLs included.
TEST_F(TableTest, UpsertReplacesEveryValue) {
  Person p{"p1", "Анна", "Иванова", 2, std::nullopt, std::nullopt, BigInt(5), localTime(2024, 1, 1, 0, 0, 0), false};
  people.upsert(p);
  p.firstName = "Мария";
  p.lastName = std::nullopt;
  p.balance = BigInt(-7);
  people.upsert(p);
  const auto rows = people.select();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], p);
  EXPECT_EQ(reports.size(), 2u);
}

// A report names the rows a write changed where its statement says which
// (an insert's id, WHERE "id" = ?); a statement of any other rows, a change
// of the id itself and a batch too large to compare row by row name none.
struct NamedRowsCase {
  const char* name;
  std::function<void(TableTest&)> write;
  std::vector<TableUpdate> report;
};

class NamedRowsTest : public TableTest, public ::testing::WithParamInterface<NamedRowsCase> {};

std::vector<std::string> named(std::initializer_list<const char*> ids) { return {ids.begin(), ids.end()}; }

PeopleCompanion renamed(const char* name) {
  PeopleCompanion c;
  c.firstName = std::string(name);
  return c;
}

const NamedRowsCase kNamedRowsCases[] = {
    {"insert", [](TableTest& t) { (void)t.people.insert(t.person("p3", "В")); },
     {{"people", UpdateKind::kInsert, named({"p3"})}}},
    {"insert_with_a_numbered_id",
     [](TableTest& t) { (void)t.metas.insert(OrganizationMetasCompanion::insert("Org", Bytes{1}, DateTime{}, 1)); },
     {{"organization_metas", UpdateKind::kInsert}}},
    {"update_by_id", [](TableTest& t) { (void)t.people.updateById(renamed("Ю"), "p1"); },
     {{"people", UpdateKind::kUpdate, named({"p1"})}}},
    {"update_moving_the_id",
     [](TableTest& t) {
       PeopleCompanion move;
       move.id = std::string("p9");
       (void)t.people.updateById(move, "p1");
     },
     {{"people", UpdateKind::kKeyUpdate}}},
    {"update_where", [](TableTest& t) { (void)t.people.update(renamed("Ю"), "id = ?", {"p1"}); },
     {{"people", UpdateKind::kUpdate}}},
    {"delete_by_id", [](TableTest& t) { (void)t.people.deleteById("p2"); },
     {{"people", UpdateKind::kDelete, named({"p2"})}}},
    {"delete_where", [](TableTest& t) { (void)t.people.deleteWhere("id = ?", {"p2"}); },
     {{"people", UpdateKind::kDelete}}},
    {"upsert",
     [](TableTest& t) {
       Person row = t.people.select("WHERE id = 'p1'").at(0);
       row.firstName = "Ю";
       t.people.upsert(row);
     },
     {{"people", UpdateKind::kInsert, named({"p1"})}}},
    {"batch_of_named_and_unnamed",
     [](TableTest& t) {
       t.db.batch([&] {
         (void)t.people.updateById(renamed("Ю"), "p1");
         (void)t.people.update(renamed("Я"), "id = ?", {"p2"});
         (void)t.people.updateById(renamed("Э"), "p2");
       });
     },
     {{"people", UpdateKind::kUpdate}}},
    {"batch_too_large_to_name",
     [](TableTest& t) {
       t.db.batch([&] {
         for (int i = 0; i < 65; ++i) (void)t.people.insert(t.person("n" + std::to_string(i), "Н"));
       });
     },
     {{"people", UpdateKind::kInsert}}},
};

TEST_P(NamedRowsTest, ReportsNameTheRowsTheStatementSays) {
  (void)people.insert(person("p1", "А"));
  (void)people.insert(person("p2", "Б"));
  reports.clear();
  GetParam().write(*this);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(Writes, NamedRowsTest, ::testing::ValuesIn(kNamedRowsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Transactions hold their reports until they end, commit or rollback; a
// rollback undoes the writes.
TEST_F(TableTest, TransactionsHoldReportsUntilTheyEnd) {
  {
    Transaction tx = db.beginTransaction();
    (void)people.insert(person("a", "A"));
    EXPECT_TRUE(reports.empty());
    tx.commit();
  }
  EXPECT_EQ(reports.size(), 1u);

  reports.clear();
  EXPECT_THROW(db.transaction([&] {
    (void)people.insert(person("b", "B"));
    (void)metas.insert(OrganizationMetasCompanion::insert("Org", Bytes{1}, DateTime{}, 1));
    EXPECT_TRUE(reports.empty());
    throw std::runtime_error("abort");
  }),
               std::runtime_error);
  ASSERT_EQ(reports.size(), 1u) << "a rolled-back transaction still reports";
  EXPECT_EQ(reports[0].size(), 2u);
  EXPECT_EQ(people.select().size(), 1u);
  EXPECT_TRUE(metas.select().empty());

  // A batch is one transaction and one report.
  reports.clear();
  db.batch([&] {
    for (int i = 0; i < 5; ++i) (void)people.insert(person("batch" + std::to_string(i), "B"));
  });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (std::vector<TableUpdate>{{"people", UpdateKind::kInsert,
                                                   std::vector<std::string>{"batch0", "batch1", "batch2", "batch3",
                                                                            "batch4"}}}));
  EXPECT_EQ(people.select().size(), 6u);

  // Nested transactions roll back only their own part.
  db.transaction([&] {
    (void)people.insert(person("outer", "O"));
    Transaction inner = db.beginTransaction();
    (void)people.insert(person("inner", "I"));
    inner.rollback();
  });
  EXPECT_EQ(people.select("WHERE id IN ('outer', 'inner')").size(), 1u);
}

// String forms name every field but never print key material.
TEST_F(TableTest, StringFormsHideKeyMaterial) {
  const SystemOrganization org{"id1", "Школа", "org_id1.sqlite", "SECRETKEY="};
  EXPECT_EQ(SystemOrganizationsTable::toString(org),
            "SystemOrganization(id: id1, name: Школа, dbFileName: org_id1.sqlite, encryptionKey)");
  const auto companion = SystemOrganizationsCompanion::insert("id1", "Школа", "org_id1.sqlite", "SECRETKEY=");
  EXPECT_EQ(SystemOrganizationsTable::toString(companion),
            "SystemOrganizationsCompanion(id: Value(id1), name: Value(Школа), dbFileName: Value(org_id1.sqlite), "
            "encryptionKey, rowid: absent)");
  const OrganizationMeta meta{1, "Org", Bytes{0xAB, 0xCD}, DateTime{}};
  EXPECT_EQ(OrganizationMetasTable::toString(meta).find("171"), std::string::npos);

  // Columns maps: every field of a row, the set ones of a companion.
  EXPECT_EQ(SystemOrganizationsTable::toColumns(org).size(), 4u);
  SystemOrganizationsCompanion partial;
  partial.name = "x";
  const auto cols = SystemOrganizationsTable::toColumns(partial);
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].first, "name");
  EXPECT_EQ(SystemOrganizationsTable::hashOf(org), SystemOrganizationsTable::hashOf(org));
}

// The date-only converter reads the calendar date a text is written on. It
// never goes through an instant, so neither the process's zone (a day Samoa
// skipped, midnight that São Paulo skipped) nor a zone written in the text can
// move the date; the basic ISO form and an hour-only time are dates too.
struct DateTextCase {
  const char* name;
  const char* zone;
  std::optional<std::string> text;
  std::optional<CalendarDate> date;
};

class DateOnlyConverterRead : public ::testing::TestWithParam<DateTextCase> {};

TEST_P(DateOnlyConverterRead, GivesTheWrittenDate) {
  const DateTextCase& c = GetParam();
  const ScopedTimeZone zone(c.zone);
  EXPECT_EQ(SqlDateOnlyConverter::fromSql(c.text), c.date);
  if (c.date) {
    EXPECT_EQ(SqlDateOnlyConverter::toSql(c.date), c.text->substr(0, 10));
  }
}

constexpr CalendarDate kMarch7 = std::chrono::year(2015) / 3 / 7;

INSTANTIATE_TEST_SUITE_P(
    Texts, DateOnlyConverterRead,
    ::testing::Values(
        DateTextCase{"ApiaSkippedDay", "Pacific/Apia", "2011-12-30", std::chrono::year(2011) / 12 / 30},
        DateTextCase{"SaoPauloSkippedMidnight", "America/Sao_Paulo", "2018-11-04", std::chrono::year(2018) / 11 / 4},
        DateTextCase{"ZuluInNewYork", "America/New_York", "2015-03-07T00:30:00Z", kMarch7},
        DateTextCase{"OffsetInKiritimati", "Pacific/Kiritimati", "2015-03-07T23:30:00-10:00", kMarch7},
        DateTextCase{"LocalDateTime", "Europe/Berlin", "2015-03-07T10:20:30", kMarch7},
        DateTextCase{"BlankAndFraction", "Europe/Berlin", "2015-03-07 10:20:30.5", kMarch7},
        DateTextCase{"HourOnly", "Europe/Berlin", "2015-03-07T12", kMarch7},
        DateTextCase{"LeapDay", "Europe/Berlin", "2024-02-29", std::chrono::year(2024) / 2 / 29},
        DateTextCase{"Null", "Europe/Berlin", std::nullopt, std::nullopt},
        DateTextCase{"EmptyText", "Europe/Berlin", "", std::nullopt},
        DateTextCase{"Letters", "Europe/Berlin", "abc", std::nullopt},
        DateTextCase{"February30", "Europe/Berlin", "2015-02-30", std::nullopt},
        DateTextCase{"Hour25", "Europe/Berlin", "2015-03-07T25", std::nullopt},
        DateTextCase{"TrailingText", "Europe/Berlin", "2015-03-07x", std::nullopt},
        DateTextCase{"HalfBasic", "Europe/Berlin", "2015-0307", std::nullopt},
        DateTextCase{"BadZone", "Europe/Berlin", "2015-03-07T12:00+5", std::nullopt}),
    CaseName());

// The basic forms give the same date; their stored text is the extended one.
TEST(DateOnlyConverter, ReadsBasicFormsAndWritesTheExtendedOne) {
  for (const char* text : {"20150307", "20150307T1230", "20150307T123000Z", "20150307T12+0300"}) {
    EXPECT_EQ(SqlDateOnlyConverter::fromSql(std::string(text)), kMarch7) << text;
  }
  EXPECT_EQ(SqlDateOnlyConverter::toSql(kMarch7), "2015-03-07");
  EXPECT_EQ(SqlDateOnlyConverter::toSql(std::nullopt), std::nullopt);
}

// Through a table: a birthday is stored as ten characters and read back, also
// in the zone that skipped it.
TEST_F(TableTest, ConverterColumnStoresDateText) {
  const ScopedTimeZone apia("Pacific/Apia");
  auto c = person("p1", "Анна");
  c.birthday = std::optional<CalendarDate>(std::chrono::year(2011) / 12 / 30);
  (void)people.insert(c);
  Rows raw = db.query("SELECT birthday FROM people");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().text("birthday"), "2011-12-30");
  EXPECT_EQ(people.select()[0].birthday, std::chrono::year(2011) / 12 / 30);
  EXPECT_NE(PeopleTable::toString(people.select()[0]).find("birthday: 2011-12-30"), std::string::npos);

  (void)db.execute("UPDATE people SET birthday = 'abc'");
  EXPECT_EQ(people.select()[0].birthday, std::nullopt);
}

// A watched select gives the rows select gives, now and after every write of
// the table, until its subscription ends.
TEST_F(TableTest, WatchGivesTheRowsOfSelectAfterEveryWrite) {
  std::vector<std::vector<Person>> seen;
  Subscription watching = people.watch("WHERE \"gender\" = ? ORDER BY \"id\"", {1}).listen(
      {[&](const std::vector<Person>& rows) { seen.push_back(rows); }, {}});
  drainMainLoop();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].empty());

  auto c = person("p2", "Борис");
  c.gender = 1;
  (void)people.insert(c);
  (void)people.insert(person("p1", "Анна"));
  drainMainLoop();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], people.select("WHERE \"gender\" = ?", {1}));
  ASSERT_EQ(seen[1].size(), 1u);

  watching.cancel();
  (void)people.insert(person("p3", "Вера"));
  drainMainLoop();
  EXPECT_EQ(seen.size(), 2u);
}

// A stream may outlive its database: listened to after the close it reports
// the closed database; a listener of a database that closes hears nothing
// more. A failing mapping reaches the listener's error callback.
TEST_F(TableTest, WatchOfAClosedDatabaseReportsTheClosedError) {
  const Stream<std::vector<Person>> stream = people.watch();
  int values = 0;
  std::vector<std::exception_ptr> errors;
  const Stream<std::vector<Person>>::Sink sink{[&](const std::vector<Person>&) { ++values; },
                                               [&](std::exception_ptr e) { errors.push_back(e); }};
  Subscription before = stream.listen(sink);
  Subscription failing = stream.map([](const std::vector<Person>&) -> int { throw InvalidDataError("плохо"); })
                             .listen({[&](int) { ++values; }, sink.onError});
  db.close();
  drainMainLoop();
  EXPECT_EQ(values, 0);
  EXPECT_TRUE(errors.empty());

  Subscription after = stream.listen(sink);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(errors[0]), StateError);
}

// The mapping of a watched query runs on its rows; its failure is the
// listener's error, not the main loop's.
TEST_F(TableTest, WatchQueryMapsJoinedRowsAndReportsMappingFailures) {
  (void)people.insert(person("p1", "Анна"));
  std::vector<std::string> names;
  int failures = 0;
  Subscription joined =
      watchQuery<std::vector<std::string>>(db, "SELECT a.first_name FROM people a JOIN people b ON a.id = b.id", {},
                                           [](Rows& rows) {
                                             std::vector<std::string> out;
                                             while (rows.next()) out.push_back(*rows.row().textAt(0));
                                             return out;
                                           })
          .listen({[&](const std::vector<std::string>& v) { names = v; }, {}});
  Subscription failing = watchQuery<int>(db, "SELECT 1", {}, [](Rows&) -> int { throw InvalidDataError("плохо"); })
                             .listen({[](int) {}, [&](std::exception_ptr) { ++failures; }});
  drainMainLoop();
  EXPECT_EQ(names, std::vector<std::string>{"Анна"});
  EXPECT_EQ(failures, 1);
}

TEST(Utf16Length, CountsCodeUnits) {
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("Жук"), 3u);
  EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2u);
  EXPECT_EQ(utf16Length("€"), 1u);
}

}  // namespace
}  // namespace klemvora
