#include "database/app_database.h"

#include <array>
#include <utility>

#include "database/sqlite_handle.h"
#include "database/unicode_like.h"
#include "platform/errors.h"

namespace klemvora {

namespace {

// Read straight from the keyed connection: with a wrong key this is the
// first read of the file, and it fails with SQLITE_NOTADB.
int readUserVersion(sqlite3* db) {
  Statement stmt(db, "PRAGMA user_version;");
  return stmt.step() ? sqlite3_column_int(stmt.get(), 0) : 0;
}

// A file that must exist came up at version 0: empty, cut short or not ours.
// Giving it the schema would turn a damaged file into an empty one.
void refuseSchemaless(const EncryptedConnection& connection) {
  if (connection.creation() == FileCreation::kMayCreate) return;
  throw DamagedFileError(strCat("Файл ", connection.path().string(),
                                " пуст или не содержит таблиц Клемворы. Он оставлен без изменений; "
                                "восстановите его из копии."));
}

bool hasColumn(sqlite3* db, const SchemaColumn& column) {
  Statement info(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
  info.bind(1, SqlValue(std::string(column.table)));
  info.bind(2, SqlValue(std::string(column.name)));
  return info.step();
}

// The index's statement, made to leave an index of that name as it is.
std::string ifNotExists(const SchemaIndex& index) {
  constexpr std::string_view create = "CREATE INDEX ";
  return strCat(create, "IF NOT EXISTS ", index.sql.substr(create.size()));
}

void writeVersion(sqlite3* db, int version) {
  executeSql(db, strCat("PRAGMA user_version = ", std::to_string(version), ";"));
}

}  // namespace

// ---------------------------------------------------------------------------
// SystemDatabase

SystemDatabase::SystemDatabase(std::unique_ptr<EncryptedConnection> connection) : Database(std::move(connection)) {}

SystemDatabase::~SystemDatabase() { close(); }

const std::vector<std::string>& SystemDatabase::schemaStatements() {
  static const std::vector<std::string> statements = {SystemOrganizationsTable::createTableStatement()};
  return statements;
}

void SystemDatabase::onOpen(sqlite3* db) {
  const int version = readUserVersion(db);
  if (version == kSystemSchemaVersion) return;
  if (version != 0) {
    // Written by another version of the program: touch nothing.
    throw StateError(strCat("Нет способа обновить схему системной базы данных с версии ", std::to_string(version),
                            " до версии ", std::to_string(kSystemSchemaVersion)));
  }
  refuseSchemaless(connection());
  transaction([&] {
    for (const std::string& statement : schemaStatements()) executeSql(db, statement);
    writeVersion(db, kSystemSchemaVersion);
  });
}

// ---------------------------------------------------------------------------
// TenantDatabase

TenantDatabase::TenantDatabase(std::string stem, std::string key)
    : Database(openEncryptedDatabase(std::move(stem), std::move(key)), updatePropagationRules()) {}

TenantDatabase::TenantDatabase(std::filesystem::path folder, std::string stem, std::string key,
                               FileCreation creation)
    : Database(openEncryptedDatabase(std::move(folder), std::move(stem), std::move(key), creation),
               updatePropagationRules()) {}

TenantDatabase::~TenantDatabase() { close(); }

std::span<const SchemaIndex> TenantDatabase::indexes() {
  static constexpr std::array kIndexes = {
      studentsIsDeletedIdx,
      studentsReferrerIdIdx,
      studentsNameSortIdx,
      studentPhonesStudentIdIdx,
      ticketTemplatesNameIdx,
      ticketTemplatesIsDeletedIdx,
      ticketTemplatesStatusIdx,
      ticketsCreatedAtIdx,
      ticketsStartDateIdx,
      ticketsLastDateIdx,
      ticketsIsDeletedIdx,
      ticketStudentsTicketIdIdx,
      ticketStudentsStudentIdIdx,
      ticketStudentsIsDeletedIdx,
      studentMoneyTransactionsIsDeletedIdx,
      studentMoneyTransactionsCreatedAtIdx,
      studentMoneyTransactionsStudentIdIdx,
      studentMoneyTransactionsTicketIdIdx,
      studentBonusTransactionsIsDeletedIdx,
      studentBonusTransactionsCreatedAtIdx,
      studentBonusTransactionsStudentIdIdx,
      studentBonusTransactionsTicketIdIdx,
      classesStartAtIdx,
      classesSeriesIdIdx,
      attendedClassesClassIdIdx,
      attendedClassesTicketIdIdx,
      attendedClassesStudentIdIdx,
      attendedClassesClassStartAtIdx,
      attendedClassesIsDeletedIdx,
      attendedClassesTicketUsageIdx,
      studentsNameSearchIdx,
  };
  static_assert(kIndexes.size() == 31);
  return kIndexes;
}

std::span<const SchemaColumn> TenantDatabase::addedColumns() {
  static constexpr std::array kColumns = {studentsNameFolded};
  return kColumns;
}

std::string TenantDatabase::addColumnStatement(const SchemaColumn& column) {
  return strCat("ALTER TABLE ", column.table, " ADD COLUMN ", column.name, " ", column.definition);
}

// AFTER triggers, as a BEFORE trigger cannot change the row being written.
// The inner UPDATE sets the folded names only, which fires neither trigger
// again. A new file and an upgraded one run the same statements.
const std::vector<std::string>& TenantDatabase::triggerStatements() {
  static const std::vector<std::string> statements = [] {
    constexpr std::string_view fold =
        " BEGIN UPDATE students SET name_folded = fold_case(NEW.first_name) || char(10) || "
        "fold_case(COALESCE(NEW.last_name, '')) WHERE rowid = NEW.rowid; END";
    return std::vector<std::string>{
        strCat("CREATE TRIGGER IF NOT EXISTS students_name_folded_insert AFTER INSERT ON students FOR EACH ROW",
               fold),
        strCat("CREATE TRIGGER IF NOT EXISTS students_name_folded_update AFTER UPDATE OF first_name, last_name ON "
               "students FOR EACH ROW",
               fold),
    };
  }();
  return statements;
}

const std::vector<std::string>& TenantDatabase::tableStatements() {
  static const std::vector<std::string> statements = {
      OrganizationMetasTable::createTableStatement(),
      StudentsTable::createTableStatement(),
      StudentPhonesTable::createTableStatement(),
      TicketTemplatesTable::createTableStatement(),
      TicketsTable::createTableStatement(),
      TicketStudentsTable::createTableStatement(),
      StudentMoneyTransactionsTable::createTableStatement(),
      StudentBonusTransactionsTable::createTableStatement(),
      PartnerSettingsTable::createTableStatement(),
      ClassesTable::createTableStatement(),
      AttendedClassesTable::createTableStatement(),
  };
  return statements;
}

const std::vector<std::string>& TenantDatabase::schemaStatements() {
  static const std::vector<std::string> statements = [] {
    std::vector<std::string> all = tableStatements();
    for (const SchemaColumn& column : addedColumns()) all.push_back(addColumnStatement(column));
    for (const SchemaIndex& index : indexes()) all.emplace_back(index.sql);
    for (const std::string& trigger : triggerStatements()) all.push_back(trigger);
    return all;
  }();
  return statements;
}

const std::vector<TenantDatabase::Migration>& TenantDatabase::migrations() {
  static const std::vector<Migration> steps = {
      // Check-in pages count each ticket's used visits from this index.
      {1,
       {},
       {"CREATE INDEX IF NOT EXISTS attended_classes_ticket_usage_idx ON attended_classes "
        "(ticket_id, is_deleted, class_id)"}},
      // Name searches compare folded names: the columns, filled for the
      // students already there, their index and the triggers that keep them.
      {2,
       {studentsNameFolded},
       [] {
         std::vector<std::string> statements = {
             "UPDATE students SET name_folded = fold_case(first_name) || char(10) || "
             "fold_case(COALESCE(last_name, ''))",
             ifNotExists(studentsNameSearchIdx)};
         for (const std::string& trigger : triggerStatements()) statements.push_back(trigger);
         return statements;
       }()},
  };
  return steps;
}

const std::vector<PropagationRule>& TenantDatabase::updatePropagationRules() {
  using enum UpdateKind;
  static const std::vector<PropagationRule> rules = {
      // A removed student clears referrer_id of the students it referred.
      {"students", kDelete, "students", kUpdate},
      // ON UPDATE CASCADE follows a change of the parent's id only: an edit
      // or a soft deletion (is_deleted) of a student, ticket or class leaves
      // the rows that name it as they were.
      {"students", kKeyUpdate, "students", kUpdate},
      {"students", kDelete, "student_phones", kDelete},
      {"students", kKeyUpdate, "student_phones", kUpdate},
      {"students", kKeyUpdate, "ticket_students", kUpdate},
      {"tickets", kKeyUpdate, "ticket_students", kUpdate},
      {"students", kKeyUpdate, "student_money_transactions", kUpdate},
      {"tickets", kKeyUpdate, "student_money_transactions", kUpdate},
      {"students", kKeyUpdate, "student_bonus_transactions", kUpdate},
      {"tickets", kKeyUpdate, "student_bonus_transactions", kUpdate},
      {"classes", kDelete, "attended_classes", kDelete},
      {"classes", kKeyUpdate, "attended_classes", kUpdate},
      {"tickets", kDelete, "attended_classes", kDelete},
      {"tickets", kKeyUpdate, "attended_classes", kUpdate},
      {"students", kDelete, "attended_classes", kDelete},
      {"students", kKeyUpdate, "attended_classes", kUpdate},
  };
  return rules;
}

void TenantDatabase::onOpen(sqlite3* db) {
  const int version = readUserVersion(db);
  // SQLite ignores this pragma inside a transaction, so it comes first.
  executeSql(db, "PRAGMA foreign_keys = ON;");
  // Every page read from the file goes through the cipher again. SQLite's
  // default cache (2 MiB) holds less than the students of a large
  // organization, so each list page and keystroke would decrypt most of them
  // anew; 32 MiB keeps them, and is taken only as pages are read.
  executeSql(db, "PRAGMA cache_size = -32768;");
  // Plans never depend on the values bound to a statement. Otherwise SQLite
  // builds a statement's plan around the number bound to its LIMIT, and
  // binding the next call's values (the same page size again) discards that
  // plan: every page of a list, read through a cached statement, would be
  // parsed and planned anew. The plans stay the ones EXPLAIN QUERY PLAN shows.
  checkSqlite(db, sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr));
  // Name searches fold case in every alphabet, Cyrillic included.
  registerUnicodeLike(db);
  if (version == 0) {
    refuseSchemaless(connection());
    transaction([&] {
      for (const std::string& statement : schemaStatements()) executeSql(db, statement);
      const std::string global(PartnerSettings::kGlobalId);
      if (partnerSettings().select("WHERE \"id\" = ?", {global}).empty()) {
        PartnerSettingsCompanion settings;
        settings.id = global;
        settings.percent = std::int64_t{0};
        settings.maxDays = std::int64_t{0};
        const DateTime now = currentDateTime();
        settings.createdAt = now;
        settings.updatedAt = now;
        (void)partnerSettings().insert(settings);
      }
      writeVersion(db, kTenantSchemaVersion);
    });
  } else if (version < kTenantSchemaVersion) {
    transaction([&] {
      for (const Migration& step : migrations()) {
        if (step.from < version) continue;
        for (const SchemaColumn& column : step.columns) {
          if (!hasColumn(db, column)) executeSql(db, addColumnStatement(column));
        }
        for (const std::string& statement : step.statements) executeSql(db, statement);
      }
      writeVersion(db, kTenantSchemaVersion);
    });
  }
  // A file above the current version was written by a newer program. There
  // is nothing to upgrade, and writing ours over its version would hide that
  // from the program that made it; it is used as it is.
}

}  // namespace klemvora
