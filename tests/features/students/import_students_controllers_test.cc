// The import page's state without a display: a file chosen through stand-in
// dialogs and read on a worker, and the saving of its rows.

#include "features/students/presentation/controllers/import_students_controllers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/errors.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/students/students_test_support.h"
#include "support/main_loop.h"
#include "support/xlsx_files.h"

namespace klemvora {
namespace {

using testing::runMainLoopUntil;
using testing::StudentsWorld;
using TenantDb = std::shared_ptr<TenantDatabase>;

// Answers every open request with `answer`, or throws when `broken`.
class StandInDialogs final : public FileDialogs {
 public:
  // An empty list plays the user cancelling the dialog.
  std::vector<std::filesystem::path> answer;
  bool broken = false;
  std::string extension;
  // Held until respond(), so a test can look at the state while the dialog is still open.
  OpenDone pending;

  void chooseSaveLocation(const std::string&, const std::string&, SaveDone) override {}
  void chooseFilesToOpen(const std::string&, OpenDone done) override { done({}); }
  void chooseFileToOpen(const std::string&, const std::string& ext, OpenDone done) override {
    // Thrown before the callback is stored, so a broken dialog leaves nothing to respond to.
    if (broken) throw std::runtime_error("no portal");
    extension = ext;
    pending = std::move(done);
  }
  // Empties pending before the callback runs, so each request is answered once and a callback that
  // asks again keeps its new request. Call it only after a request.
  void respond() { std::exchange(pending, nullptr)(answer); }
};

class ImportStudentsTest : public ::testing::Test {
 protected:
  StudentsWorld w;
  // A replaceable function, not a fixed value: a test assigns another one and invalidates the
  // provider to change the organization.
  std::function<Future<TenantDb>()> database = [this] { return Future<TenantDb>::ready(w.db); };
  ProviderContainer root;
  // The members below use the containers while the fixture is still being built, so the world, the
  // database function, root and scope must keep this order.
  ProviderContainer scope{root, {overrideWith(currentTenantDatabaseProvider, [this](Ref&) { return database(); })}};
  std::shared_ptr<StandInDialogs> dialogs = std::make_shared<StandInDialogs>();
  // The two subscriptions last as long as the fixture and keep both controllers listened to, since
  // parser and committer are plain references to objects the container owns.
  Subscription parseListener = scope.listen(importStudentsParseControllerProvider, [](const ImportStudentsParseState&) {});
  Subscription commitListener = scope.listen(importStudentsCommitControllerProvider, [](const ImportStudentsCommitState&) {});
  ImportStudentsParseController& parser = scope.notifier(importStudentsParseControllerProvider);
  ImportStudentsCommitController& committer = scope.notifier(importStudentsCommitControllerProvider);

  [[nodiscard]] const ImportStudentsParseState& parsed() const { return parser.state(); }

  std::filesystem::path saveFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = w.dir.file(name);
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Picks `file` and waits for its reading to end.
  void pick(const std::filesystem::path& file) {
    dialogs->answer = {file};
    parser.pickAndParseFile(dialogs);
    EXPECT_TRUE(parsed().isPickingFile);
    dialogs->respond();
    EXPECT_FALSE(parsed().isPickingFile);
    // Reading ends on the main loop, so the loop has to run here. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_TRUE(runMainLoopUntil([&] { return !parsed().isLoading; }));
  }
};

// The value of a future that settled at once.
std::optional<std::int64_t> readyValue(const Future<std::optional<std::int64_t>>& f) {
  EXPECT_TRUE(f.isReady());
  // An unsettled future gives -1, which differs from the nullopt the callers expect, and its
  // result is not touched.
  return f.isReady() ? f.result()->value() : std::optional<std::int64_t>(-1);
}

std::vector<std::uint8_t> threeStudents() {
  return testing::writeWorkbook([](lxw_workbook*, lxw_worksheet* ws) {
    worksheet_write_string(ws, 0, 0, "Анна", nullptr);
    // Rows and columns count from 0, so this is cell F1, the first phone column. The blanks around
    // the number are there to be trimmed on the way to the database.
    worksheet_write_string(ws, 0, 5, " 12345 ", nullptr);
    worksheet_write_string(ws, 1, 0, "Борис", nullptr);
    worksheet_write_string(ws, 2, 0, "Вера", nullptr);
  });
}

TEST_F(ImportStudentsTest, PicksReadsAndSavesInOneStep) {
  pick(saveFile("ученики.xlsx", threeStudents()));
  EXPECT_EQ(dialogs->extension, "xlsx");
  EXPECT_EQ(parsed().fileName, "ученики.xlsx");
  EXPECT_TRUE(parsed().errors.empty());
  ASSERT_EQ(parsed().validRows.size(), 3u);

  ASSERT_EQ(committer.state().value(), std::nullopt) << "idle";
  // Two levels: the outer optional says whether the save has ended, the inner one holds the number
  // of saved rows, or nullopt when nothing was saved.
  std::optional<std::optional<std::int64_t>> saved;
  committer.commit(parsed().validRows).then([&](const auto& r) { saved = r.value(); });
  EXPECT_TRUE(committer.state().isLoading()) << "saving shows before the rows are written";
  // The second call settles at once with nullopt while the first still runs. The count of 3
  // students below, not 6, confirms that the rows went in once.
  EXPECT_EQ(readyValue(committer.commit(parsed().validRows)), std::nullopt) << "no second save meanwhile";
  ASSERT_TRUE(runMainLoopUntil([&] { return saved.has_value(); }));
  EXPECT_EQ(*saved, 3);
  EXPECT_EQ(committer.state().value(), 3);
  EXPECT_EQ(w.count("students"), 3);
  // Found without its blanks: the cell held " 12345 ".
  EXPECT_EQ(w.count("student_phones WHERE number = '12345'"), 1);

  committer.reset();
  EXPECT_EQ(committer.state().value(), std::nullopt);
  // An empty list is answered at once with nullopt, without a turn of the main loop.
  EXPECT_EQ(readyValue(committer.commit({})), std::nullopt);
}

TEST_F(ImportStudentsTest, AFailedSaveWritesNothingAndShowsTheError) {
  // The first row is good and the second is too long, so the count of 0 below shows that the good
  // row does not stay behind when its neighbour fails.
  std::vector<ParsedStudentImportRow> rows(2, ParsedStudentImportRow{.firstName = "Анна"});
  rows[1].firstName = std::string(300, 'x');  // past the column's own limit
  std::optional<std::optional<std::int64_t>> saved;
  committer.commit(rows).then([&](const auto& r) { saved = r.value(); });
  ASSERT_TRUE(runMainLoopUntil([&] { return saved.has_value(); }));
  // The future itself ends normally with nullopt; the error is left in the controller's state.
  EXPECT_EQ(*saved, std::nullopt);
  EXPECT_TRUE(committer.state().hasError());
  EXPECT_EQ(w.count("students"), 0);

  // Without an organization nothing starts and the state stays.
  committer.reset();
  database = [] { return Future<TenantDb>::ready(nullptr); };
  scope.invalidate(currentTenantDatabaseProvider);
  EXPECT_EQ(readyValue(committer.commit({ParsedStudentImportRow{.firstName = "Анна"}})), std::nullopt);
  EXPECT_FALSE(committer.state().isLoading());
}

TEST_F(ImportStudentsTest, FileErrorsAndCancelling) {
  // Two bytes under an .xlsx name: the content decides, not the extension.
  pick(saveFile("notes.xlsx", {'h', 'i'}));
  ASSERT_EQ(parsed().errors.size(), 1u);
  EXPECT_EQ(parsed().errors[0].fieldErrors[0].message, "Ошибка чтения файла: файл не является книгой Excel (.xlsx)");
  EXPECT_EQ(parsed().fileName, std::nullopt) << "an unreadable file's name is not kept";

  const std::vector<std::uint8_t> empty = testing::writeWorkbook([](lxw_workbook*, lxw_worksheet*) {});
  // This workbook can be read and merely has no rows, so unlike the file before it, its name is
  // kept.
  pick(saveFile("empty.xlsx", empty));
  ASSERT_EQ(parsed().errors.size(), 1u);
  EXPECT_EQ(parsed().errors[0].fieldErrors[0], (ExcelImportFieldError{"Файл", "В файле нет данных"}));
  EXPECT_EQ(parsed().fileName, "empty.xlsx");

  // The file was never created. Only the start of the message is compared, and the whole text is
  // printed if that differs.
  pick(w.dir.file("gone.xlsx"));
  ASSERT_EQ(parsed().errors.size(), 1u);
  EXPECT_TRUE(parsed().errors[0].fieldErrors[0].message.starts_with("Ошибка чтения файла: ")) << parsed().errors[0].fieldErrors[0].message;

  // Cancelling leaves the cleared state.
  dialogs->answer = {};
  parser.pickAndParseFile(dialogs);
  dialogs->respond();
  // The pick before this one left an error, so an empty list shows that a new pick clears the old
  // result even when no file is chosen.
  EXPECT_TRUE(parsed().errors.empty());
  EXPECT_EQ(parsed().fileName, std::nullopt);
  EXPECT_FALSE(parsed().isLoading);

  dialogs->broken = true;
  // The exception from the dialog does not leave the controller: it becomes an ordinary file
  // error, and the picking flag is lowered without an answer.
  parser.pickAndParseFile(dialogs);
  ASSERT_EQ(parsed().errors.size(), 1u);
  EXPECT_EQ(parsed().errors[0].fieldErrors[0], (ExcelImportFieldError{"Файл", "Ошибка при открытии файла"}));
  EXPECT_FALSE(parsed().isPickingFile);
}

}  // namespace
}  // namespace klemvora
