// Opening encrypted database files: lazily, keyed, never in plain text, and
// with failures that stay put so a wrong key cannot damage a file.

#include "database/encrypted_connection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "database/sqlite_handle.h"
#include "database/test_support.h"
#include "platform/errors.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::TestDatabase;

const std::vector<std::string> kSchema = {"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT NOT NULL);"};

class EncryptedConnectionTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path folder = std::filesystem::path(dir.path()) / "support" / "app";
  std::filesystem::path file = folder / "system_db.sqlite";
};

// Making the object must not touch the disk; the first statement makes the
// folder, the file and keys it, so the bytes on disk are never plain SQLite.
TEST_F(EncryptedConnectionTest, OpensOnFirstStatementAndWritesNoPlainFile) {
  TestDatabase db(folder, "system_db", "a-key", kSchema);
  EXPECT_FALSE(std::filesystem::exists(folder));

  (void)db.execute("INSERT INTO notes (text) VALUES ('секрет')");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(db.openings, 1);
  db.close();

  const std::string bytes = readFile(file);
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_NE(bytes.substr(0, 15), "SQLite format 3");
  EXPECT_EQ(bytes.find("секрет"), std::string::npos);
}

// A quote inside the key is doubled in the pragma; the same key opens the
// file again, and its rows are there.
TEST_F(EncryptedConnectionTest, KeyWithQuoteOpensAndReopens) {
  const std::string key = "it's a 'key'";
  {
    TestDatabase db(folder, "org_1", key, kSchema);
    (void)db.execute("INSERT INTO notes (text) VALUES ('one')");
  }
  TestDatabase again(folder, "org_1", key, kSchema);
  Rows rows = again.query("SELECT text FROM notes");
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.row().text("text"), "one");
  EXPECT_EQ(keyStatement("key", key), "PRAGMA key = 'it''s a ''key''';");
}

// A wrong key fails with SQLITE_NOTADB on every statement of that object,
// leaves the file's bytes alone, and a new object with the right key opens it.
TEST_F(EncryptedConnectionTest, WrongKeyKeepsFailingAndChangesNothing) {
  {
    TestDatabase db(folder, "org_2", "right", kSchema);
    (void)db.execute("INSERT INTO notes (text) VALUES ('kept')");
  }
  const std::string before = readFile(folder / "org_2.sqlite");

  TestDatabase wrong(folder, "org_2", "wrong", kSchema);
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      (void)wrong.execute("SELECT count(*) FROM notes");
      FAIL() << "a wrong key opened the file";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.code(), SQLITE_NOTADB);
      EXPECT_EQ(e.extendedCode() & 0xFF, SQLITE_NOTADB);
    }
  }
  EXPECT_EQ(wrong.openings, 1) << "a failed opening must not be tried again on the same object";
  EXPECT_EQ(readFile(folder / "org_2.sqlite"), before);

  TestDatabase right(folder, "org_2", "right", kSchema);
  Rows rows = right.query("SELECT count(*) AS n FROM notes");
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.row().int64("n"), 1);
}

// An empty key would make the cipher library write a plain file: refused
// before anything is created.
TEST_F(EncryptedConnectionTest, RefusesEmptyOrBlankKey) {
  for (const std::string key : {"", "   ", "\n\t"}) {
    TestDatabase db(folder, "org_3", key, kSchema);
    EXPECT_THROW((void)db.execute("SELECT 1"), StateError) << "key '" << key << "'";
    EXPECT_FALSE(std::filesystem::exists(folder / "org_3.sqlite"));
  }
}

// A closed database answers with a state error and is not opened again.
TEST_F(EncryptedConnectionTest, ClosedDatabaseIsNotReopened) {
  TestDatabase db(folder, "org_4", "k", kSchema);
  (void)db.execute("SELECT 1");
  db.close();
  EXPECT_THROW((void)db.execute("SELECT 1"), StateError);
  EXPECT_FALSE(db.connection().isOpen());
  EXPECT_EQ(db.openings, 1);
}

// SQLite's failures arrive typed, with both codes and SQLite's own message.
TEST_F(EncryptedConnectionTest, SqliteErrorsCarryCodes) {
  TestDatabase db(folder, "org_5", "k", kSchema);
  (void)db.execute("INSERT INTO notes (id, text) VALUES (1, 'a')");
  try {
    (void)db.execute("INSERT INTO notes (id, text) VALUES (1, 'b')");
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
    EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: notes.id"), std::string::npos);
  }
  EXPECT_THROW((void)db.execute("SELEC nonsense"), DatabaseError);
}

// Key statements never reach an error text or log line.
TEST(KeyStatementScrubbing, RemovesEveryKeyPragma) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"near \"PRAGMA key = 'abc'\": syntax error", "near \"[key statement removed]"},
      {"pragma  REKEY='x'", "[key statement removed]"},
      {"PRAGMA main.key = 'x';", "[key statement removed]"},
      {"PRAGMA hexkey = \"00\"", "[key statement removed]"},
      {"PRAGMA user_version; PRAGMA key = 'k'", "PRAGMA user_version; [key statement removed]"},
      {"PRAGMA cipher; nothing secret", "PRAGMA cipher; nothing secret"},
  };
  for (const auto& c : cases) EXPECT_EQ(scrubKeyStatements(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace klemvora
