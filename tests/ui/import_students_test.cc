// The student import page as a user meets it: choosing a workbook, its
// errors or its preview, and the import that puts the students in the
// organization's list. With KV_SHOT_DIR set it saves pictures of the page.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app_fixture.h"
#include "core/presentation/gtk_file_dialogs.h"
#include "core/theme/app_theme.h"
#include "features/organizations/backup_test_support.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/students/data/student_repository.h"
#include "features/students/presentation/screens/import_students_screen.h"
#include "features/students/presentation/widgets/import_students_instruction.h"
#include "platform/uuid.h"
#include "support/xlsx_files.h"
#include "ui_support.h"

namespace klemvora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppFixture;
using testing::FakeFileDialogs;
using testing::findLabel;
using testing::findMapped;
using testing::settle;

// An application window with one organization in it, whose file dialogs are replaced by a fake
// that answers with the files put into `dialogs->open`. Tests call `open` for the page, `saveBook`
// to make a file, then `choose` to pick it.
struct ImportWorld {
  explicit ImportWorld(int width = 1280)
      : fixture(width, 720, {overrideValue(fileDialogsProvider, std::shared_ptr<FileDialogs>(dialogs))}) {
    // Taken from the fixture's own container, so the test works with the organizations the page
    // sees.
    repository = fixture.container().read(systemOrganizationsRepositoryProvider);
    id = repository->create("Студия");
  }

  // Writes the bytes into the fixture's folder and returns the path. The stream is a temporary: it
  // is closed at the end of that statement, so the file is complete before the page can open it.
  fs::path saveBook(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path file = fs::path(fixture.folder().path()) / name;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    return file;
  }

  // Expectations here do not stop the test: gtest's `ASSERT` macros need a function that returns
  // void, and this one returns the screen.
  ImportStudentsScreen& open() {
    fixture.go("/organization/" + id + "/import-students");
    EXPECT_TRUE(testing::runUntil([&] { return findMapped<ImportStudentsScreen>(fixture) != nullptr; }));
    settle();
    return *findMapped<ImportStudentsScreen>(fixture);
  }

  // Chooses `file` with the page's button and waits for its reading.
  void choose(ImportStudentsScreen& screen, const fs::path& file) {
    // The answer must be in place before the click, because the fake has nobody to ask when the
    // page opens the dialog.
    dialogs->open = {file};
    screen.fileButton().clicked();
    EXPECT_TRUE(testing::runUntil([&] { return !screen.busy() && screen.fileButton().get_sensitive(); }, 30s));
    settle();
  }

  // Searches from the root of the application rather than from the page, so banners and tiles are
  // found wherever the page puts them.
  bool shows(const Glib::ustring& text) { return findLabel(fixture.app(), text) != nullptr; }

  // Without KV_SHOT_DIR it does nothing, so ordinary runs leave no files behind.
  void shoot(const std::string& name) {
    const char* dir = g_getenv("KV_SHOT_DIR");
    if (dir == nullptr) return;
    g_mkdir_with_parents(dir, 0755);
    settle();
    testing::savePicture(fixture.window(), std::string(dir) + "/" + name + ".png");
  }

  // Must stay above `fixture`: members are initialized in the order they are declared, and the
  // fixture's initializer already passes `dialogs` on.
  std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
  AppFixture fixture;
  std::shared_ptr<SystemOrganizationsRepository> repository;
  std::string id;
};

// A sheet without a header row: the first student stands in row 0. Rows and columns count from 0,
// so column 3 is Excel's D. Борис, Вера and Глеб have a name and nothing else, while Анна fills
// the optional columns too.
std::vector<std::uint8_t> fourStudents() {
  return testing::writeWorkbook([](lxw_workbook* book, lxw_worksheet* ws) {
    lxw_format* date = workbook_add_format(book);
    // Excel keeps a date as a plain number; the cell's number format is what marks it as a date.
    format_set_num_format(date, "dd.mm.yyyy");
    const char* names[] = {"Анна", "Борис", "Вера", "Глеб"};
    for (lxw_row_t r = 0; r < 4; ++r) worksheet_write_string(ws, r, 0, names[r], nullptr);
    worksheet_write_string(ws, 0, 2, "Иванова", nullptr);
    worksheet_write_string(ws, 0, 3, "ж", nullptr);
    // Year, month, day, with the month counted from 1: this is the 1st of February, which the
    // preview shows as 01.02.1985.
    lxw_datetime birthday = {1985, 2, 1, 0, 0, 0};
    worksheet_write_datetime(ws, 0, 4, &birthday, date);
    // The first phone pair empty, the second filled: shown as phone 1.
    worksheet_write_string(ws, 0, 7, "+7 900 000-00-01", nullptr);
    worksheet_write_string(ws, 0, 8, "мама", nullptr);
  });
}

// Follows one page through all its states: nothing chosen, preview, imported, and back to nothing
// chosen. The result is checked twice, on the page and in the organization's database.
TEST(ImportStudentsPage, ImportsAWorkbookIntoTheStudentsList) {
  ImportWorld world;
  ImportStudentsScreen& screen = world.open();
  EXPECT_FALSE(screen.instruction().expander().get_expanded()) << "the instruction starts collapsed";
  EXPECT_TRUE(world.shows("Выбрать файл"));
  EXPECT_EQ(screen.importButton(), nullptr);

  world.choose(screen, world.saveBook("ученики.xlsx", fourStudents()));
  EXPECT_EQ(world.dialogs->openTitles.back(), "Выберите файл Excel");
  EXPECT_TRUE(world.shows("ученики.xlsx"));
  EXPECT_TRUE(world.shows("Выбрать другой файл"));
  EXPECT_TRUE(world.shows("Будет импортировано студентов: 4"));
  EXPECT_TRUE(world.shows("Пример первых 3-х записей:"));
  EXPECT_TRUE(world.shows("• Фамилия: Иванова"));
  EXPECT_TRUE(world.shows("• Пол: Женский"));
  EXPECT_TRUE(world.shows("• Дата рождения: 01.02.1985"));
  EXPECT_TRUE(world.shows("• Номер телефона 1: +7 900 000-00-01"));
  EXPECT_TRUE(world.shows("• Комментарий к номеру 1: мама"));
  EXPECT_TRUE(world.shows("• Имя: Вера"));
  // Глеб is the fourth row: he counts in the total of 4 but is not among the samples.
  EXPECT_FALSE(world.shows("• Имя: Глеб")) << "three samples only";
  world.shoot("import-preview");

  ASSERT_NE(screen.importButton(), nullptr);
  screen.importButton()->clicked();
  ASSERT_TRUE(testing::runUntil([&] { return world.shows("Импортировано студентов: 4"); }, 30s));
  EXPECT_EQ(screen.importButton(), nullptr) << "no second import of the same rows";
  EXPECT_FALSE(world.shows("Будет импортировано студентов: 4"));
  world.shoot("import-done");

  // The organization's students list holds them, in name order.
  auto db = world.repository->openTenantDatabase(*world.repository->getById(world.id));
  // Reads through a repository of its own instead of the page's widgets, so it proves that the
  // rows were stored.
  StudentRepository students(db, generateUuidV7);
  const std::vector<StudentModel> list = students.getStudentsPaged(kDefaultStudentFilter, 0);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].fullName(), "Анна Иванова");
  // Анна was imported with a phone, so the zero comes from the list query and not from a lost
  // number.
  EXPECT_EQ(list[0].phones.size(), 0u) << "the list carries no phones";
  EXPECT_EQ(list[3].fullName(), "Глеб");
  db->close();

  // Another file: the banner goes; cancelling leaves the first state.
  world.dialogs->open = {};
  // An empty answer stands for a cancelled dialog. `choose` can't be used for this, since it
  // always answers with a file.
  screen.fileButton().clicked();
  settle();
  EXPECT_FALSE(world.shows("Импортировано студентов: 4"));
  EXPECT_TRUE(world.shows("Выбрать файл"));
}

// The header row is read as a student: "Пол" and "Дата рождения" are no valid values for their
// columns, which makes 2 errors in row 0. Rows 1 to 11 have one bad cell each, in column 5.
// Together that is 12 rows and 2 + 11 = 13 errors. Tiles number rows from 1, so row 0 is "Строка
// №1".
std::vector<std::uint8_t> twelveBadRows() {
  return testing::writeWorkbook([](lxw_workbook*, lxw_worksheet* ws) {
    worksheet_write_string(ws, 0, 0, "Имя", nullptr);
    worksheet_write_string(ws, 0, 3, "Пол", nullptr);
    worksheet_write_string(ws, 0, 4, "Дата рождения", nullptr);
    for (lxw_row_t r = 1; r < 12; ++r) {
      worksheet_write_string(ws, r, 0, "Студент", nullptr);
      worksheet_write_string(ws, r, 5, "12", nullptr);
    }
    // One good row after the bad ones: the test uses it to show that valid rows are not offered
    // for import while others have errors.
    worksheet_write_string(ws, 12, 0, "Верный", nullptr);
  });
}

class ImportStudentsErrors : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Twelve error rows: the summary, ten tiles, no import; pictures in both
// themes and widths.
TEST_P(ImportStudentsErrors, ShowsTheSummaryAndTheFirstTenRows) {
  const auto [width, dark] = GetParam();
  ImportWorld world(width);
  ImportStudentsScreen& screen = world.open();
  AppTheme::apply(dark ? Brightness::dark : Brightness::light);
  world.choose(screen, world.saveBook("ошибки.xlsx", twelveBadRows()));
  EXPECT_TRUE(world.shows("Строк с ошибками: 12"));
  EXPECT_TRUE(world.shows("Всего ошибок: 13"));
  EXPECT_TRUE(world.shows("Показаны первые 10 строк с ошибками:"));
  EXPECT_TRUE(world.shows("Строка №1"));
  EXPECT_TRUE(world.shows("• Столбец D (Пол): некорректный формат"));
  EXPECT_TRUE(world.shows("Строка №10"));
  EXPECT_FALSE(world.shows("Строка №11"));
  EXPECT_EQ(screen.importButton(), nullptr);
  // This is the text the good last row would give if it were counted on its own.
  EXPECT_FALSE(world.shows("Будет импортировано студентов: 1"));
  world.shoot(std::string("import-errors-") + (dark ? "dark-" : "light-") + std::to_string(width));

  // A file error: one tile, no summary.
  world.choose(screen, world.saveBook("пустой.xlsx", testing::writeWorkbook([](lxw_workbook*, lxw_worksheet*) {})));
  // The empty workbook is chosen on the same page, so the row errors of the first file must give
  // way to the new result.
  EXPECT_TRUE(world.shows("Ошибка файла"));
  EXPECT_TRUE(world.shows("В файле нет данных"));
  EXPECT_FALSE(world.shows("Строк с ошибками: 12"));
  // The instruction looks the same after each file, so one of the four runs is enough for its
  // picture.
  if (width == 1280 && !dark) {
    screen.instruction().expander().set_expanded(true);
    world.shoot("import-instruction");
  }
  // Undoes the dark theme for later tests. The checks above are `EXPECT`s, so a failed one still
  // gets here.
  AppTheme::apply(Brightness::light);
}

INSTANTIATE_TEST_SUITE_P(Looks, ImportStudentsErrors,
                         ::testing::Combine(::testing::Values(1280, 800), ::testing::Bool()),
                         [](const auto& info) {
                           // Gives names such as "1280Dark" and "800Light". gtest accepts letters,
                           // digits and underscores in them, and each must be unique.
                           return std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace klemvora
