// The backup service end to end on a temporary folder: an organization with
// rows in every table goes to a backup file and comes back as a new
// organization with equal data; every damaged or hostile file fails with an
// error and leaves nothing behind, neither in the data folder nor in the
// temporary folder.

#include "features/organizations/data/services/database_backup_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "features/organizations/backup_test_support.h"
#include "features/organizations/data/services/backup_format.h"
#include "features/organizations/organizations_test_support.h"
#include "platform/errors.h"
#include "platform/gzip/gzip.h"
#include "support/main_loop.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;
using testing::dumpTables;
using testing::editedCopy;
using testing::newerSchemaVersionSql;
using testing::FakeFileDialogs;
using testing::filesIn;
using Bytes = std::vector<std::uint8_t>;

// Each test gets a world of its own with a registry, a data folder and a fake file dialog. Data
// flows from an open organization through backUp or plainBytesOf to a file or to bytes in memory,
// and from there through the preview and the repository back into a new organization. Most tests
// end by listing folders, so a file left behind fails them as much as wrong data does. The members
// depend on their order: repository and outside are both initialized from world, which must stay
// declared first.
class DatabaseBackupServiceTest : public ::testing::Test {
 protected:
  testing::OrganizationsWorld world;
  SystemOrganizationsRepository& repository = world.repository;
  // Lies inside the world's own folder, which is why "chosen" appears in the folder listings the
  // tests expect.
  std::filesystem::path outside = std::filesystem::path(world.dir.path()) / "chosen";
  std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();

  void SetUp() override { std::filesystem::create_directories(outside); }

  // A new organization with rows in every table; its database stays open.
  std::shared_ptr<TenantDatabase> filledOrganization(const std::string& name) {
    // create returns only the id; the row read back by getById carries what openTenantDatabase
    // needs to open the file.
    const std::string id = repository.create(name);
    auto db = repository.openTenantDatabase(*repository.getById(id));
    testing::fillEveryTable(*db);
    return db;
  }

  // Runs createBackup to its end on the main loop.
  BackgroundResult<bool> backUp(const std::shared_ptr<TenantDatabase>& db, std::optional<std::string> password) {
    // The callback writes to this local by reference, so the function must not return before the
    // callback has run. The fake dialog posts its answer to the main loop, so nothing arrives
    // until the loop is run below.
    std::optional<BackgroundResult<bool>> result;
    // The name passed is always "Студия", whatever the database is called; the round trip checks
    // the suggested file name against it.
    DatabaseBackupService::createBackup(db, "Студия", std::move(password), dialogs,
                                        [&](BackgroundResult<bool> r) { result = std::move(r); });
    EXPECT_TRUE(testing::runMainLoopUntil([&] { return result.has_value(); }, 60s));
    return std::move(*result);
  }

  // Takes path and key from the open database and gives back an unencrypted image, the form that
  // editedCopy can load and restoreFromDecryptedBytes accepts.
  Bytes plainBytesOf(const std::shared_ptr<TenantDatabase>& db) {
    return DatabaseBackupService::plainCopyOf(db->connection().path(), db->encryptionKey());
  }

  std::filesystem::path writeFile(const std::string& name, const Bytes& bytes) {
    const auto path = outside / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is handed out.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

TEST_F(DatabaseBackupServiceTest, RoundTripWithAndWithoutPasswordMakesANewEqualOrganization) {
  auto db = filledOrganization("Студия");
  const auto original = dumpTables(db->handle());
  // dumpTables makes an entry only for a table with at least one row, so this counts filled
  // tables. A new table that fillEveryTable leaves empty would not change the number, and its data
  // would go uncompared.
  ASSERT_EQ(original.size(), 11u);
  const std::string originalKey = db->encryptionKey();

  // Both passes back up the same source. The first copy has been renamed by the time the second is
  // restored, and the second then takes the same new name, so equal names have to be accepted.
  for (const std::optional<std::string>& password : {std::optional<std::string>(), std::optional<std::string>("P@ss-1")}) {
    SCOPED_TRACE(password ? "with a password" : "without a password");
    dialogs->saveTo = outside / (password ? "protected.kvbk" : "plain.kvbk");
    BackgroundResult<bool> written = backUp(db, password);
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(*written.value);
    EXPECT_EQ(dialogs->saveTitles.back(), "Сохранить резервную копию");
    EXPECT_TRUE(dialogs->suggestedNames.back().starts_with("Студия_")) << dialogs->suggestedNames.back();
    struct stat info {};
    ASSERT_EQ(::stat(dialogs->saveTo->c_str(), &info), 0);
    // Only the owner may read or write the backup, which matters most without a password, when the
    // contents are merely compressed. The mask drops the file type bits from st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(DatabaseBackupService::isBackupEncrypted(*dialogs->saveTo), password.has_value());
    const BackupPreviewResult preview = DatabaseBackupService::previewBackup(*dialogs->saveTo, password);
    EXPECT_EQ(preview.name, "Студия");
    EXPECT_EQ(preview.userVersion, kTenantSchemaVersion);

    // The preview already holds the decoded database, so the restore takes those bytes and the
    // file is not decoded a second time.
    const std::string id = repository.restoreFromDecryptedBytes("Копия", *preview.databaseBytes);
    const auto row = *repository.getById(id);
    EXPECT_NE(row.encryptionKey, originalKey);
    auto restored = repository.openTenantDatabase(row);
    auto copied = dumpTables(restored->handle());
    // Only the name in the metadata differs.
    ASSERT_EQ(copied["organization_metas"].size(), 1u);
    // A dumped row is its columns joined by '|', so this prefix checks the id 1 and the new name.
    EXPECT_TRUE(copied["organization_metas"][0].starts_with("1|Копия|"));
    // With the original's row put in, the comparison below is about the other ten tables; of the
    // metadata, only the id and name were checked.
    copied["organization_metas"] = original.at("organization_metas");
    EXPECT_EQ(copied, original);
    EXPECT_TRUE(repository.update(id, "Переименована", *restored));
    EXPECT_EQ(restored->organizationMetas().select().at(0).name, "Переименована");
  }
  // Nothing but the organizations' files in the data folder, nothing at all
  // in the temporary folder but the test's own folders.
  for (const std::string& name : world.tenantFiles()) EXPECT_TRUE(name.ends_with(".sqlite")) << name;
  // The listing goes one level deep: it would show a stray file beside these folders, but not one
  // inside them.
  EXPECT_EQ(filesIn(world.dir.path()), (std::vector<std::string>{"cache", "chosen", "config", "data", "runtime", "support"}));
}

TEST_F(DatabaseBackupServiceTest, ACancelledSaveDialogAnswersFalseAndWritesNothing) {
  auto db = filledOrganization("Студия");
  dialogs->saveTo = std::nullopt;
  BackgroundResult<bool> result = backUp(db, "пароль");
  ASSERT_TRUE(result.ok());
  // Cancelling is a result without an error whose value is false, so callers must look at both.
  EXPECT_FALSE(*result.value);
  EXPECT_TRUE(filesIn(outside).empty());
  EXPECT_EQ(filesIn(world.dir.path()), (std::vector<std::string>{"cache", "chosen", "config", "data", "runtime", "support"}));
}

// Saving over an existing file replaces it whole, through a file beside it
// that is renamed over it.
TEST_F(DatabaseBackupServiceTest, SavingReplacesAChosenFileWhole) {
  auto db = filledOrganization("Студия");
  // The old content is 10000 times 'B' (0x42). Had its start survived, the magic would not match
  // and isBackupEncrypted below would throw rather than answer false.
  dialogs->saveTo = writeFile("old.kvbk", Bytes(10000, 0x42));
  ASSERT_TRUE(*backUp(db, std::nullopt).value);
  // A single name also shows that the file written beside the target is gone after the rename.
  EXPECT_EQ(filesIn(outside), (std::vector<std::string>{"old.kvbk"}));
  EXPECT_FALSE(DatabaseBackupService::isBackupEncrypted(*dialogs->saveTo));
}

// A copy whose organization row is gone is called "Восстановленная
// организация" and gets a row of its own when restored, so it can be renamed.
TEST_F(DatabaseBackupServiceTest, ACopyWithoutTheOrganizationRowGetsOne) {
  auto db = filledOrganization("Студия");
  const Bytes bytes = editedCopy(plainBytesOf(db), "DELETE FROM organization_metas;");
  const auto preview = DatabaseBackupService::previewBytes(std::make_shared<const Bytes>(bytes));
  EXPECT_EQ(preview.name, "Восстановленная организация");
  // Taken before the restore, so that createdAt can be shown to come from the restore itself, as
  // the copy has no row to inherit it from.
  const auto before = currentDateTime();
  const std::string id = repository.restoreFromDecryptedBytes("Новое имя", bytes);
  auto restored = repository.openTenantDatabase(*repository.getById(id));
  const auto metas = restored->organizationMetas().select();
  ASSERT_EQ(metas.size(), 1u);
  EXPECT_EQ(metas[0].id, 1);
  EXPECT_EQ(metas[0].name, "Новое имя");
  EXPECT_EQ(metas[0].organizationSeed.size(), 32u);
  EXPECT_GE(metas[0].createdAt, before);
  // Renaming works only if the restore really added the metadata row.
  EXPECT_TRUE(repository.update(id, "Снова", *restored));
}

// What a damaged or hostile file does, step by step: the preview (what the
// restore dialog runs first) and, where the bytes decode, the repository.
struct BadFileCase {
  const char* name;
  // The file, made from a good plain copy of an organization.
  std::function<Bytes(const Bytes& plain)> make;
  // Handed to both the preview and the restore; none stands for a user who entered no password.
  std::optional<std::string> password;
  // The message of the preview's error, or empty for "some error".
  std::string previewMessage;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a
  // byte dump of the struct.
  friend void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }
};

// Puts any payload behind a valid header, so that a case gets past the header checks and fails at
// a later stage.
Bytes withHeader(Bytes payload, std::uint8_t mode) {
  Bytes file{'C', 'R', 'M', 'K', mode};
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

// Bytes 0 to 3 of a file are the magic and byte 4 is the mode, hence the indexes 3 and 4 in the
// first two cases. The envelope cut to 30 bytes ends inside the nonce: 5 header bytes, 1 length
// byte and 16 of salt make 22, and the nonce would run to 34. That is reported as a wrong
// password.
const BadFileCase kBadFiles[] = {
    {"WrongMagic", [](const Bytes& p) { auto f = backup_format::encodeFile(p, std::nullopt); f[3] = 'X'; return f; },
     std::nullopt, backup_format::kNotABackupMessage},
    {"UnknownMode", [](const Bytes& p) { auto f = backup_format::encodeFile(p, std::nullopt); f[4] = 7; return f; },
     std::nullopt, backup_format::kUnknownFormatMessage},
    {"NoPassword", [](const Bytes& p) { return backup_format::encodeFile(p, "верный"); }, std::nullopt,
     backup_format::kPasswordRequiredMessage},
    {"WrongPassword", [](const Bytes& p) { return backup_format::encodeFile(p, "верный"); }, "неверный",
     backup_format::kWrongPasswordMessage},
    {"TruncatedEnvelope", [](const Bytes& p) { auto f = backup_format::encodeFile(p, "верный"); f.resize(30); return f; },
     "верный", backup_format::kWrongPasswordMessage},
    {"CorruptGzip",
     [](const Bytes& p) { auto f = backup_format::encodeFile(p, std::nullopt); f[f.size() / 2] ^= 0xFF; return f; },
     std::nullopt, ""},
    {"NotADatabase", [](const Bytes&) { return withHeader(gzipCompress(Bytes(8192, 0x5A)), 0); }, std::nullopt, ""},
    {"DamagedDatabase",
     [](const Bytes& p) {
       Bytes damaged = p;
       // Starts at byte 4196 and changes every seventh byte (4196, 4203, 4210 and so on). SQLite's
       // 100-byte file header stays intact, so the damage has to be found deeper in the file.
       for (std::size_t i = 4096 + 100; i < damaged.size(); i += 7) damaged[i] ^= 0x5A;
       return withHeader(gzipCompress(damaged), 0);
     },
     std::nullopt, ""},
    {"TruncatedDatabase", [](const Bytes& p) { return withHeader(gzipCompress(std::span(p).first(p.size() / 2)), 0); },
     std::nullopt, ""},
    {"NoOrganizationTable",
     [](const Bytes& p) { return withHeader(gzipCompress(editedCopy(p, "DROP TABLE organization_metas;")), 0); },
     std::nullopt, ""},
};

// Uses WithParamInterface because the fixture already derives from Test; TestWithParam would bring
// in a second Test base.
class BadBackupFileTest : public DatabaseBackupServiceTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadBackupFileTest, FailsAndLeavesNothingBehind) {
  auto db = filledOrganization("Студия");
  const Bytes plain = plainBytesOf(db);
  // Closed only after the plain copy is made, since plainBytesOf asks the open database for its
  // path and key.
  db->close();
  const auto before = world.tenantFiles();
  const auto path = writeFile("bad.kvbk", GetParam().make(plain));
  try {
    (void)DatabaseBackupService::previewBackup(path, GetParam().password);
    // Does not end the test, so the restore and the check for leftovers still run after an
    // accepted preview.
    ADD_FAILURE() << "the preview accepted it";
  } catch (const std::exception& e) {
    if (!GetParam().previewMessage.empty()) {
      EXPECT_EQ(std::string(e.what()), GetParam().previewMessage);
    }
  }
  // The repository does not trust its caller either.
  try {
    // When decoding itself throws, there is nothing to restore and the outer catch ends the step.
    // When it succeeds, the repository has to refuse the bytes on its own; EXPECT_ANY_THROW
    // consumes that exception, so the outer catch sees only decoding errors.
    const Bytes decoded = DatabaseBackupService::restoreBackup(path, GetParam().password);
    EXPECT_ANY_THROW((void)repository.restoreFromDecryptedBytes("Плохая", decoded));
  } catch (const std::exception&) {
  }
  EXPECT_EQ(world.tenantFiles(), before);
  // The one row is "Студия", made above; a failed restore must add neither a row nor a file.
  EXPECT_EQ(world.system->systemOrganizations().select().size(), 1u);
  EXPECT_EQ(filesIn(world.dir.path()), (std::vector<std::string>{"cache", "chosen", "config", "data", "runtime", "support"}));
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadBackupFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A backup of a newer schema previews with its version (the dialog refuses
// it); the repository refuses it as well.
TEST_F(DatabaseBackupServiceTest, ANewerSchemaPreviewsButIsNotRestored) {
  auto db = filledOrganization("Студия");
  const Bytes bytes = editedCopy(plainBytesOf(db), newerSchemaVersionSql());
  const auto path = writeFile("newer.kvbk", backup_format::encodeFile(bytes, std::nullopt));
  EXPECT_EQ(DatabaseBackupService::previewBackup(path, std::nullopt).userVersion, kTenantSchemaVersion + 1);
  const auto files = world.tenantFiles();
  // The exact error type matters here: the bytes are a sound database, refused for its version
  // alone.
  EXPECT_THROW((void)repository.restoreFromDecryptedBytes("Новее", bytes), InvalidDataError);
  EXPECT_EQ(world.tenantFiles(), files);
}

TEST_F(DatabaseBackupServiceTest, OnlyRegularFilesAreRead) {
  const auto fifo = outside / "fifo.kvbk";
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here. A
  // reader that did not check the file type first could hang instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_ANY_THROW((void)DatabaseBackupService::isBackupEncrypted(fifo));
  EXPECT_ANY_THROW((void)DatabaseBackupService::restoreBackup(fifo, std::nullopt));
  EXPECT_ANY_THROW((void)DatabaseBackupService::isBackupEncrypted(outside));
  EXPECT_ANY_THROW((void)DatabaseBackupService::isBackupEncrypted(outside / "missing.kvbk"));
}

TEST_F(DatabaseBackupServiceTest, TheAsyncRestoreWritesTheRowOnTheMainLoop) {
  auto db = filledOrganization("Студия");
  auto bytes = std::make_shared<const Bytes>(plainBytesOf(db));
  std::optional<std::string> id;
  repository.restoreFromDecryptedBytesAsync("Асинхронно", bytes, [&](std::string newId, std::exception_ptr error) {
    EXPECT_EQ(error, nullptr);
    // Set even when an error arrives, so a failed restore ends the wait at once and not after the
    // full 60 seconds.
    id = newId;
  });
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return id.has_value(); }, 60s));
  EXPECT_EQ(repository.getById(*id)->name, "Асинхронно");
}

struct FileNameCase {
  const char* name;
  const char* organization;
  const char* expected;
  friend void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }
};

class SuggestedFileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(SuggestedFileNameTest, CleansTheNameAndAddsTheLocalTime) {
  using namespace std::chrono;
  // A local time without a zone, so the expected names hold on a machine in any time zone. The
  // minute and second below ten check the zero padding.
  const local_seconds at = local_days(2025y / January / 31) + 14h + 5min + 9s;
  EXPECT_EQ(DatabaseBackupService::suggestedFileName(GetParam().organization, at), GetParam().expected);
}

// Together the cases fix the order of the cleaning: punctuation goes first, then each run of
// whitespace becomes one underscore. In "(центр) — «Ёлка»" the dash leaves two spaces, which merge
// into the single underscore of "центр_Ёлка". A trailing space yields its own underscore before
// the separator, hence the double one after "пилатес". When nothing is left of the name, the
// separator is dropped too.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuggestedFileNameTest,
    ::testing::Values(FileNameCase{"Cyrillic", "Студия танцев", "Студия_танцев_2025-01-31T14-05-09.kvbk"},
                      FileNameCase{"Forbidden", "A/B\\C:D*E?F\"G<H>I|J", "ABCDEFGHIJ_2025-01-31T14-05-09.kvbk"},
                      FileNameCase{"Spaces", "  Йога \t\n и   пилатес ", "_Йога_и_пилатес__2025-01-31T14-05-09.kvbk"},
                      FileNameCase{"Punctuation", "Школа №1 (центр) — «Ёлка»", "Школа_1_центр_Ёлка_2025-01-31T14-05-09.kvbk"},
                      FileNameCase{"NothingLeft", "/:*?|<>", "2025-01-31T14-05-09.kvbk"},
                      FileNameCase{"Keeps", "a-b_c 9", "a-b_c_9_2025-01-31T14-05-09.kvbk"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace klemvora
