// Start-up against damaged files and a key store that fails: each case gives
// a Russian message for the error page (and standard error) and leaves every
// file's bytes as they were. A registry file is never silently rebuilt; the
// one file that may get a new schema is the empty system database of an
// interrupted first start, with no organization beside it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "app/start_failure.h"
#include "core/di/encryption_key_manager.h"
#include "platform/errors.h"
#include "database/data_folder.h"
#include "database/test_support.h"
#include "features/organizations/organizations_test_support.h"

namespace klemvora {
namespace {

using Snapshot = std::map<std::string, std::string>;

// The map is keyed by file name and holds whole contents, so comparing two snapshots shows a file
// that was added, removed or altered, a leftover journal included. A folder that does not exist
// gives an empty map.
Snapshot snapshotOf(const std::filesystem::path& folder) {
  Snapshot files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = testing::readFile(entry.path());
  }
  return files;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// step reads the finished file. An empty string still creates the file, or cuts an existing one to
// zero bytes.
void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A plain SQLite file of someone else's.
std::string foreignDatabaseBytes(const std::filesystem::path& scratch) {
  // SQLite creates a missing file but not a missing folder.
  std::filesystem::create_directories(scratch.parent_path());
  sqlite3* raw = nullptr;
  sqlite3_open(scratch.c_str(), &raw);
  SqliteHandle db(raw);
  executeSql(raw, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('not ours');");
  // The connection is let go before the bytes are read, so they are those of a finished file.
  db.reset();
  return testing::readFile(scratch);
}

// A file keyed with the right key that holds no table of ours.
void writeSchemalessKeyedFile(const std::filesystem::path& folder, const std::string& stem, const std::string& key) {
  auto connection = openEncryptedDatabase(folder, stem, key);
  // SQLite leaves a new file empty until something is written. Creating and dropping a table
  // forces real, keyed pages to disk while leaving no table behind, which sets this case apart
  // from the zero-byte one.
  executeSql(connection->handle(), "CREATE TABLE scratch (a); DROP TABLE scratch;");
  connection->close();
}

// In UTF-8 the byte D0 leads the letters U+0400 to U+043F: all Russian capitals and а to п. "П",
// for instance, is D0 9F. The letters р to я begin with D1, so a text made of those alone would
// not be recognized; a normal sentence holds at least one of the others.
bool hasCyrillic(const std::string& text) { return text.find("\xd0") != std::string::npos; }

enum class Damage { kZeroBytes, kTruncated, kForeign, kSchemaless };

struct FileCase {
  const char* name;
  Damage damage;
  bool systemFile;         // the system database, else a registered organization's
  // Read only when systemFile is true; organization cases leave it false without effect.
  bool organizationBeside;  // for the system file: an organization file lies beside it
  const char* expectedTitle;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FileCase. Failures then show the case's name in place of the struct's raw bytes.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class DamagedFileAtStart : public ::testing::TestWithParam<FileCase> {
 protected:
  testing::OrganizationsWorld world;

  // Damages the file the case names, in a folder holding one organization.
  std::filesystem::path damage(const FileCase& c, std::string& key, std::string& stem) {
    const std::string id = world.repository.create("Студия");
    // The entity is copied out while the registry is still open: its key is needed below, after
    // the system database has been closed.
    const auto organization = *world.repository.getById(id);
    // The connection has to be closed before the file under it is overwritten, and so that nothing
    // but the start-up steps can touch the folder after the snapshot.
    world.system->close();
    std::filesystem::path file = c.systemFile ? world.folder / "system_db.sqlite" : world.fileOf(id);
    key = c.systemFile ? testing::kSystemKey : organization.encryptionKey;
    stem = c.systemFile ? "system_db" : SystemOrganizationsRepository::stemOf(id);
    if (c.systemFile && !c.organizationBeside) std::filesystem::remove(world.fileOf(id));
    const std::string whole = testing::readFile(file);
    switch (c.damage) {
      case Damage::kZeroBytes:
        writeBytes(file, "");
        break;
      case Damage::kTruncated:
        // substr returns the whole string when it is shorter, so this damages only a file of more
        // than 4096 bytes.
        writeBytes(file, whole.substr(0, 4096));
        break;
      case Damage::kForeign:
        // The scratch file lies in the parent of the world's folder, so it neither enters the
        // snapshot nor lies beside the system database.
        writeBytes(file, foreignDatabaseBytes(std::filesystem::path(world.dir.path()) / "scratch.sqlite"));
        break;
      case Damage::kSchemaless:
        // The old file must go first, or opening it would find its tables again. The new one gets
        // the same stem and key, so the missing schema is the only thing wrong with it.
        std::filesystem::remove(file);
        writeSchemalessKeyedFile(world.folder, stem, key);
        break;
    }
    return file;
  }
};

// The steps of start-up (or of opening the organization), as the application
// takes them: the error they end with, or none.
std::exception_ptr openAsAtStart(const FileCase& c, const std::filesystem::path& folder, const std::string& stem,
                                 const std::string& key) {
  try {
    if (c.systemFile) {
      // The inspection comes before the opening, since it decides whether a schema may be made:
      // any state other than kNew demands an existing file. It runs inside the try, so its own
      // exceptions are reported too.
      const FileCreation creation = inspectSystemDatabase(folder) == SystemFileState::kNew
                                        ? FileCreation::kMayCreate
                                        : FileCreation::kMustExist;
      SystemDatabase db(openEncryptedDatabase(folder, stem, key, creation));
      (void)db.systemOrganizations().select();
    } else {
      // Constructing the database is not proof that it can be read: with a wrong key, for one, the
      // error comes only from the first select. Hence the reads that follow.
      TenantDatabase db(folder, stem, key, FileCreation::kMustExist);
      (void)db.organizationMetas().select();
      (void)db.students().select();
    }
  } catch (...) {
    // The pointer keeps the exception's own type, which the describing functions receive. By now
    // the local database has been destroyed, so the caller's second snapshot sees the folder with
    // no connection left open here.
    return std::current_exception();
  }
  return nullptr;
}

TEST_P(DamagedFileAtStart, IsReportedInRussianAndKeepsItsBytes) {
  const FileCase& c = GetParam();
  std::string key;
  std::string stem;
  const std::filesystem::path file = damage(c, key, stem);
  // Taken after the damage, so the damaged bytes are what must survive.
  const Snapshot before = snapshotOf(world.folder);

  const auto started = std::chrono::steady_clock::now();
  const std::exception_ptr error = openAsAtStart(c, world.folder, stem, key);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // An assertion, not an expectation: the lines below need an actual exception to describe.
  ASSERT_TRUE(error) << "a damaged file opened as if whole";
  const StartFailure failure =
      c.systemFile ? describeSystemDatabaseFailure(error, world.folder) : describeOrganizationFileFailure(error, file);
  EXPECT_EQ(failure.title, c.expectedTitle) << failure.text;
  EXPECT_TRUE(hasCyrillic(failure.text));
  EXPECT_NE(failure.text.find(file.filename().string()), std::string::npos) << failure.text;
  EXPECT_EQ(snapshotOf(world.folder), before) << "the bytes of the folder changed";
}

// The zero-byte system case needs an organization beside it, because an empty system file alone
// counts as a first start and is rebuilt, as FirstStart checks. The other system cases are
// reported even with no organization there.
const FileCase kFileCases[] = {
    {"SystemZeroBytesBesideAnOrganization", Damage::kZeroBytes, true, true, "Системная база данных повреждена"},
    {"SystemTruncated", Damage::kTruncated, true, false, "Системная база данных повреждена"},
    {"SystemForeign", Damage::kForeign, true, false, "Системная база данных повреждена"},
    {"SystemWithoutSchema", Damage::kSchemaless, true, false, "Системная база данных повреждена"},
    {"OrganizationZeroBytes", Damage::kZeroBytes, false, false, "База данных организации повреждена"},
    {"OrganizationTruncated", Damage::kTruncated, false, false, "База данных организации повреждена"},
    {"OrganizationForeign", Damage::kForeign, false, false, "База данных организации повреждена"},
    {"OrganizationWithoutSchema", Damage::kSchemaless, false, false, "База данных организации повреждена"},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, DamagedFileAtStart, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An interrupted first start leaves an empty system database and nothing else:
// rebuilding it loses nothing, so the next start does.
TEST(FirstStart, EmptySystemDatabaseAloneIsRebuilt) {
  testing::TempDir dir;
  const std::filesystem::path folder = std::filesystem::path(dir.path()) / "data";
  std::filesystem::create_directories(folder);
  writeBytes(folder / "system_db.sqlite", "");
  ASSERT_EQ(inspectSystemDatabase(folder), SystemFileState::kNew);
  SystemDatabase db(openEncryptedDatabase(folder, "system_db", testing::kSystemKey, FileCreation::kMayCreate));
  // An empty result instead of an exception shows that the table now exists; the size below shows
  // that the file was really written.
  EXPECT_TRUE(db.systemOrganizations().select().empty());
  EXPECT_GT(std::filesystem::file_size(folder / "system_db.sqlite"), 0u);
}

struct KeyCase {
  const char* name;
  // Prepares the fake store before the manager is made; a function that does nothing leaves the
  // store without an entry.
  std::function<void(testing::FakeKeyStoreChannels&)> store;
  bool systemFileExists;
  const char* fallback;  // written to the fallback file, or null
  const char* expectedTitle;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyFailureAtStart : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyFailureAtStart, IsReportedInRussianAndWritesNothing) {
  const KeyCase& c = GetParam();
  testing::TempDir dir;
  const std::filesystem::path folder = std::filesystem::path(dir.path()) / "data";
  const std::filesystem::path fallbackFile = std::filesystem::path(dir.path()) / "fallback";
  std::filesystem::create_directories(folder);
  // Some bytes, not none: an empty system file on its own would pass for an interrupted first
  // start.
  if (c.systemFileExists) writeBytes(folder / "system_db.sqlite", "encrypted bytes");
  if (c.fallback != nullptr) writeBytes(fallbackFile, c.fallback);
  const Snapshot before = snapshotOf(folder);
  testing::FakeKeyStoreChannels channels;
  c.store(channels);

  EncryptionKeyManager manager(channels, folder, fallbackFile);
  std::exception_ptr error;
  bool done = false;
  // The answer may arrive through the main loop, and the callback writes to locals by reference.
  // The test therefore runs the loop until done is set before it looks at error.
  manager.getOrCreateSystemKey([&](std::optional<std::string> key, std::exception_ptr e) {
    EXPECT_FALSE(key);
    error = e;
    done = true;
  });
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return done; }));
  ASSERT_TRUE(error);
  const StartFailure failure = describeKeyFailure(error);
  EXPECT_EQ(failure.title, c.expectedTitle) << failure.text;
  EXPECT_TRUE(hasCyrillic(failure.text));
  // No replacement key may be stored: a new key could not open a file encrypted with the old one.
  EXPECT_EQ(channels.writes, 0);
  EXPECT_EQ(snapshotOf(folder), before);
}

// The last two rows give the same store error. Without a fallback the store is blamed; with the
// nine-character "short-key" the title names the fallback key instead, which shows that it was
// read and refused.
const KeyCase kKeyCases[] = {
    {"EntryMissingForAnExistingFile", [](auto&) {}, true, nullptr, "Ключ системной базы данных не найден"},
    {"LockedStoreTimesOut",
     [](auto& s) { s.readError = ChannelError{"timeout", "Хранилище ключей не ответило за 8 с"}; }, false, nullptr,
     "Хранилище ключей не отвечает"},
    {"UnreachableStore",
     [](auto& s) { s.readError = ChannelError{"unavailable", "Could not connect: No such file or directory"}; },
     false, nullptr, "Хранилище ключей недоступно"},
    {"ShortFallbackKey",
     [](auto& s) { s.readError = ChannelError{"unavailable", "Could not connect: No such file or directory"}; },
     true, "short-key", "Резервный ключ не подходит"},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyFailureAtStart, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The English of the store and of SQLite goes to standard error only.
TEST(StartFailureText, KeepsTheRawCauseForStandardErrorOnly) {
  const StartFailure failure = describeKeyFailure(
      std::make_exception_ptr(SecureStoreError("unavailable", "Could not connect: No such file or directory")));
  EXPECT_EQ(failure.text.find("No such file"), std::string::npos);
  EXPECT_NE(startFailureLogLine(failure).find("No such file"), std::string::npos);
  // The log line starts with the program's name, then the title and a full stop; the raw English
  // cause checked above appears somewhere after that.
  EXPECT_TRUE(startFailureLogLine(failure).starts_with("Клемвора: Хранилище ключей недоступно. "));
}

}  // namespace
}  // namespace klemvora
