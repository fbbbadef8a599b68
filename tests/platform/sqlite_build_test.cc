// The SQLite we build must be the encrypting one: a keyed file holds no
// plain SQLite header, so the data on disk is unreadable without the key.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace {

TEST(SqliteBuild, AnswersCipherPragmaAndEncryptsKeyedFiles) {
  klemvora::testing::TempDir dir;
  const std::string path = dir.file("keyed.sqlite");

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  bool cipherRow = false;
  auto setFlag = [](void* flag, int, char**, char**) {
    *static_cast<bool*>(flag) = true;
    return 0;
  };
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA cipher;", setFlag, &cipherRow, nullptr), SQLITE_OK);
  EXPECT_TRUE(cipherRow) << "PRAGMA cipher; returned no row: this SQLite cannot encrypt";
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA key = 'k''ey';", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('секрет');", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  std::ifstream file(path, std::ios::binary);
  std::string head(16, '\0');
  file.read(head.data(), 16);
  ASSERT_EQ(file.gcount(), 16);
  EXPECT_NE(head, std::string("SQLite format 3\0", 16));

  // Foreign keys are off unless a connection turns them on.
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  int foreignKeys = -1;
  auto readInt = [](void* out, int, char** values, char**) {
    *static_cast<int*>(out) = std::stoi(values[0]);
    return 0;
  };
  sqlite3_exec(db, "PRAGMA foreign_keys;", readInt, &foreignKeys, nullptr);
  EXPECT_EQ(foreignKeys, 0);
  sqlite3_close(db);
}

}  // namespace
