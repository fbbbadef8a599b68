// The organization registry on a temporary folder: creating writes the
// tenant file first and the system row last and cleans up after a failure;
// renaming writes both names; name checks fold Unicode case; deleting removes
// the row and every file, closing a connection that is still open; opening
// never makes a file; restoring encrypts a plain copy under a new id and key.

#include "features/organizations/data/system_organizations_repository.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "database/sqlite_handle.h"
#include "database/unicode_like.h"
#include "features/organizations/domain/organization_form_validator.h"
#include "features/organizations/organizations_test_support.h"
#include "features/students/data/student_repository.h"
#include "platform/errors.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

using testing::drainMainLoop;
using testing::OrganizationsWorld;
using testing::readMeta;

class SystemOrganizationsRepositoryTest : public ::testing::Test {
 protected:
  OrganizationsWorld world;
  SystemOrganizationsRepository& repository = world.repository;

  std::vector<SystemOrganization> systemRows() { return world.system->systemOrganizations().select(); }
  SystemOrganization systemRow(const std::string& id) {
    auto rows = world.system->systemOrganizations().select("WHERE \"id\" = ?", {id});
    EXPECT_EQ(rows.size(), 1u);
    return rows.at(0);
  }
  void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }
};

TEST_F(SystemOrganizationsRepositoryTest, CreateFillsTheTenantFileBeforeTheSystemRowIsWritten) {
  // When the system row is written, the tenant file must already hold its
  // metadata, under its temporary name, and no connection to it may be left
  // open. It takes its own name only once the row is committed.
  bool checkedAtSystemWrite = false;
  QueryWatch listener = world.system->listenToUpdates([&](const std::vector<TableUpdate>& updates) {
    if (updates.empty() || updates.front().table != "system_organizations") return;
    const auto files = world.tenantFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(world.open->openCount(world.folder / files[0]), 0);
    const std::string id = files[0].substr(4, 36);
    EXPECT_EQ(files[0], "org_" + id + ".partial.sqlite");
    // The key is in the row that is being written; read it from the row.
    const SystemOrganization row = systemRow(id);
    TenantDatabase partial(world.folder, SystemOrganizationsRepository::partialStemOf(id), row.encryptionKey,
                           FileCreation::kMustExist);
    const auto metas = partial.organizationMetas().select();
    ASSERT_EQ(metas.size(), 1u);
    EXPECT_EQ(metas.front().name, "Студия танцев");
    partial.close();
    checkedAtSystemWrite = true;
  });

  const auto before = currentDateTime();
  const std::string id = repository.create("  Студия танцев \t");
  EXPECT_TRUE(checkedAtSystemWrite);
  EXPECT_TRUE(isUuidV7(id)) << id;

  const SystemOrganization row = systemRow(id);
  EXPECT_EQ(row.name, "Студия танцев");
  EXPECT_EQ(row.dbFileName, "org_" + id + ".sqlite");
  EXPECT_EQ(row.encryptionKey.size(), 44u);
  EXPECT_EQ(row.encryptionKey.back(), '=');
  EXPECT_EQ(world.tenantFiles(), std::vector<std::string>{"org_" + id + ".sqlite"})
      << "no journal or other file is left behind";

  const auto meta = readMeta(world, id, row.encryptionKey);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->id, 1);
  EXPECT_EQ(meta->name, "Студия танцев");
  ASSERT_EQ(meta->organizationSeed.size(), 32u);
  EXPECT_FALSE(std::ranges::all_of(meta->organizationSeed, [](std::uint8_t b) { return b == 0; }))
      << "the stored seed is the random one, not the wiped buffer";
  EXPECT_GE(meta->createdAt, before);
  EXPECT_LE(meta->createdAt, currentDateTime());

  // The file is encrypted with the row's key: the wrong key cannot read it.
  TenantDatabase wrong(world.folder, SystemOrganizationsRepository::stemOf(id), "another-key");
  EXPECT_THROW((void)wrong.organizationMetas().select(), DatabaseError);
}

TEST_F(SystemOrganizationsRepositoryTest, TwoCreationsGiveTwoOrganizationsInTheOrderOfCreation) {
  const std::string a = repository.create("Альфа");
  const std::string b = repository.create("Бета");
  EXPECT_NE(a, b);
  const auto rows = systemRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, a);
  EXPECT_EQ(rows[1].id, b);
  EXPECT_NE(rows[0].encryptionKey, rows[1].encryptionKey);
  EXPECT_EQ(world.tenantFiles(), (std::vector<std::string>{"org_" + a + ".sqlite", "org_" + b + ".sqlite"}));
}

// The system row cannot be written: the tenant file, already made and
// filled, is removed again, and the list is unchanged.
TEST_F(SystemOrganizationsRepositoryTest, AFailedSystemWriteRemovesTheNewTenantFile) {
  const std::string kept = repository.create("Останется");
  (void)world.system->execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON system_organizations BEGIN SELECT RAISE(ABORT, 'refused'); END");
  try {
    (void)repository.create("Не получится");
    FAIL() << "the failure must reach the caller";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
  }
  EXPECT_EQ(world.tenantFiles(), std::vector<std::string>{"org_" + kept + ".sqlite"});
  ASSERT_EQ(systemRows().size(), 1u);
  EXPECT_EQ(systemRows()[0].id, kept);
}

TEST_F(SystemOrganizationsRepositoryTest, ANameTheRowsRefuseLeavesNothingBehind) {
  EXPECT_THROW((void)repository.create(std::string(201, 'a')), InvalidDataError);
  EXPECT_THROW((void)repository.create("   "), InvalidDataError);
  EXPECT_TRUE(world.tenantFiles().empty());
  EXPECT_TRUE(systemRows().empty());
  // 200 characters of Cyrillic (UTF-16 units, not bytes) are accepted.
  std::string longest;
  for (int i = 0; i < 200; ++i) longest += "я";
  EXPECT_NO_THROW((void)repository.create(longest));
}

TEST_F(SystemOrganizationsRepositoryTest, GetByIdGivesTheEntityOrNone) {
  const std::string id = repository.create("Клуб");
  const auto found = repository.getById(id);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->id, id);
  EXPECT_EQ(found->name, "Клуб");
  EXPECT_EQ(found->encryptionKey, systemRow(id).encryptionKey);
  EXPECT_FALSE(repository.getById(generateUuidV7()).has_value());
  EXPECT_FALSE(repository.getById("").has_value());
}

TEST_F(SystemOrganizationsRepositoryTest, RenameWritesBothNames) {
  const std::string id = repository.create("Старое имя");
  auto db = repository.openTenantDatabase(*repository.getById(id));
  EXPECT_TRUE(repository.update(id, "  Новое имя  ", *db));
  EXPECT_EQ(systemRow(id).name, "Новое имя");
  EXPECT_EQ(db->organizationMetas().select().at(0).name, "Новое имя");

  try {
    (void)repository.update(id, " \t ", *db);
    FAIL();
  } catch (const InvalidDataError& e) {
    EXPECT_STREQ(e.what(), "Название организации не может быть пустым");
  }
  EXPECT_EQ(systemRow(id).name, "Новое имя");
}

TEST_F(SystemOrganizationsRepositoryTest, RenameGivesFalseWhenARowIsMissing) {
  const std::string id = repository.create("Имя");
  auto db = repository.openTenantDatabase(*repository.getById(id));

  // No system row: the tenant name is written, the answer is false.
  EXPECT_FALSE(repository.update(generateUuidV7(), "Другое", *db));
  EXPECT_EQ(db->organizationMetas().select().at(0).name, "Другое");

  // No metadata row: nothing is written to the system list.
  (void)db->execute("DELETE FROM organization_metas");
  EXPECT_FALSE(repository.update(id, "Третье", *db));
  EXPECT_EQ(systemRow(id).name, "Имя");
}

TEST_F(SystemOrganizationsRepositoryTest, NameTakenFoldsUnicodeCaseAndTrims) {
  const std::string cyrillic = repository.create("Студия ЁЖИК");
  const std::string latin = repository.create("Dance STUDIO");
  struct Case {
    const char* name;
    std::string exclude;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"  студия ёжик  ", "", true},
      {"СТУДИЯ ЁЖИК", latin, true},
      {"студия ёжик", cyrillic, false},  // only the organization left out has it
      {"\tdance studio\n", "", true},
      {"dance studio", latin, false},
      {"студия ежик", "", false},  // Ё and Е are different letters
      {"Студия", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repository.isNameTaken(c.name, c.exclude), c.taken) << c.name << " without " << c.exclude;
  }
}

TEST_F(SystemOrganizationsRepositoryTest, DeleteRemovesTheRowTheFileAndItsCompanions) {
  const std::string gone = repository.create("Удаляемая");
  const std::string kept = repository.create("Остаётся");
  const auto file = world.fileOf(gone);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) touch(file.string() + suffix);

  repository.hardDelete(gone);
  EXPECT_FALSE(repository.getById(gone).has_value());
  EXPECT_EQ(world.tenantFiles(), std::vector<std::string>{"org_" + kept + ".sqlite"});

  // Without companions, and for an id that names nothing, it succeeds too.
  repository.hardDelete(kept);
  repository.hardDelete(generateUuidV7());
  EXPECT_TRUE(world.tenantFiles().empty());
  EXPECT_TRUE(systemRows().empty());
}

// A connection still open on the organization is closed before its files go:
// left open, its next write would bring a journal back into the folder.
TEST_F(SystemOrganizationsRepositoryTest, DeleteClosesAConnectionThatIsStillOpen) {
  const std::string id = repository.create("Открытая");
  auto db = repository.openTenantDatabase(*repository.getById(id));
  ASSERT_EQ(db->organizationMetas().select().size(), 1u);
  ASSERT_EQ(world.open->openCount(world.fileOf(id)), 1);

  repository.hardDelete(id);
  EXPECT_TRUE(db->isClosed());
  EXPECT_THROW((void)db->organizationMetas().select(), StateError);
  EXPECT_TRUE(world.tenantFiles().empty());
}

TEST_F(SystemOrganizationsRepositoryTest, OpeningAnOrganizationWhoseFileIsGoneFailsAndMakesNoFile) {
  const std::string id = repository.create("Пропавшая");
  std::filesystem::remove(world.fileOf(id));
  try {
    (void)repository.openTenantDatabase(*repository.getById(id));
    FAIL();
  } catch (const StateError& e) {
    EXPECT_NE(std::string(e.what()).find("Файл базы данных организации не найден"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(world.tenantFiles().empty());
}

TEST_F(SystemOrganizationsRepositoryTest, WatchAllFollowsCreateRenameAndDelete) {
  std::vector<std::vector<std::string>> seen;
  Subscription subscription = repository.watchAll().listen({[&](const std::vector<OrganizationEntity>& list) {
                                                              std::vector<std::string> names;
                                                              for (const auto& o : list) names.push_back(o.name);
                                                              seen.push_back(names);
                                                            },
                                                            [](std::exception_ptr) { FAIL(); }});
  drainMainLoop();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen.back().empty());

  const std::string a = repository.create("Первая");
  const std::string b = repository.create("Вторая");
  drainMainLoop();
  EXPECT_EQ(seen.back(), (std::vector<std::string>{"Первая", "Вторая"}));

  {
    auto db = repository.openTenantDatabase(*repository.getById(a));
    ASSERT_TRUE(repository.update(a, "Первая+", *db));
  }
  drainMainLoop();
  EXPECT_EQ(seen.back(), (std::vector<std::string>{"Первая+", "Вторая"}));

  repository.hardDelete(b);
  drainMainLoop();
  EXPECT_EQ(seen.back(), (std::vector<std::string>{"Первая+"}));

  const auto count = seen.size();
  subscription.cancel();
  (void)repository.create("Третья");
  drainMainLoop();
  EXPECT_EQ(seen.size(), count);
}

// A crash between a rename's two writes leaves the organization's own name
// new and the list's old: the organization's name wins as soon as it is
// read for its pages.
TEST_F(SystemOrganizationsRepositoryTest, AnInterruptedRenameIsCompletedWhenTheOrganizationIsRead) {
  const std::string id = repository.create("Старое");
  auto db = repository.openTenantDatabase(*repository.getById(id));
  OrganizationMetasCompanion meta;
  meta.name = "Новое";
  ASSERT_EQ(db->organizationMetas().update(meta, "\"id\" = 1"), 1);
  ASSERT_EQ(repository.getById(id)->name, "Старое");

  std::optional<std::string> shown;
  Subscription subscription = repository.watchMeta(db, id).listen(
      {[&](const std::optional<OrganizationMetaEntity>& row) { shown = row ? row->name : ""; }, nullptr});
  drainMainLoop();
  EXPECT_EQ(shown, "Новое");
  EXPECT_EQ(repository.getById(id)->name, "Новое");
}

TEST_F(SystemOrganizationsRepositoryTest, WatchMetaFollowsRenameAndAMissingRow) {
  const std::string id = repository.create("Мета");
  auto db = repository.openTenantDatabase(*repository.getById(id));
  std::vector<std::optional<std::string>> names;
  Subscription subscription = repository.watchMeta(db).listen(
      {[&](const std::optional<OrganizationMetaEntity>& meta) {
         names.push_back(meta ? std::optional(meta->name) : std::nullopt);
       },
       nullptr});
  drainMainLoop();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.back(), "Мета");

  ASSERT_TRUE(repository.update(id, "Мета 2", *db));
  drainMainLoop();
  EXPECT_EQ(names.back(), "Мета 2");

  (void)db->organizationMetas().deleteWhere("\"id\" = 1");
  drainMainLoop();
  EXPECT_EQ(names.back(), std::nullopt);
}

// ------------------------------------------------------------- restoring

// The bytes of a plain tenant database file, as a backup holds them.
std::vector<std::uint8_t> plainTenantBytes(const std::filesystem::path& folder, bool withMetas = true,
                                           bool withMetasRow = true) {
  std::filesystem::create_directories(folder);
  const auto path = folder / "plain.sqlite";
  {
    sqlite3* raw = nullptr;
    checkSqlite(raw, sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    SqliteHandle db(raw);
    // The schema's triggers fold the students' names, as the program's own
    // connections do.
    registerUnicodeLike(raw);
    for (const auto& statement : TenantDatabase::schemaStatements()) {
      if (!withMetas && statement.find("\"organization_metas\"") != std::string::npos) continue;
      executeSql(raw, statement);
    }
    if (withMetas && withMetasRow) {
      executeSql(raw,
                 "INSERT INTO organization_metas (id, name, organization_seed, created_at) "
                 "VALUES (1, 'Из копии', x'0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20', 1700000000)");
    }
    executeSql(raw,
               "INSERT INTO students (id, first_name, gender, created_at, updated_at, is_deleted) "
               "VALUES ('s1', 'Анна', 0, 1700000000, 1700000000, 0)");
    executeSql(raw, "PRAGMA user_version = 1;");
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(path);
  return bytes;
}

TEST_F(SystemOrganizationsRepositoryTest, RestoreMakesANewEncryptedOrganizationFromPlainBytes) {
  const std::string existing = repository.create("Есть");
  const auto bytes = plainTenantBytes(std::filesystem::path(world.dir.path()) / "backup");
  const std::string id = repository.restoreFromDecryptedBytes("Восстановленная", bytes);
  EXPECT_TRUE(isUuidV7(id));
  EXPECT_NE(id, existing);

  const SystemOrganization row = systemRow(id);
  EXPECT_EQ(row.name, "Восстановленная");
  EXPECT_EQ(row.dbFileName, "org_" + id + ".sqlite");
  EXPECT_EQ(row.encryptionKey.size(), 44u);
  EXPECT_NE(row.encryptionKey, systemRow(existing).encryptionKey);

  // The file is encrypted: without a key SQLite cannot read it.
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(world.fileOf(id).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    SqliteHandle plain(raw);
    EXPECT_THROW(executeSql(raw, "SELECT count(*) FROM sqlite_master"), DatabaseError);
  }
  auto db = repository.openTenantDatabase(*repository.getById(id));
  const auto meta = db->organizationMetas().select().at(0);
  EXPECT_EQ(meta.name, "Восстановленная");
  EXPECT_EQ(meta.createdAt, DateTime(std::chrono::seconds(1700000000))) << "the copy's creation time stays";
  EXPECT_EQ(meta.organizationSeed.front(), 1);
  EXPECT_EQ(meta.organizationSeed.size(), 32u);
  EXPECT_EQ(db->students().select().size(), 1u);
}

// A copy from the version that had no folded names (its tables and thirty
// indexes) is brought up to date when restored: its students are found by a
// search in another case.
TEST_F(SystemOrganizationsRepositoryTest, RestoringAVersionTwoCopyUpgradesItAndItsStudentsAreFound) {
  const auto folder = std::filesystem::path(world.dir.path()) / "backup";
  std::filesystem::create_directories(folder);
  const auto path = folder / "version2.sqlite";
  {
    sqlite3* raw = nullptr;
    checkSqlite(raw, sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    SqliteHandle db(raw);
    for (const auto& statement : TenantDatabase::tableStatements()) executeSql(raw, statement);
    for (const SchemaIndex& index : TenantDatabase::indexes().first(30)) executeSql(raw, std::string(index.sql));
    executeSql(raw,
               "INSERT INTO organization_metas (id, name, organization_seed, created_at) VALUES (1, 'Старая', "
               "x'0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20', 1700000000);"
               "INSERT INTO students (id, first_name, last_name, gender, created_at, updated_at) VALUES "
               "('s1', 'Ёлка', 'ЗИМНЯЯ', 0, 1700000000, 1700000000), ('s2', 'Ivan', NULL, 0, 1700000000, 1700000000);"
               "PRAGMA user_version = 2;");
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});

  const std::string id = repository.restoreFromDecryptedBytes("Из старой копии", bytes);
  auto db = repository.openTenantDatabase(*repository.getById(id));
  Rows version = db->query("PRAGMA user_version");
  ASSERT_TRUE(version.next());
  EXPECT_EQ(version.row().int64At(0), kTenantSchemaVersion);
  const StudentRepository students(db, generateUuidV7);
  const std::vector<StudentModel> found = students.searchStudents("зимн", {}, false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "s1");
  EXPECT_EQ(students.searchStudents("IVAN", {}, false).size(), 1u);
}

TEST_F(SystemOrganizationsRepositoryTest, AFailedRestoreLeavesNeitherFileNorRow) {
  const std::vector<std::uint8_t> garbage(4096, 0x5A);
  EXPECT_ANY_THROW((void)repository.restoreFromDecryptedBytes("Мусор", garbage));
  const auto noMetas = plainTenantBytes(std::filesystem::path(world.dir.path()) / "backup", false);
  EXPECT_ANY_THROW((void)repository.restoreFromDecryptedBytes("Без метаданных", noMetas));
  EXPECT_TRUE(world.tenantFiles().empty());
  EXPECT_TRUE(systemRows().empty());
  // Nothing of the plain copies stays on disk either.
  for (const auto& entry : std::filesystem::directory_iterator(repository.folder())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("restore-")) << entry.path();
  }
}

// A partly written file left behind by a crash in the middle of a restore is
// removed at the next start, older builds' temporary names too.
TEST_F(SystemOrganizationsRepositoryTest, LeftoversOfARestoreAreRemoved) {
  const auto folder = std::filesystem::path(repository.folder());
  const auto stale = folder / "restore-0000.tmp";
  const auto partial = folder / "org_0000.partial.sqlite";
  std::filesystem::create_directories(folder);
  std::ofstream(stale) << "SQLite format 3";
  std::ofstream(partial) << "SQLite format 3";
  const auto bytes = plainTenantBytes(std::filesystem::path(world.dir.path()) / "backup");
  const std::string id = repository.restoreFromDecryptedBytes("После сбоя", bytes);
  EXPECT_TRUE(std::filesystem::exists(stale)) << "a restore leaves other restores' files alone";
  EXPECT_TRUE(std::filesystem::exists(partial));
  EXPECT_EQ(SystemOrganizationsRepository::finishInterruptedChanges(*world.system, folder), 2);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_FALSE(std::filesystem::exists(partial));
  EXPECT_TRUE(std::filesystem::exists(world.fileOf(id)));
  EXPECT_EQ(world.tenantFiles(), std::vector<std::string>{"org_" + id + ".sqlite"});
}

TEST(OrganizationFormValidator, NameIsRequiredAndAtMost200Characters) {
  EXPECT_EQ(OrganizationFormValidator::validateName(std::nullopt), "Обязательно для заполнения");
  EXPECT_EQ(OrganizationFormValidator::validateName("  \t "), "Обязательно для заполнения");
  std::string name;
  for (int i = 0; i < 200; ++i) name += "ж";
  EXPECT_EQ(OrganizationFormValidator::validateName("  " + name + "  "), std::nullopt);
  EXPECT_EQ(OrganizationFormValidator::validateName(name + "ж"), "Максимальная длина — 200 символов");
}

}  // namespace
}  // namespace klemvora
