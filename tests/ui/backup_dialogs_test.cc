// The backup and restore sheets driven as a user drives them: the backup
// sheet from the organization settings, the restore sheet from the "+" menu
// of the organization list, with the desktop's file dialogs answered by the
// test. Set KV_SHOT_DIR to also get pictures of both sheets.

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "app_fixture.h"
#include "core/presentation/gtk_file_dialogs.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/theme/app_theme.h"
#include "features/organizations/backup_test_support.h"
#include "features/organizations/data/services/backup_format.h"
#include "features/organizations/data/services/database_backup_service.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/presentation/controllers/organizations_list_controller.h"
#include "features/organizations/presentation/screens/organization_list_screen.h"
#include "features/organizations/presentation/screens/organization_settings_screen.h"
#include "features/organizations/presentation/widgets/backup_dialog.h"
#include "features/organizations/presentation/widgets/restore_backup_dialog.h"
#include "platform/gzip/gzip.h"
#include "ui_support.h"

namespace klemvora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppFixture;
using testing::FakeFileDialogs;
using testing::findMapped;
using testing::settle;
using Body = RestoreBackupDialog::Body;

// The signal is emitted straight from code, with no pointer event. It would reach the handler of
// an insensitive or hidden button too, so the tests check sensitivity and visibility on their own.
void click(Gtk::Button& button) {
  button.clicked();
  settle();
}

// Inserts one character at a time at the cursor, so the entry's change handlers and filters run
// for every character, as they do under a keyboard. Text already in the field stays; to replace it
// the tests call set_text instead.
void type(Gtk::Entry& entry, const Glib::ustring& text) {
  for (gunichar c : text) {
    int position = entry.get_position();
    // The call moves `position` past what was inserted, but the entry's own cursor stays put.
    // Without the set_position below, each character would go in front of the one before it, and
    // "ab" would come out as "ba".
    entry.insert_text(Glib::ustring(1, c), -1, position);
    entry.set_position(position);
  }
  settle();
}

std::vector<Glib::ustring> toasts(AppFixture& fixture) { return fixture.app().toastMessages(); }

// The whole message has to match, so a changed word or full stop in the interface's text makes
// this false.
bool hasToast(AppFixture& fixture, const Glib::ustring& message) {
  for (const auto& shown : toasts(fixture)) {
    if (shown == message) return true;
  }
  return false;
}

// Without KV_SHOT_DIR this returns before touching anything, so the calls can stay in the ordinary
// tests. With it, the folder is created when needed, and settle runs first so that the picture
// shows the finished layout.
void maybeShoot(AppFixture& fixture, const std::string& name) {
  const char* dir = g_getenv("KV_SHOT_DIR");
  if (dir == nullptr) return;
  g_mkdir_with_parents(dir, 0755);
  settle();
  testing::savePicture(fixture.window(), std::string(dir) + "/" + name + ".png");
}

// A running application with one organization whose tables hold rows. The path and key of its
// database are kept as plain values, so a test can make backups from them without going through
// the interface.
struct BackupWorld {
  // The application gets the same fake dialogs object that the test holds, so answers set by the
  // test reach the application and the titles and names it asked with can be read back.
  BackupWorld(int width = 1280) : fixture(width, 720, {overrideValue(fileDialogsProvider, std::shared_ptr<FileDialogs>(dialogs))}) {
    repository = fixture.container().read(systemOrganizationsRepositoryProvider);
    id = repository->create("Студия");
    auto db = repository->openTenantDatabase(*repository->getById(id));
    testing::fillEveryTable(*db);
    path = db->connection().path();
    key = db->encryptionKey();
    // The path and key are copied out first, as the backup service is given those two and not this
    // connection.
    db->close();
  }

  // A backup file of the organization, written as the service writes one.
  fs::path backupFile(const std::string& name, const std::optional<std::string>& password) {
    const fs::path file = fs::path(fixture.folder().path()) / name;
    const auto bytes = DatabaseBackupService::buildBackupFile(path, key, password);
    DatabaseBackupService::writeFileReplacing(file, bytes);
    return file;
  }

  // Has to stay above `fixture`: members are initialized in the order they are declared, and the
  // constructor hands `dialogs` to the fixture. Below it, the fixture would be given a pointer not
  // yet constructed.
  std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
  AppFixture fixture;
  std::shared_ptr<SystemOrganizationsRepository> repository;
  std::string id;
  fs::path path;
  std::string key;
};

// Opens the restore sheet through the "+" menu for `file`; null when none opened.
RestoreBackupDialog* openRestore(BackupWorld& world, std::vector<fs::path> files) {
  world.fixture.go("/");
  auto* screen = findMapped<OrganizationListScreen>(world.fixture);
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and the null return lets the caller's own ASSERT end the test.
  EXPECT_NE(screen, nullptr);
  if (screen == nullptr) return nullptr;
  // The answer has to be in place before the click, because the file dialog is asked while the
  // click is handled. An empty list stands for a user who cancelled.
  world.dialogs->open = std::move(files);
  screen->setAddMenuOpen(true);
  settle();
  click(screen->restoreButton());
  EXPECT_FALSE(screen->addMenuOpen());
  EXPECT_EQ(world.dialogs->openTitles.back(), "Выберите файл резервной копии");
  settle();
  // Null is a proper result here: the tests for unusable files expect it. Tests that wait for the
  // sheet to close watch the application's dialog count, not this pointer.
  return screen->restoreDialog();
}

// The whole restore of a protected backup: the password is asked for and
// checked, the backup's name is offered and refused while it is taken, and
// the new organization joins the list with a toast.
TEST(RestoreBackupSheet, APasswordProtectedBackupBecomesANewOrganization) {
  BackupWorld world;
  const fs::path file = world.backupFile("protected.kvbk", "верный-пароль");
  RestoreBackupDialog* dialog = openRestore(world, {file});
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->body(), Body::password);
  EXPECT_EQ(dialog->primaryLabel(), "Проверить");
  EXPECT_NE(testing::findLabel(*dialog, "Проверить"), nullptr) << "the button shows its label";
  maybeShoot(world.fixture, "restore-password");

  // An empty password is refused on the spot, so the error can be read without waiting for a check
  // to run.
  click(dialog->primaryButton());
  EXPECT_EQ(dialog->passwordError(), "Введите пароль");

  type(dialog->passwordField(), "неверный");
  EXPECT_EQ(dialog->passwordError(), "");
  // Enter checks it: the field activates the sheet's default button, which
  // GTK clicks once its pressed look has shown.
  dialog->passwordField().activate();
  // The start is waited for before the end. The button's click comes a moment after Enter, so a
  // bare wait for "not loading" would succeed before the check had begun and the error would be
  // read too early.
  ASSERT_TRUE(testing::runUntil([&] { return dialog->isLoading(); }));
  EXPECT_FALSE(dialog->primaryButton().get_sensitive());
  ASSERT_TRUE(testing::runUntil([&] { return !dialog->isLoading(); }, 60s));
  EXPECT_EQ(dialog->passwordError(), "Неверный пароль или поврежденный файл");
  type(dialog->passwordField(), "x");
  EXPECT_EQ(dialog->passwordError(), "") << "typing clears the error";

  // The field still holds "неверныйx", so the text is replaced as a whole; type would add to it.
  dialog->passwordField().set_text("верный-пароль");
  click(dialog->primaryButton());
  ASSERT_TRUE(testing::runUntil([&] { return !dialog->isLoading(); }, 60s));
  EXPECT_EQ(dialog->body(), Body::name);
  // The offered name comes out of the backup. The organization it was made from still exists,
  // which is why accepting the name unchanged is refused below.
  EXPECT_EQ(dialog->nameField().get_text(), "Студия");
  EXPECT_EQ(dialog->primaryLabel(), "Восстановить");
  EXPECT_NE(testing::findLabel(*dialog, "Восстановить"), nullptr) << "the button shows its label";
  maybeShoot(world.fixture, "restore-name");

  // The refusal comes without any loading, so the sheet stays on the name step and can be
  // corrected.
  click(dialog->primaryButton());
  EXPECT_EQ(dialog->nameError(), "Это название уже занято");
  EXPECT_FALSE(dialog->isLoading());

  dialog->nameField().set_text("");
  // Fourteen characters are typed and eleven remain: the leading space is dropped, and so are both
  // spaces of the pair. A single space inside a name is kept, as "Студия 2" shows in the database
  // row below.
  type(dialog->nameField(), " Студия  копия");
  EXPECT_EQ(dialog->nameField().get_text(), "Студиякопия") << "a leading space and a double space go";
  dialog->nameField().set_text("Студия 2");
  click(dialog->primaryButton());
  // On success the sheet closes by itself; the toast is then waited for apart, as it need not
  // appear in the same moment.
  ASSERT_TRUE(testing::runUntil([&] { return world.fixture.app().dialogCount() == 0; }, 60s));
  ASSERT_TRUE(testing::runUntil([&] { return hasToast(world.fixture, "Организация успешно восстановлена"); }));
  const auto rows = world.fixture.systemDatabase().systemOrganizations().select();
  // Two rows mean the source organization was left in place and the restored one was added beside
  // it.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].name, "Студия 2");
  // The restored organization gets an encryption key of its own, not the one its source uses.
  EXPECT_NE(rows[1].encryptionKey, world.key);
}

// What the list says about a file it cannot restore from, before any sheet opens.
TEST(RestoreBackupSheet, FilesThatAreNoBackupGetAToastAndNoSheet) {
  BackupWorld world;
  const fs::path small = fs::path(world.fixture.folder().path()) / "small.kvbk";
  // Three bytes are fewer than the five that come before the data in a plain backup, so this
  // covers a file too short to hold a header. The temporary stream closes at the end of the
  // statement, so the text is on disk before the file is picked.
  std::ofstream(small) << "CRM";
  const fs::path other = fs::path(world.fixture.folder().path()) / "notes.txt";
  std::ofstream(other) << "Это просто текст";
  struct Case {
    std::vector<fs::path> files;
    const char* toast;
  };
  // In order: a file that is too short, a text with the wrong first bytes, a folder, two files
  // picked at once, and a cancelled dialog. The last has a null toast because no message is looked
  // for.
  const Case cases[] = {{{small}, "Выбранный файл не является резервной копией приложения Клемвора"},
                        {{other}, "Выбранный файл не является резервной копией приложения Клемвора"},
                        {{fs::path(world.fixture.folder().path())}, "Выбранный файл не является резервной копией приложения Клемвора"},
                        {{small, other}, "Не удалось прочитать файл резервной копии"},
                        {{}, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(openRestore(world, c.files), nullptr);
    EXPECT_EQ(world.fixture.app().dialogCount(), 0u);
    if (c.toast != nullptr) {
      EXPECT_TRUE(testing::runUntil([&] { return hasToast(world.fixture, c.toast); })) << c.toast;
    }
  }
}

// A plain backup is read at once; a backup of a newer schema leaves only
// "Отмена"; a plain file that cannot be read says so and offers no restore.
TEST(RestoreBackupSheet, PlainNewerAndDamagedBackups) {
  BackupWorld world;
  // These are the bytes of the database without its encryption. Both bad files below are made from
  // this one copy.
  const auto plain = DatabaseBackupService::plainCopyOf(world.path, world.key);
  const fs::path newer = fs::path(world.fixture.folder().path()) / "newer.kvbk";
  DatabaseBackupService::writeFileReplacing(
      newer, backup_format::encodeFile(testing::editedCopy(plain, testing::newerSchemaVersionSql()), std::nullopt));
  RestoreBackupDialog* dialog = openRestore(world, {newer});
  ASSERT_NE(dialog, nullptr);
  // No password is needed, so reading starts with the sheet and the test waits without clicking
  // anything.
  ASSERT_TRUE(testing::runUntil([&] { return !dialog->isLoading(); }, 60s));
  EXPECT_EQ(dialog->body(), Body::none);
  EXPECT_EQ(dialog->errorMessage(),
            "Резервная копия создана в более новой версии приложения.\n"
            "Пожалуйста, обновите приложение, чтобы восстановить этот файл.");
  EXPECT_FALSE(dialog->primaryButton().get_visible());
  maybeShoot(world.fixture, "restore-newer");
  click(dialog->cancelButton());
  ASSERT_TRUE(testing::runUntil([&] { return world.fixture.app().dialogCount() == 0; }));
  EXPECT_FALSE(hasToast(world.fixture, "Организация успешно восстановлена"));

  auto damagedBytes = plain;
  // The database is cut before encodeFile wraps it, so the wrapper is whole and the damage shows
  // up in the content.
  damagedBytes.resize(damagedBytes.size() / 2);
  const fs::path damaged = fs::path(world.fixture.folder().path()) / "damaged.kvbk";
  DatabaseBackupService::writeFileReplacing(damaged, backup_format::encodeFile(damagedBytes, std::nullopt));
  dialog = openRestore(world, {damaged});
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::runUntil([&] { return !dialog->isLoading(); }, 60s));
  EXPECT_FALSE(dialog->errorMessage().empty());
  EXPECT_FALSE(dialog->primaryButton().get_visible());
  click(dialog->cancelButton());
  // Counted after both attempts: the one organization is still the original.
  EXPECT_EQ(world.fixture.systemDatabase().systemOrganizations().select().size(), 1u);
}

// Every file the restore cannot use, as the user meets it: the list's toast
// in place of a sheet, the password's error, or the sheet's message with
// only "Отмена" left. Nothing joins the organizations and no file is left in
// the data folder.
struct BadBackupCase {
  // Also becomes the last part of the test's name, so it has to be unique and made of letters,
  // digits and underscores. Of `toast`, `passwordError` and `sheetMessage`, each row sets exactly
  // one, and the test picks its branch by which one is not null.
  const char* name;
  // The file, made from a good plain copy of the organization.
  std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& plain)> make;
  const char* password;       // typed into the sheet, or null
  const char* toast;          // the list's toast; no sheet opens
  const char* passwordError;  // or the password's error
  const char* sheetMessage;   // or the sheet's message
  friend void PrintTo(const BadBackupCase& c, std::ostream* os) { *os << c.name; }
};

using Bytes = std::vector<std::uint8_t>;

// Puts a plain backup together by hand: four letters at offsets 0 to 3, the mode byte 0 at offset
// 4, gzip data from offset 5. The cases rely on these offsets when they spoil one byte, such as
// f[0] for the letters or f[4] for the mode.
Bytes plainFile(Bytes content) {
  Bytes file{'C', 'R', 'M', 'K', 0};
  const Bytes compressed = gzipCompress(content);
  file.insert(file.end(), compressed.begin(), compressed.end());
  return file;
}

constexpr const char* kNotABackup = "Выбранный файл не является резервной копией приложения Клемвора";
// One message serves two causes: a wrong password, and an encrypted file that was cut short
// although the password is right.
constexpr const char* kWrongPassword = "Неверный пароль или поврежденный файл";
constexpr const char* kDamaged = "Файл резервной копии поврежден и не может быть восстановлен";
constexpr const char* kNewer =
    "Резервная копия создана в более новой версии приложения.\n"
    "Пожалуйста, обновите приложение, чтобы восстановить этот файл.";

// Each row spoils one layer and leaves those before it good, so the intended check is the one that
// fails. Header faults end in the list's toast. The 40 bytes kept by TruncatedEnvelope still lead
// to the password step. XOR with 0xFF is sure to change the byte it hits. NotADatabase is valid
// gzip around 8192 equal bytes, so unpacking works and opening the content does not. The last two
// are real databases, one without a table and one with a newer schema version.
const BadBackupCase kBadBackups[] = {
    {"WrongMagic", [](const Bytes& p) { auto f = plainFile(p); f[0] = 'X'; return f; }, nullptr, kNotABackup, nullptr,
     nullptr},
    {"UnknownMode", [](const Bytes& p) { auto f = plainFile(p); f[4] = 2; return f; }, nullptr, kNotABackup, nullptr,
     nullptr},
    {"WrongPassword", [](const Bytes& p) { return backup_format::encodeFile(p, "верный"); }, "неверный", nullptr,
     kWrongPassword, nullptr},
    {"TruncatedEnvelope",
     [](const Bytes& p) { auto f = backup_format::encodeFile(p, "верный"); f.resize(40); return f; }, "верный",
     nullptr, kWrongPassword, nullptr},
    {"CorruptGzip", [](const Bytes& p) { auto f = plainFile(p); f[f.size() / 2] ^= 0xFF; return f; }, nullptr, nullptr,
     nullptr, kDamaged},
    {"NotADatabase", [](const Bytes&) { return plainFile(Bytes(8192, 0x5A)); }, nullptr, nullptr, nullptr, kDamaged},
    {"NoOrganizationTable",
     [](const Bytes& p) { return plainFile(testing::editedCopy(p, "DROP TABLE organization_metas;")); }, nullptr,
     nullptr, nullptr, kDamaged},
    {"NewerVersion",
     [](const Bytes& p) { return plainFile(testing::editedCopy(p, testing::newerSchemaVersionSql())); }, nullptr,
     nullptr, nullptr, kNewer},
};

// Every file under `folder`, with its size.
std::map<std::string, std::uintmax_t> treeOf(const fs::path& folder) {
  std::map<std::string, std::uintmax_t> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Directories are listed too, with size 0, so an empty folder left behind by a failed restore
    // also makes the maps differ. Paths are relative to `folder`.
    files[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? entry.file_size() : 0;
  }
  return files;
}

// Empty on purpose: TEST_P needs a class that carries the parameter, and each test builds its own
// BackupWorld.
class RestoreBadBackup : public ::testing::TestWithParam<BadBackupCase> {};

TEST_P(RestoreBadBackup, SaysWhyAndChangesNothing) {
  const BadBackupCase& c = GetParam();
  BackupWorld world;
  const fs::path folder = world.fixture.folder().path();
  const fs::path file = folder / "bad.kvbk";
  DatabaseBackupService::writeFileReplacing(file, c.make(DatabaseBackupService::plainCopyOf(world.path, world.key)));
  // Taken after the bad file is written, since that file lies in the same folder and would
  // otherwise count as a change.
  const auto before = treeOf(folder);

  RestoreBackupDialog* dialog = openRestore(world, {file});
  if (c.toast != nullptr) {
    EXPECT_EQ(dialog, nullptr);
    EXPECT_TRUE(testing::runUntil([&] { return hasToast(world.fixture, c.toast); }));
  } else {
    ASSERT_NE(dialog, nullptr);
    // A plain file is already being read when the sheet opens, so only the encrypted cases have
    // something to type and click. Both kinds then meet in the wait below.
    if (c.password != nullptr) {
      ASSERT_EQ(dialog->body(), Body::password);
      type(dialog->passwordField(), c.password);
      click(dialog->primaryButton());
    }
    ASSERT_TRUE(testing::runUntil([&] { return !dialog->isLoading(); }, 60s));
    if (c.passwordError != nullptr) {
      EXPECT_EQ(dialog->passwordError(), c.passwordError);
      EXPECT_EQ(dialog->body(), Body::password) << "the password can be typed again";
    } else {
      EXPECT_EQ(dialog->errorMessage(), c.sheetMessage);
      EXPECT_EQ(dialog->body(), Body::none);
      EXPECT_FALSE(dialog->primaryButton().get_visible()) << "only Отмена is left";
    }
    // Cancel has to work from the password step and from the message alike. The folder is compared
    // once the sheet is gone.
    click(dialog->cancelButton());
    ASSERT_TRUE(testing::runUntil([&] { return world.fixture.app().dialogCount() == 0; }));
  }
  EXPECT_EQ(world.fixture.systemDatabase().systemOrganizations().select().size(), 1u);
  EXPECT_EQ(treeOf(folder), before);
}

// The names come out as Cases/RestoreBadBackup.SaysWhyAndChangesNothing/WrongMagic and so on, so
// one case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, RestoreBadBackup, ::testing::ValuesIn(kBadBackups),
                         [](const auto& info) { return std::string(info.param.name); });

// Adds the way to the backup sheet. `screen` is kept as a member so that a test can later ask
// whether the same sheet is still open.
struct BackupSheetWorld : BackupWorld {
  BackupDialog& open() {
    fixture.go("/organization/" + id + "/organization-settings");
    // The screen can be mapped before its backup button exists, so both are waited for. The lambda
    // looks the screen up again on each try and leaves the found one in `screen`.
    EXPECT_TRUE(testing::runUntil([this] {
      screen = findMapped<OrganizationSettingsScreen>(fixture);
      return screen != nullptr && screen->backupButton() != nullptr;
    }));
    EXPECT_EQ(accessibleName(*screen->backupButton()), "Создать резервную копию");
    click(*screen->backupButton());
    EXPECT_NE(screen->backupDialog(), nullptr);
    return *screen->backupDialog();
  }
  OrganizationSettingsScreen* screen = nullptr;
};

TEST(BackupSheet, PasswordFieldsGenerateCopyAndValidate) {
  BackupSheetWorld world;
  BackupDialog& dialog = world.open();
  EXPECT_TRUE(dialog.usePasswordSwitch().get_active());
  EXPECT_TRUE(dialog.passwordFields().get_visible());
  EXPECT_FALSE(dialog.warningBanner().get_visible());
  maybeShoot(world.fixture, "backup-password");

  // Both fields are empty and both errors appear from one click. Validation comes before the save
  // dialog, so no title has been recorded.
  click(dialog.createButton());
  EXPECT_EQ(dialog.passwordError(), "Введите пароль для защиты резервной копии");
  EXPECT_EQ(dialog.confirmError(), "Подтвердите пароль");
  EXPECT_TRUE(world.dialogs->saveTitles.empty()) << "nothing is written";

  click(dialog.copyButton());
  EXPECT_TRUE(hasToast(world.fixture, "Пароль пуст, нечего копировать"));

  type(dialog.passwordField(), "a b");
  EXPECT_EQ(dialog.passwordField().get_text(), "ab") << "no white space in a password";
  // The fields now hold "ab" and "ac". The mismatch is reported while typing, with no click on the
  // create button.
  type(dialog.confirmField(), "ac");
  EXPECT_EQ(dialog.confirmError(), "Пароли не совпадают");

  click(dialog.generateButton());
  const Glib::ustring generated = dialog.passwordField().get_text();
  // Glib::ustring counts characters, not bytes, so the limits of 16 and 20 are lengths as the user
  // sees them.
  EXPECT_GE(generated.size(), 16u);
  EXPECT_LE(generated.size(), 20u);
  // Generating fills both fields, which also clears the mismatch left by "ab" and "ac".
  EXPECT_EQ(dialog.confirmField().get_text(), generated);
  EXPECT_EQ(dialog.confirmError(), "");
  EXPECT_FALSE(dialog.passwordField().get_visibility()) << "generating keeps the text hidden";
  // One button switches both fields together, and its accessible name changes to the opposite
  // action.
  click(dialog.visibilityButton());
  EXPECT_TRUE(dialog.passwordField().get_visibility());
  EXPECT_TRUE(dialog.confirmField().get_visibility());
  EXPECT_EQ(accessibleName(dialog.visibilityButton()), "Скрыть пароль");

  click(dialog.copyButton());
  EXPECT_TRUE(hasToast(world.fixture, "Пароль скопирован в буфер обмена"));
  // wait_for_text runs the main loop until the clipboard answers, so no separate wait is needed.
  EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), generated);

  // Cancelling the save dialog leaves the sheet as it was.
  world.dialogs->saveTo = std::nullopt;
  click(dialog.createButton());
  ASSERT_TRUE(testing::runUntil([&] { return !dialog.isLoading(); }, 60s));
  // Comparing addresses shows that it is the same sheet, not a new one opened in its place.
  EXPECT_EQ(world.screen->backupDialog(), &dialog);
  EXPECT_EQ(dialog.passwordField().get_text(), generated);

  const fs::path target = fs::path(world.fixture.folder().path()) / "copy.kvbk";
  world.dialogs->saveTo = target;
  click(dialog.createButton());
  ASSERT_TRUE(testing::runUntil([&] { return world.fixture.app().dialogCount() == 0; }, 60s));
  EXPECT_TRUE(hasToast(world.fixture, "Резервная копия успешно создана"));
  EXPECT_TRUE(world.dialogs->suggestedNames.back().starts_with("Студия_"));
  EXPECT_TRUE(DatabaseBackupService::isBackupEncrypted(target));
  // Reading the name back with the generated password proves that the file was encrypted with the
  // text in the field. raw() hands it over as a UTF-8 std::string.
  EXPECT_EQ(DatabaseBackupService::previewBackup(target, generated.raw()).name, "Студия");
}

TEST(BackupSheet, WithoutAPasswordTheWarningShowsAndAPlainFileIsWritten) {
  BackupSheetWorld world;
  BackupDialog& dialog = world.open();
  // The confirmation is left empty. With the switch off that does not stop the backup, and the
  // typed password is not used: the file below is expected to be plain.
  type(dialog.passwordField(), "kept");
  dialog.usePasswordSwitch().set_active(false);
  settle();
  EXPECT_FALSE(dialog.passwordFields().get_visible());
  EXPECT_TRUE(dialog.warningBanner().get_visible());
  maybeShoot(world.fixture, "backup-plain");
  dialog.usePasswordSwitch().set_active(true);
  settle();
  EXPECT_EQ(dialog.passwordField().get_text(), "kept") << "typed text comes back with the switch";
  dialog.usePasswordSwitch().set_active(false);
  settle();

  const fs::path target = fs::path(world.fixture.folder().path()) / "plain.kvbk";
  world.dialogs->saveTo = target;
  click(dialog.createButton());
  ASSERT_TRUE(testing::runUntil([&] { return world.fixture.app().dialogCount() == 0; }, 60s));
  EXPECT_FALSE(DatabaseBackupService::isBackupEncrypted(target));
  // `struct` is needed because a function has the same name as the type.
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask removes the file type bits and leaves the permissions. 0600 lets only the owner read
  // and write, which matters for a file with no password.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Pictures of both sheets at both widths in both themes, saved into
// $KV_SHOT_DIR. Run it on purpose:
//   KV_SHOT_DIR=shots ui_tests --gtest_also_run_disabled_tests --gtest_filter='BackupSheetsScreenshot.*'
TEST(BackupSheetsScreenshot, DISABLED_BothSheets) {
  std::string dir;
  // shotDir returns its result through the argument and may fail fatally inside; this macro ends
  // the test here if it does.
  ASSERT_NO_FATAL_FAILURE(testing::shotDir(dir));
  // Two widths, two themes and three pictures each give twelve files, such as
  // backup-sheet-800-dark.png.
  for (const int width : {1280, 800}) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      const std::string suffix = "-" + std::to_string(width) + (brightness == Brightness::dark ? "-dark" : "-light");
      // A new world for each combination, so no sheet, toast or typed text carries over into the
      // next pictures.
      BackupSheetWorld world;
      // After the application's start, which applies the saved theme.
      AppTheme::apply(brightness);
      world.fixture.window().resize(width, 800);
      BackupDialog& backup = world.open();
      // The two passwords differ in the last digit, so the picture shows the sheet with its
      // mismatch error and the click writes no file.
      type(backup.passwordField(), "Секрет-2024");
      type(backup.confirmField(), "Секрет-2025");
      click(backup.createButton());
      // The condition is never true, so this simply runs the main loop for 300 ms and gives
      // transitions time to finish. The result is ignored on purpose.
      testing::runUntil([] { return false; }, 300ms);
      testing::savePicture(world.fixture.window(), dir + "/backup-sheet" + suffix + ".png");
      click(backup.cancelButton());

      const fs::path file = world.backupFile("protected.kvbk", "верный-пароль");
      RestoreBackupDialog* restore = openRestore(world, {file});
      ASSERT_NE(restore, nullptr);
      type(restore->passwordField(), "неверный");
      click(restore->primaryButton());
      ASSERT_TRUE(testing::runUntil([&] { return !restore->isLoading(); }, 60s));
      testing::runUntil([] { return false; }, 300ms);
      testing::savePicture(world.fixture.window(), dir + "/restore-password" + suffix + ".png");
      restore->passwordField().set_text("верный-пароль");
      click(restore->primaryButton());
      ASSERT_TRUE(testing::runUntil([&] { return !restore->isLoading(); }, 60s));
      // The offered name is still taken, so this click brings up the name error for the picture
      // and restores nothing.
      click(restore->primaryButton());
      testing::runUntil([] { return false; }, 300ms);
      testing::savePicture(world.fixture.window(), dir + "/restore-name" + suffix + ".png");
      click(restore->cancelButton());
    }
  }
  // The theme is not tied to a world and would outlast the loop, so light is put back for whatever
  // runs next.
  AppTheme::apply(Brightness::light);
}

}  // namespace
}  // namespace klemvora
