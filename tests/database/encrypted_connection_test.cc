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

// The cipher's settings a file is written with; -1 leaves one at its default.
struct CipherSettings {
  const char* name;
  const char* cipher;
  int rounds;
  int legacy;
};

// A plain connection to `file` under `settings`, the way the cipher library
// is used without this layer.
SqliteHandle openWith(const std::filesystem::path& file, const CipherSettings& settings) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  SqliteHandle db(raw);
  checkSqlite(raw, rc);
  if (settings.cipher != nullptr) {
    EXPECT_EQ(sqlite3mc_config(raw, "cipher", sqlite3mc_cipher_index(settings.cipher)),
              sqlite3mc_cipher_index(settings.cipher));
  }
  const char* cipher = settings.cipher != nullptr ? settings.cipher : "chacha20";
  if (settings.rounds >= 0) {
    EXPECT_EQ(sqlite3mc_config_cipher(raw, cipher, "kdf_iter", settings.rounds), settings.rounds);
  }
  if (settings.legacy >= 0) {
    EXPECT_EQ(sqlite3mc_config_cipher(raw, cipher, "legacy", settings.legacy), settings.legacy);
  }
  return db;
}

std::int64_t countNotes(sqlite3* db) {
  Statement count(db, "SELECT count(*) FROM notes;");
  EXPECT_TRUE(count.step());
  return sqlite3_column_int64(count.get(), 0);
}

// keyFile derives the key itself for a file that has its salt, and must
// come to the cipher's own key every time: for every kind of passphrase, and
// under settings other than the defaults, where it leaves the derivation to
// the cipher. Each file is made by "PRAGMA key" and opened again by keyFile,
// then the other way round.
TEST(KeyFile, OpensWhatTheCiphersOwnDerivationWroteAndTheOtherWayRound) {
  const CipherSettings settings[] = {
      {"defaults", nullptr, -1, -1},
      {"fewer rounds", nullptr, 1000, -1},
      {"legacy format", nullptr, -1, 1},
      {"another cipher", "aes256cbc", -1, -1},
  };
  const std::string keys[] = {
      "a-key",
      "it's a 'key'",
      "ключ системы",
      std::string(100, 'k'),  // longer than a hash block: hashed first
      "raw:" + std::string(64, 'a'),  // the cipher's own form of a derived key
  };
  TempDir dir;
  int made = 0;
  for (const CipherSettings& setting : settings) {
    for (const std::string& key : keys) {
      SCOPED_TRACE(std::string(setting.name) + ", key " + key);
      const std::filesystem::path file = std::filesystem::path(dir.path()) / ("f" + std::to_string(++made) + ".sqlite");
      try {
        {
          SqliteHandle db = openWith(file, setting);
          runKeyStatement(db.get(), "key", key);
          executeSql(db.get(), "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('one');");
        }
        {
          SqliteHandle db = openWith(file, setting);
          keyFile(db.get(), file, key);
          EXPECT_EQ(countNotes(db.get()), 1);
          executeSql(db.get(), "INSERT INTO notes VALUES ('two');");
        }
        {
          SqliteHandle db = openWith(file, setting);
          runKeyStatement(db.get(), "key", key);
          EXPECT_EQ(countNotes(db.get()), 2);
        }
        SqliteHandle wrong = openWith(file, setting);
        keyFile(wrong.get(), file, "!" + key);
        EXPECT_THROW((void)countNotes(wrong.get()), DatabaseError);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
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
