// The system and tenant databases: their exact schema, the opening steps
// (new file, existing file, a file of another version, an interrupted first
// opening), and what the tables themselves accept and refuse.

#include "database/app_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "database/test_support.h"
#include "platform/errors.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

using testing::drainMainLoop;
using testing::readFile;
using testing::StatementCounter;
using testing::TempDir;

// The bare connections opened with openEncryptedDatabase must pass this same key to read a file
// that TenantDatabase made, and the other way round.
constexpr const char* kKey = "tenant-key-0123456789abcdefghijklmnopqrstuv=";

// Reads only the first column of the first row. A value that int64At gives as absent becomes -1,
// so it cannot pass for the 0 that several checks expect.
std::int64_t scalar(Database& db, const std::string& sql) {
  Rows rows = db.query(sql);
  EXPECT_TRUE(rows.next()) << sql;
  return rows.row().int64At(0).value_or(-1);
}

// A NULL becomes the text "NULL", so its row keeps its place in the list. Rows come in the query's
// order, so a query for several rows needs an ORDER BY to be compared reliably.
std::vector<std::string> column0(Database& db, const std::string& sql) {
  std::vector<std::string> out;
  for (const ResultRow& row : db.query(sql)) out.push_back(row.textAt(0).value_or("NULL"));
  return out;
}

// First column of every row, on a bare connection (no schema step).
std::vector<std::string> rawTexts(sqlite3* db, const char* sql) {
  // Works on the handle itself, so it can show a file just as a failed opening left it. Each text
  // is copied before the next step, because SQLite's pointer lasts only until then. The queries
  // passed here must not yield NULL, for which SQLite returns a null pointer.
  Statement stmt(db, sql);
  std::vector<std::string> out;
  while (stmt.step()) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
  return out;
}

// What sqlite_master keeps of a CREATE TABLE IF NOT EXISTS ... ; statement.
std::string storedForm(std::string ddl) {
  // For example, CREATE TABLE IF NOT EXISTS "x" (...); becomes CREATE TABLE "x" (...), which is
  // how SQLite records it.
  const std::string ine = "IF NOT EXISTS ";
  if (const auto at = ddl.find(ine); at != std::string::npos) ddl.erase(at, ine.size());
  if (!ddl.empty() && ddl.back() == ';') ddl.pop_back();
  return ddl;
}

// In creation order, which the tests also read back from sqlite_master by rowid. The same order
// holds for the rows of EveryStatementIsExact after its first, so a new table has to go in the
// same place in both.
const std::vector<std::string> kTenantTables = {"organization_metas",
                                                "students",
                                                "student_phones",
                                                "ticket_templates",
                                                "tickets",
                                                "ticket_students",
                                                "student_money_transactions",
                                                "student_bonus_transactions",
                                                "partner_settings",
                                                "classes",
                                                "attended_classes"};

// ---------------------------------------------------------------------------
// The statements, character for character

TEST(SchemaTexts, EveryStatementIsExact) {
  // actual is what the table class builds and expected is written out by hand, so a change in
  // spacing, quoting or column order shows up as a difference.
  struct Case {
    std::string_view name;
    std::string actual;
    std::string expected;
  };
  // Both transaction tables have this shape and differ only in name, so the second text is derived
  // from this one.
  const std::string moneyDdl =
      "CREATE TABLE IF NOT EXISTS \"student_money_transactions\" (\"id\" TEXT NOT NULL, \"description\" TEXT NOT "
      "NULL DEFAULT '', \"debit\" INTEGER NOT NULL DEFAULT 0, \"credit\" INTEGER NOT NULL DEFAULT 0, \"student_id\" "
      "TEXT REFERENCES students(id) ON UPDATE CASCADE, \"ticket_id\" TEXT REFERENCES tickets(id) ON UPDATE CASCADE, "
      "\"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL, \"is_deleted\" INTEGER NOT NULL DEFAULT 0 "
      "CHECK (\"is_deleted\" IN (0, 1)), PRIMARY KEY (\"id\"));";
  std::string bonusDdl = moneyDdl;
  // 26 is the length of student_money_transactions. The name occurs once in the text, so a single
  // replacement gives the whole bonus statement.
  bonusDdl.replace(bonusDdl.find("student_money_transactions"), 26, "student_bonus_transactions");

  // The system table comes first, so tenant table i is cases[i + 1]; the schema loop near the end
  // of this test relies on that offset.
  const std::vector<Case> cases = {
      {"system_organizations", SystemOrganizationsTable::createTableStatement(),
       "CREATE TABLE IF NOT EXISTS \"system_organizations\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, "
       "\"db_file_name\" TEXT NOT NULL, \"encryption_key\" TEXT NOT NULL, PRIMARY KEY (\"id\"));"},
      {"organization_metas", OrganizationMetasTable::createTableStatement(),
       "CREATE TABLE IF NOT EXISTS \"organization_metas\" (\"id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, "
       "\"organization_seed\" BLOB NOT NULL, \"created_at\" INTEGER NOT NULL, PRIMARY KEY (\"id\"), CHECK (id = 1));"},
      {"students", StudentsTable::createTableStatement(),
       "CREATE TABLE IF NOT EXISTS \"students\" (\"id\" TEXT NOT NULL, \"first_name\" TEXT NOT NULL, \"last_name\" "
       "TEXT NULL, \"middle_name\" TEXT NULL, \"gender\" INTEGER NOT NULL DEFAULT 0, \"birthday\" TEXT NULL, "
       "\"referrer_id\" TEXT REFERENCES students(id) ON DELETE SET NULL ON UPDATE CASCADE, \"created_at\" INTEGER NOT "
       "NULL, \"updated_at\" INTEGER NOT NULL, \"is_deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_deleted\" IN (0, "
       "1)), PRIMARY KEY (\"id\"));"},
      {"student_phones", StudentPhonesTable::createTableStatement(),
       "CREATE TABLE IF NOT EXISTS \"student_phones\" (\"id\" TEXT NOT NULL, \"number\" TEXT NOT NULL, \"comment\" "
       "TEXT NOT NULL DEFAULT '', \"student_id\" TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE ON UPDATE "
       "CASCADE, \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL, \"is_deleted\" INTEGER NOT NULL "
       "DEFAULT 0 CHECK (\"is_deleted\" IN (0, 1)), PRIMARY KEY (\"id\"));"},
      {"ticket_templates", TicketTemplatesTable::createTableStatement(),
       "CREATE TABLE IF NOT EXISTS \"ticket_templates\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, "
       "\"description\" TEXT NOT NULL DEFAULT '', \"price\" INTEGER NOT NULL DEFAULT 0, \"amount\" INTEGER NOT NULL "
       "DEFAULT 0, \"limit_format\" INTEGER NOT NULL DEFAULT 1, \"limit_value\" INTEGER NOT NULL DEFAULT 0, "
       "\"status\" INTEGER NOT NULL DEFAULT 1, \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL, "
       "\"is_deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_deleted\" IN (0, 1)), PRIMARY KEY (\"id\"));"},
      {"tickets", TicketsTable::createTableStatement(),
       "CREATE TABLE IF NOT EXISTS \"tickets\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, \"price\" INTEGER NOT "
       "NULL DEFAULT 0, \"paid_money\" INTEGER NOT NULL, \"paid_bonuses\" INTEGER NOT NULL, \"total_amount\" INTEGER "
       "NOT NULL DEFAULT 0, \"start_date\" INTEGER NOT NULL, \"last_date\" INTEGER NULL, \"created_at\" INTEGER NOT "
       "NULL, \"updated_at\" INTEGER NOT NULL, \"is_deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_deleted\" IN (0, "
       "1)), PRIMARY KEY (\"id\"));"},
      {"ticket_students", TicketStudentsTable::createTableStatement(),
       "CREATE TABLE IF NOT EXISTS \"ticket_students\" (\"id\" TEXT NOT NULL, \"student_id\" TEXT REFERENCES "
       "students(id) ON UPDATE CASCADE, \"ticket_id\" TEXT REFERENCES tickets(id) ON UPDATE CASCADE, \"created_at\" "
       "INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL, \"is_deleted\" INTEGER NOT NULL DEFAULT 0 CHECK "
       "(\"is_deleted\" IN (0, 1)), PRIMARY KEY (\"id\"));"},
      {"student_money_transactions", StudentMoneyTransactionsTable::createTableStatement(), moneyDdl},
      {"student_bonus_transactions", StudentBonusTransactionsTable::createTableStatement(), bonusDdl},
      {"partner_settings", PartnerSettingsTable::createTableStatement(),
       "CREATE TABLE IF NOT EXISTS \"partner_settings\" (\"id\" TEXT NOT NULL DEFAULT 'global', \"percent\" INTEGER "
       "NOT NULL DEFAULT 0, \"max_days\" INTEGER NOT NULL DEFAULT 0, \"created_at\" INTEGER NOT NULL, \"updated_at\" "
       "INTEGER NOT NULL, PRIMARY KEY (\"id\"));"},
      {"classes", ClassesTable::createTableStatement(),
       "CREATE TABLE IF NOT EXISTS \"classes\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, \"description\" TEXT "
       "NOT NULL DEFAULT '', \"series_id\" TEXT NULL, \"start_at\" TEXT NOT NULL, \"end_at\" TEXT NOT NULL, "
       "\"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL, \"is_deleted\" INTEGER NOT NULL DEFAULT 0 "
       "CHECK (\"is_deleted\" IN (0, 1)), PRIMARY KEY (\"id\"));"},
      {"attended_classes", AttendedClassesTable::createTableStatement(),
       "CREATE TABLE IF NOT EXISTS \"attended_classes\" (\"id\" TEXT NOT NULL, \"class_start_at\" TEXT NOT NULL, "
       "\"class_name\" TEXT NOT NULL, \"ticket_name\" TEXT NOT NULL, \"class_id\" TEXT NOT NULL REFERENCES "
       "classes(id) ON DELETE CASCADE ON UPDATE CASCADE, \"ticket_id\" TEXT NOT NULL REFERENCES tickets(id) ON "
       "DELETE CASCADE ON UPDATE CASCADE, \"student_id\" TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE ON "
       "UPDATE CASCADE, \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL, \"is_deleted\" INTEGER NOT "
       "NULL DEFAULT 0 CHECK (\"is_deleted\" IN (0, 1)), PRIMARY KEY (\"id\"), UNIQUE (\"class_id\", "
       "\"student_id\"));"},
  };
  // A mismatch does not stop the loop, so one wrong table cannot hide another.
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;

  // Order matters beyond this test: writeVersionTwoFile takes the first 30 entries of
  // TenantDatabase::indexes() as the version 2 set. The 31st, students_name_search_idx, covers
  // name_folded, a column such a file does not have yet.
  const std::vector<std::string> expectedIndexes = {
      "CREATE INDEX students_is_deleted_idx ON students (is_deleted)",
      "CREATE INDEX students_referrer_id_idx ON students (referrer_id)",
      "CREATE INDEX students_name_sort_idx ON students (first_name, middle_name, last_name)",
      "CREATE INDEX student_phones_student_id_idx ON student_phones (student_id)",
      "CREATE INDEX ticket_templates_name_idx ON ticket_templates (name)",
      "CREATE INDEX ticket_templates_is_deleted_idx ON ticket_templates (is_deleted)",
      "CREATE INDEX ticket_templates_status_idx ON ticket_templates (status)",
      "CREATE INDEX tickets_created_at_idx ON tickets (created_at)",
      "CREATE INDEX tickets_start_date_idx ON tickets (start_date)",
      "CREATE INDEX tickets_last_date_idx ON tickets (last_date)",
      "CREATE INDEX tickets_is_deleted_idx ON tickets (is_deleted)",
      "CREATE INDEX ticket_students_ticket_id_idx ON ticket_students (ticket_id)",
      "CREATE INDEX ticket_students_student_id_idx ON ticket_students (student_id)",
      "CREATE INDEX ticket_students_is_deleted_idx ON ticket_students (is_deleted)",
      "CREATE INDEX student_money_transactions_is_deleted_idx ON student_money_transactions (is_deleted)",
      "CREATE INDEX student_money_transactions_created_at_idx ON student_money_transactions (created_at)",
      "CREATE INDEX student_money_transactions_student_id_idx ON student_money_transactions (student_id)",
      "CREATE INDEX student_money_transactions_ticket_id_idx ON student_money_transactions (ticket_id)",
      "CREATE INDEX student_bonus_transactions_is_deleted_idx ON student_bonus_transactions (is_deleted)",
      "CREATE INDEX student_bonus_transactions_created_at_idx ON student_bonus_transactions (created_at)",
      "CREATE INDEX student_bonus_transactions_student_id_idx ON student_bonus_transactions (student_id)",
      "CREATE INDEX student_bonus_transactions_ticket_id_idx ON student_bonus_transactions (ticket_id)",
      "CREATE INDEX classes_start_at_idx ON classes (start_at)",
      "CREATE INDEX classes_series_id_idx ON classes (series_id)",
      "CREATE INDEX attended_classes_class_id_idx ON attended_classes (class_id)",
      "CREATE INDEX attended_classes_ticket_id_idx ON attended_classes (ticket_id)",
      "CREATE INDEX attended_classes_student_id_idx ON attended_classes (student_id)",
      "CREATE INDEX attended_classes_class_start_at_idx ON attended_classes (class_start_at)",
      "CREATE INDEX attended_classes_is_deleted_idx ON attended_classes (is_deleted)",
      "CREATE INDEX attended_classes_ticket_usage_idx ON attended_classes (ticket_id, is_deleted, class_id)",
      "CREATE INDEX students_name_search_idx ON students (first_name, middle_name, last_name, is_deleted, "
      "name_folded)",
  };
  const auto indexes = TenantDatabase::indexes();
  // A different size would make the loop below read past the end of the expected list, so it ends
  // the test here.
  ASSERT_EQ(indexes.size(), expectedIndexes.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    EXPECT_EQ(indexes[i].sql, expectedIndexes[i]) << i;
    // Ties the name and table fields of an index to its sql text. For the first index, both sides
    // must read "CREATE INDEX students_is_deleted_idx ON students (".
    EXPECT_EQ(strCat("CREATE INDEX ", indexes[i].name, " ON ", indexes[i].table, " ("),
              expectedIndexes[i].substr(0, expectedIndexes[i].find('(') + 1))
        << i;
  }

  // Both triggers store the folded first name, a line break and the folded last name, with nothing
  // after the break when the last name is NULL. The update trigger listens only to first_name and
  // last_name, so writing name_folded does not set it off again.
  const std::vector<std::string> expectedTriggers = {
      "CREATE TRIGGER IF NOT EXISTS students_name_folded_insert AFTER INSERT ON students FOR EACH ROW BEGIN UPDATE "
      "students SET name_folded = fold_case(NEW.first_name) || char(10) || fold_case(COALESCE(NEW.last_name, '')) "
      "WHERE rowid = NEW.rowid; END",
      "CREATE TRIGGER IF NOT EXISTS students_name_folded_update AFTER UPDATE OF first_name, last_name ON students FOR "
      "EACH ROW BEGIN UPDATE students SET name_folded = fold_case(NEW.first_name) || char(10) || "
      "fold_case(COALESCE(NEW.last_name, '')) WHERE rowid = NEW.rowid; END",
  };
  EXPECT_EQ(TenantDatabase::triggerStatements(), expectedTriggers);

  // A new file is made of the eleven tables in order, the added column, the
  // indexes, then the triggers.
  const auto& schema = TenantDatabase::schemaStatements();
  // That is 45 statements: tables at 0 to 10, the column at 11, indexes at 12 to 42 and triggers
  // at 43 and 44. The fixed positions below depend on this count, so a mismatch ends the test.
  ASSERT_EQ(schema.size(), 11u + 1u + 31u + 2u);
  for (std::size_t i = 0; i < kTenantTables.size(); ++i) {
    EXPECT_EQ(schema[i], cases[i + 1].expected);
    EXPECT_EQ(cases[i + 1].name, kTenantTables[i]);
  }
  // The column has to exist before the last index, which SQLite would refuse over a missing
  // column. Adding it by ALTER TABLE in a new file too gives students the same stored text as in
  // an upgraded file.
  EXPECT_EQ(schema[11], "ALTER TABLE students ADD COLUMN name_folded TEXT NOT NULL DEFAULT ''");
  for (std::size_t i = 0; i < expectedIndexes.size(); ++i) EXPECT_EQ(schema[12 + i], expectedIndexes[i]);
  EXPECT_EQ(schema[43], expectedTriggers[0]);
  EXPECT_EQ(schema[44], expectedTriggers[1]);
  EXPECT_EQ(SystemDatabase::schemaStatements(), std::vector<std::string>{cases[0].expected});
}

// ---------------------------------------------------------------------------
// Opening a tenant file

class TenantFileTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::isolateUserFolders(dir); }

  // Each call makes a new object over the same folder, stem and key. Tests use this to close a
  // file and open it again, and so see what really reached the disk.
  std::unique_ptr<TenantDatabase> open() { return std::make_unique<TenantDatabase>(folder, "org_1", kKey); }

  // Must stay declared before folder, whose initialiser calls dir.path(): members are initialised
  // in order of declaration.
  TempDir dir;
  std::filesystem::path folder = std::filesystem::path(dir.path()) / "support";
};

TEST_F(TenantFileTest, NewFileHoldsTheWholeSchemaAndTheGlobalRow) {
  auto db = open();
  EXPECT_FALSE(std::filesystem::exists(folder / "org_1.sqlite")) << "nothing is opened before the first statement";
  EXPECT_EQ(db->encryptionKey(), kKey);

  // The select is the first statement, so it opens the file and writes the 'global' row. The times
  // taken on either side bound the row's createdAt.
  const DateTime before = currentDateTime();
  const auto settings = db->partnerSettings().select();
  const DateTime after = currentDateTime();

  // Exactly the eleven tables and the 30 named indexes, as the statements say.
  std::vector<std::string> expectedTables;
  for (const std::string& ddl : TenantDatabase::tableStatements()) expectedTables.push_back(storedForm(ddl));
  // ALTER TABLE writes the added column after the last one.
  const std::string primaryKey = ", PRIMARY KEY (\"id\"))";
  // Index 1 is students. SQLite puts an added column after the last column but ahead of the table
  // constraints, so the text goes in before the closing PRIMARY KEY clause and not at the final
  // parenthesis.
  expectedTables[1].insert(expectedTables[1].rfind(primaryKey), ", name_folded TEXT NOT NULL DEFAULT ''");
  // In a file made in one go, rowid order is creation order, so this and the next checks cover the
  // order of the statements as well as their text.
  EXPECT_EQ(column0(*db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"), kTenantTables);
  EXPECT_EQ(column0(*db, "SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid"), expectedTables);
  std::vector<std::string> expectedIndexes;
  for (const SchemaIndex& index : TenantDatabase::indexes()) expectedIndexes.emplace_back(index.sql);
  // SQLite stores a NULL sql for the indexes it makes itself for primary keys and UNIQUE clauses;
  // the filter leaves those out.
  EXPECT_EQ(column0(*db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"),
            expectedIndexes);
  // Looks for whatever is neither table nor index, so a stray view would show up here as well as a
  // missing trigger.
  EXPECT_EQ(column0(*db, "SELECT name FROM sqlite_master WHERE type NOT IN ('table', 'index') ORDER BY rowid"),
            (std::vector<std::string>{"students_name_folded_insert", "students_name_folded_update"}));

  EXPECT_EQ(scalar(*db, "PRAGMA user_version"), kTenantSchemaVersion);
  // SQLite keeps this setting per connection and not in the file, so every opening has to switch
  // it on.
  EXPECT_EQ(scalar(*db, "PRAGMA foreign_keys"), 1);

  // The lines below read settings[0], so an empty result must end the test here.
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0].id, "global");
  EXPECT_EQ(settings[0].percent, 0);
  EXPECT_EQ(settings[0].maxDays, 0);
  EXPECT_EQ(settings[0].createdAt, settings[0].updatedAt);
  EXPECT_GE(settings[0].createdAt, before);
  EXPECT_LE(settings[0].createdAt, after);
  EXPECT_TRUE(db->organizationMetas().select().empty()) << "row 1 is the registry's to write";
}

// The opening step writes the 'global' row through the table, yet nothing is
// reported: a watcher present before the first statement sees the file as it
// is once opened, and no update listener hears of the schema's own writes.
TEST_F(TenantFileTest, OpeningReportsNoWrites) {
  // The rounds differ in what starts the opening: the first select, or an earlier call to
  // openInBackground().
  for (const bool inBackground : {false, true}) {
    SCOPED_TRACE(inBackground ? "in the background" : "on first use");
    // The objects of the previous round are destroyed by now. Removing the folder makes this round
    // a first opening again, the kind that writes the 'global' row.
    std::filesystem::remove_all(folder);
    auto db = open();
    std::vector<std::vector<TableUpdate>> reports;
    // Declared after reports, as watch is after runs, so each is destroyed before the variable its
    // callback writes to.
    QueryWatch listener = db->listenToUpdates([&](const auto& r) { reports.push_back(r); });
    int runs = 0;
    // Watches the very table the opening step writes to, so an unwanted report of that write would
    // raise runs to 2.
    QueryWatch watch = db->watch("SELECT * FROM partner_settings", {}, [&](Rows&) { ++runs; });
    if (inBackground) db->openInBackground();
    // In the background round this select may come while the opening is still running, and it must
    // find the 'global' row all the same.
    EXPECT_EQ(db->partnerSettings().select().size(), 1u);
    // The end of a background opening reaches the main loop a little later.
    EXPECT_TRUE(testing::runMainLoopUntil([&] { return runs == 1; }));
    // Lets anything still queued arrive before the checks that nothing more was reported; without
    // it, a late second run would go unseen.
    drainMainLoop();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(runs, 1);

    (void)db->partnerSettings().deleteWhere("id = ?", {"global"});
    // The main loop is not run between the delete and this check, so the listener has to be called
    // before deleteWhere returns.
    EXPECT_EQ(reports.size(), 1u) << "later writes are reported as ever";
  }
}

// Reopening switches foreign keys on again and writes nothing; a deleted
// 'global' row stays deleted.
TEST_F(TenantFileTest, ReopeningInsertsNothing) {
  // Kept to compare with the row read after reopening; a row written anew would carry its own time
  // stamps.
  PartnerSetting first;
  {
    // The block destroys the database before the next opening, so each stage sees only what the
    // file holds.
    auto db = open();
    first = db->partnerSettings().select().at(0);
  }
  {
    auto db = open();
    EXPECT_EQ(db->partnerSettings().select(), std::vector<PartnerSetting>{first});
    // total_changes() counts the rows changed since this connection was opened, so 0 means that
    // opening inserted, updated and deleted nothing. It has to be read before the delete below,
    // which would raise it.
    EXPECT_EQ(scalar(*db, "SELECT total_changes()"), 0);
    EXPECT_EQ(scalar(*db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(db->partnerSettings().deleteWhere("id = ?", {"global"}), 1);
  }
  // The row is written for a new file only, so this third opening must not bring it back.
  auto db = open();
  EXPECT_TRUE(db->partnerSettings().select().empty());
  EXPECT_EQ(scalar(*db, "SELECT total_changes()"), 0);
  EXPECT_EQ(scalar(*db, "PRAGMA user_version"), kTenantSchemaVersion);
}

// A file from a newer program opens as it is and keeps its version.
TEST_F(TenantFileTest, NewerVersionIsNeverLowered) {
  {
    // user_version is a plain number in the file, so setting it imitates a newer file while the
    // schema stays the current one. The 5 must stay above kTenantSchemaVersion for this test to
    // mean anything.
    auto db = open();
    (void)db->execute("PRAGMA user_version = 5");
  }
  auto db = open();
  EXPECT_EQ(db->partnerSettings().select().size(), 1u);
  // Writing the current version over the 5 would make a newer program take the file for an older
  // one.
  EXPECT_EQ(scalar(*db, "PRAGMA user_version"), 5);
  EXPECT_EQ(scalar(*db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(scalar(*db, "SELECT total_changes()"), 0);
}

// A version 1 file (one without the ticket-usage index) gains the index and
// the current version on opening and keeps its rows; one that has the index
// already, as a copy made from the current statements and marked 1 has, opens
// the same way. A migration that fails leaves the file at version 1, as it was.
TEST_F(TenantFileTest, VersionOneFileGainsTheUsageIndexAndKeepsItsRows) {
  const std::string usageIndexSql(TenantDatabase::attendedClassesTicketUsageIdx.sql);
  // setUp is SQL run on a complete, current file to bring it to its starting state, and upgraded
  // tells whether the next opening should succeed.
  struct Case {
    const char *name;
    const char *setUp;
    bool upgraded;
  };
  // "SELECT 1" changes nothing and serves the case that needs no preparation. SQLite does not let
  // an index take the name of an existing table, so the last case makes the migration fail when it
  // creates the index.
  const Case cases[] = {
      {"without the index", "DROP INDEX attended_classes_ticket_usage_idx", true},
      {"with the index", "SELECT 1", true},
      {"with a table of the index's name",
       "DROP INDEX attended_classes_ticket_usage_idx; CREATE TABLE "
       "attended_classes_ticket_usage_idx (x)",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    {
      // The visit goes in last because it refers to the student, ticket and class, and foreign
      // keys are on.
      auto db = open();
      (void)db->execute(
          "INSERT INTO students (id, first_name, gender, created_at, "
          "updated_at) VALUES ('s', 'Анна', 0, 1, 1)");
      (void)db->execute(
          "INSERT INTO tickets (id, name, paid_money, "
          "paid_bonuses, start_date, created_at, updated_at) "
          "VALUES ('t', 'Абонемент', 0, 0, 1, 1, 1)");
      (void)db->execute(
          "INSERT INTO classes (id, name, start_at, end_at, "
          "created_at, updated_at) "
          "VALUES ('c', 'Йога', '2024-03-05T10:00:00.000', "
          "'2024-03-05T11:00:00.000', 1, 1)");
      (void)db->execute(
          "INSERT INTO attended_classes (id, class_start_at, "
          "class_name, ticket_name, class_id, ticket_id, "
          "student_id, created_at, updated_at) VALUES ('v', "
          "'2024-03-05T10:00:00.000', 'Йога', 'Абонемент', 'c', "
          "'t', 's', 1, 1)");
      // Runs after the inserts, so an index made by the upgrade has to be filled from rows already
      // there. Apart from what setUp drops, the file keeps the current schema, name_folded
      // included, though it is then marked version 1; the later migration steps therefore meet
      // objects that already exist.
      executeSql(db->handle(), c.setUp);
      (void)db->execute("PRAGMA user_version = 1");
    }
    auto db = open();
    // The failure surfaces at the first statement, not in open(), which only makes the object.
    if (!c.upgraded) {
      EXPECT_THROW((void)db->attendedClasses().select(), DatabaseError);
      db->close();
      // A bare connection shows what the failed migration left; another TenantDatabase would try
      // to migrate again before answering.
      auto raw = openEncryptedDatabase(folder, "org_1", kKey);
      EXPECT_EQ(rawTexts(raw->handle(), "PRAGMA user_version"), std::vector<std::string>{"1"});
      EXPECT_EQ(rawTexts(raw->handle(),
                         "SELECT type FROM sqlite_master WHERE name = "
                         "'attended_classes_ticket_usage_idx'"),
                std::vector<std::string>{"table"});
      continue;
    }
    EXPECT_EQ(db->attendedClasses().select().size(), 1u);
    EXPECT_EQ(scalar(*db, "PRAGMA user_version"), kTenantSchemaVersion);
    // The whole statement is compared, so an index with the right name but other columns would not
    // pass.
    EXPECT_EQ(column0(*db,
                      "SELECT sql FROM sqlite_master WHERE name = "
                      "'attended_classes_ticket_usage_idx'"),
              std::vector<std::string>{usageIndexSql});
    EXPECT_EQ(column0(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // The index holds the visit: a count that reads only the index finds it.
    EXPECT_EQ(scalar(*db,
                     "SELECT count(*) FROM attended_classes INDEXED BY "
                     "attended_classes_ticket_usage_idx "
                     "WHERE ticket_id = 't' AND is_deleted = 0"),
              1);
    // One row went into each of these three tables, so the sum is 3 when all are kept.
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM students") + scalar(*db, "SELECT count(*) FROM tickets") +
                  scalar(*db, "SELECT count(*) FROM classes"),
              3);
  }
}

// The schema objects of an open file, each as type, name and statement,
// by name: what a new file and an upgraded one must share.
std::vector<std::string> schemaOf(Database& db) {
  // Objects that SQLite makes by itself have a NULL sql and are left out. Sorting by name rather
  // than rowid is needed because an upgrade creates objects in a different order from a new file.
  return column0(db, "SELECT type || ' ' || name || ': ' || sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name");
}

// A file as version 2 made it (the tables and thirty indexes, no folded
// names), with students named in both alphabets, with and without a last name.
void writeVersionTwoFile(const std::filesystem::path& folder, const char* extraSql) {
  // Uses a bare connection because a TenantDatabase would create the current schema on its first
  // statement.
  auto raw = openEncryptedDatabase(folder, "org_1", kKey);
  sqlite3* h = raw->handle();
  // The ALTER TABLE statement is left out, so students has no name_folded. This file stays true to
  // version 2 only while later columns are added by migration and not written into these table
  // texts.
  for (const std::string& statement : TenantDatabase::tableStatements()) executeSql(h, statement);
  // Leaves out the last index, which could not be created without name_folded. A new index put
  // among the first 30 would change what this file stands for.
  for (const SchemaIndex& index : TenantDatabase::indexes().first(30)) executeSql(h, std::string(index.sql));
  // The file has no triggers yet, so the folded names of these rows can come only from the
  // upgrade. The doubled quote in O''Brien is how SQL writes a single one.
  executeSql(h,
             "INSERT INTO students (id, first_name, last_name, created_at, updated_at) VALUES "
             "('a', 'ЁЖИК', 'Ёлкин', 1, 1), ('b', 'Ivan', NULL, 1, 1), ('c', 'Анна-Мария', 'O''Brien', 1, 1)");
  // Lets the caller add an object that will block an upgrade step, or pass "SELECT 1" to add
  // nothing.
  executeSql(h, extraSql);
  // Without this the file would stay at version 0, which an opening takes for a new file, and
  // creating the tables' indexes again would fail.
  executeSql(h, "PRAGMA user_version = 2;");
}

// A version 2 file gains the folded names of the students it holds, their
// index and the triggers, and ends with the very schema of a new file; the
// triggers then keep the names in step. A step that fails (here on a table
// holding the index's name) leaves the file at version 2 without the column.
TEST_F(TenantFileTest, VersionTwoFileGainsFoldedNamesAndTheSchemaOfANewFile) {
  // The temporary database lives until the end of this statement, so it is closed before its
  // folder is removed. The query inside schemaOf is its first and creates the file.
  const std::vector<std::string> newSchema = schemaOf(*open());
  std::filesystem::remove_all(folder);

  writeVersionTwoFile(folder, "SELECT 1");
  {
    auto db = open();
    // The line break between the names is shown as "|" for reading. It is kept even without a last
    // name: 'Ivan' with NULL gives "ivan|".
    EXPECT_EQ(column0(*db, "SELECT id || '=' || replace(name_folded, char(10), '|') FROM students ORDER BY id"),
              (std::vector<std::string>{"a=ёжик|ёлкин", "b=ivan|", "c=анна-мария|o'brien"}));
    EXPECT_EQ(scalar(*db, "PRAGMA user_version"), kTenantSchemaVersion);
    // Compares the full statement texts too, so the stored form of students with its added column
    // must be the same by both routes.
    EXPECT_EQ(schemaOf(*db), newSchema);
    EXPECT_EQ(column0(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // Only the row 'a' matches, through "ёлкин". INDEXED BY makes SQLite fail the query if it
    // cannot use the named index, so the count also shows that the index was filled.
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM students INDEXED BY students_name_search_idx WHERE "
                          "instr(name_folded, 'ёлк') > 0"),
              1);
    (void)db->execute("UPDATE students SET last_name = 'ЯСНЫЙ' WHERE id = 'b'");
    (void)db->execute("INSERT INTO students (id, first_name, created_at, updated_at) VALUES ('d', 'ÉMILE', 1, 1)");
    // Row 'b' gets its last name through the update trigger and 'd' is folded by the insert
    // trigger. "É" and the Cyrillic letters need more than SQLite's built-in lower(), which by
    // default changes only ASCII.
    EXPECT_EQ(column0(*db, "SELECT replace(name_folded, char(10), '|') FROM students WHERE id IN ('b', 'd') ORDER BY id"),
              (std::vector<std::string>{"ivan|ясный", "émile|"}));
  }

  std::filesystem::remove_all(folder);
  // The blocked index needs name_folded, so the column has already been added when the name clash
  // stops the upgrade, and it has to be undone again.
  writeVersionTwoFile(folder, "CREATE TABLE students_name_search_idx (x)");
  {
    auto db = open();
    EXPECT_THROW((void)db->students().select(), DatabaseError);
  }
  auto raw = openEncryptedDatabase(folder, "org_1", kKey);
  EXPECT_EQ(rawTexts(raw->handle(), "PRAGMA user_version"), std::vector<std::string>{"2"});
  EXPECT_EQ(rawTexts(raw->handle(), "SELECT name FROM pragma_table_info('students') WHERE name = 'name_folded'"),
            std::vector<std::string>{});
  EXPECT_EQ(rawTexts(raw->handle(), "SELECT name FROM sqlite_master WHERE type = 'trigger'"),
            std::vector<std::string>{});
}

// A first opening that fails half-way leaves nothing of the schema behind,
// so the next opening makes the file as new instead of failing for good on
// "index already exists".
TEST_F(TenantFileTest, InterruptedFirstOpeningLeavesNoHalfSchema) {
  {
    // A keyed file at version 0 with an object that collides with the last index.
    auto raw = openEncryptedDatabase(folder, "org_1", kKey);
    // This name belongs to the 29th of the 31 indexes. The tables, the added column and 28 indexes
    // come before it in the schema, so the failure has a great deal to undo.
    executeSql(raw->handle(), "CREATE TABLE attended_classes_is_deleted_idx (x);");
  }
  {
    auto db = open();
    // Two different tables are queried in turn, so the failure is seen to belong to the database
    // object and not to one table.
    EXPECT_THROW((void)db->partnerSettings().select(), DatabaseError);
    EXPECT_THROW((void)db->students().select(), DatabaseError) << "the failed opening is kept";
  }
  {
    auto raw = openEncryptedDatabase(folder, "org_1", kKey);
    // Only the blocking table may be left: no tables, indexes or triggers of the schema.
    EXPECT_EQ(rawTexts(raw->handle(), "SELECT name FROM sqlite_master"),
              std::vector<std::string>{"attended_classes_is_deleted_idx"});
    // Version 0 is what lets the next opening treat the file as new, so the version must not be
    // raised unless the whole schema is in place.
    EXPECT_EQ(rawTexts(raw->handle(), "PRAGMA user_version"), std::vector<std::string>{"0"});
    executeSql(raw->handle(), "DROP TABLE attended_classes_is_deleted_idx;");
  }
  auto db = open();
  EXPECT_EQ(db->partnerSettings().select().size(), 1u);
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 11);
  // The same filter as for a file made in one go, so the count covers the 31 named indexes and not
  // those SQLite makes for keys.
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 31);
  EXPECT_EQ(scalar(*db, "PRAGMA user_version"), kTenantSchemaVersion);
}

// ---------------------------------------------------------------------------
// The system file

class SystemFileTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::isolateUserFolders(dir); }

  std::unique_ptr<SystemDatabase> open() {
    // SystemDatabase is handed the result of openEncryptedDatabase, where TenantDatabase takes the
    // folder, stem and key itself. Neither creates the file yet; that waits for the first
    // statement.
    return std::make_unique<SystemDatabase>(openEncryptedDatabase(folder, std::string(kSystemDatabaseStem), kKey));
  }

  TempDir dir;
  std::filesystem::path folder = std::filesystem::path(dir.path()) / "support";
  // Has to name the same file that open() uses, since the tests read its bytes directly. Declared
  // after folder, from which it is built.
  std::filesystem::path file = folder / "system_db.sqlite";
};

// The first query makes the file with its one table at version 1; a file at
// version 1 is only read.
TEST_F(SystemFileTest, FirstQueryCreatesTheOneTableAndReopeningWritesNothing) {
  {
    auto db = open();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(db->systemOrganizations().select().empty());
    // The filter leaves out the index SQLite makes by itself for the text primary key.
    EXPECT_EQ(column0(*db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL"),
              std::vector<std::string>{storedForm(SystemDatabase::schemaStatements()[0])});
    EXPECT_EQ(scalar(*db, "PRAGMA user_version"), 1);
    EXPECT_EQ(scalar(*db, "PRAGMA foreign_keys"), 0) << "the system file adds no pragma";
    (void)db->systemOrganizations().insert(
        SystemOrganizationsCompanion::insert("id1", "Школа", "org_id1.sqlite", "key1"));
  }
  // Read after the block has destroyed the database, so the bytes are those left once the
  // connection is gone.
  const std::string bytes = readFile(file);
  {
    auto db = open();
    EXPECT_EQ(db->systemOrganizations().select().at(0).name, "Школа");
    EXPECT_EQ(scalar(*db, "SELECT total_changes()"), 0);
  }
  // Comparing bytes also catches what total_changes() does not count, such as writing the version
  // again.
  EXPECT_EQ(readFile(file), bytes);
}

// A file of any other version cannot be opened: every statement of the
// object fails the same way and the file keeps its bytes.
TEST_F(SystemFileTest, OtherVersionFailsEveryQueryAndKeepsTheFile) {
  {
    // The insert creates a proper version 1 file first. The version is changed through the same
    // object, whose own opening has already succeeded, so only the next object meets the 2.
    auto db = open();
    (void)db->systemOrganizations().insert(
        SystemOrganizationsCompanion::insert("id1", "Школа", "org_id1.sqlite", "key1"));
    (void)db->execute("PRAGMA user_version = 2");
  }
  const std::string bytes = readFile(file);

  auto db = open();
  std::string firstMessage;
  try {
    (void)db->systemOrganizations().select();
    // FAIL returns from the test, since without a first message the comparisons below would have
    // nothing to go by.
    FAIL() << "a version 2 file was opened";
  } catch (const StateError& e) {
    firstMessage = e.what();
  }
  // The message must name the version found in the file, here 2.
  EXPECT_NE(firstMessage.find("версии 2"), std::string::npos) << firstMessage;
  const std::vector<std::function<void()>> statements = {
      [&] { (void)db->systemOrganizations().select(); },
      [&] { (void)db->query("SELECT 1"); },
      [&] {
        (void)db->systemOrganizations().insert(
            SystemOrganizationsCompanion::insert("id2", "Клуб", "org_id2.sqlite", "key2"));
      },
      [&] { (void)db->execute("PRAGMA user_version = 1"); },
  };
  for (const auto& statement : statements) {
    try {
      statement();
      // Unlike FAIL above, this records the failure and lets the remaining statements be tried.
      ADD_FAILURE() << "a statement ran on a file of another version";
    } catch (const StateError& e) {
      // An equal text shows that the statements after the first fail for the same reason and not
      // with some later error of their own.
      EXPECT_EQ(e.what(), firstMessage);
    }
  }
  // Closes the database first, so that anything written on closing is part of the comparison.
  db.reset();
  EXPECT_EQ(readFile(file), bytes);
}

}  // namespace
}  // namespace klemvora
