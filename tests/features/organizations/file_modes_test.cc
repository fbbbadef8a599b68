// The data folder and every database file are the user's alone, whatever the
// umask: nobody else on the machine may list the organizations or copy their
// files for an offline attack.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "database/data_folder.h"
#include "database/sqlite_handle.h"
#include "features/organizations/organizations_test_support.h"

namespace klemvora {
namespace {

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A plain copy of an organization's database, as a backup holds it.
std::vector<std::uint8_t> plainCopy(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const auto path = folder / "plain.sqlite";
  {
    sqlite3* raw = nullptr;
    checkSqlite(raw, sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    SqliteHandle db(raw);
    for (const auto& statement : TenantDatabase::schemaStatements()) executeSql(raw, statement);
    executeSql(raw, "PRAGMA user_version = 1;");
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(path);
  return bytes;
}

// The loosest usual umask, put back when the test ends.
class LooseUmask : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = ::umask(022); }
  void TearDown() override { ::umask(previous_); }

 private:
  mode_t previous_ = 0;
};

TEST_F(LooseUmask, DataFolderIsMadePrivateAndAnOpenOneIsTightened) {
  testing::TempDir dir;
  const std::filesystem::path made = std::filesystem::path(dir.path()) / "new" / "app";
  prepareDataFolder(made);
  EXPECT_EQ(modeOf(made), 0700u);

  const std::filesystem::path old = std::filesystem::path(dir.path()) / "old";
  std::filesystem::create_directories(old);
  ::chmod(old.c_str(), 0755);
  std::ofstream(old / "system_db.sqlite") << "bytes";
  ::chmod((old / "system_db.sqlite").c_str(), 0644);
  prepareDataFolder(old);
  EXPECT_EQ(modeOf(old), 0700u);
  EXPECT_EQ(modeOf(old / "system_db.sqlite"), 0644u) << "files are left to their folder's protection";
}

TEST_F(LooseUmask, EveryDatabaseFileIsWrittenForTheUserAlone) {
  testing::OrganizationsWorld world;
  const std::string created = world.repository.create("Создана");
  auto db = world.repository.openTenantDatabase(*world.repository.getById(created));
  ASSERT_TRUE(world.repository.update(created, "Переименована", *db));
  const auto bytes = plainCopy(std::filesystem::path(world.dir.path()) / "backup");
  const std::string restored = world.repository.restoreFromDecryptedBytes("Восстановлена", bytes);

  EXPECT_EQ(modeOf(world.folder), 0700u);
  for (const auto& entry : std::filesystem::directory_iterator(world.folder)) {
    EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path().filename();
  }
  EXPECT_EQ(modeOf(world.fileOf(created)), 0600u);
  EXPECT_EQ(modeOf(world.fileOf(restored)), 0600u);
  EXPECT_EQ(modeOf(world.folder / "system_db.sqlite"), 0600u);
}

}  // namespace
}  // namespace klemvora
