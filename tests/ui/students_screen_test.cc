// The students pages as a user meets them: the list with its search and
// filters, the student's page beside the list or on its own, the form, the
// phones and the pickers. With KV_SHOT_DIR set it saves pictures of them.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app_fixture.h"
#include "core/presentation/widgets/action_menu.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "core/presentation/widgets/page_header.h"
#include "core/theme/app_theme.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/organizations/presentation/widgets/app_sidebar.h"
#include "features/students/data/student_repository.h"
#include "features/students/presentation/screens/students_screen.h"
#include "features/students/presentation/widgets/select_student.h"
#include "features/students/presentation/widgets/student_detail_view.h"
#include "features/students/presentation/widgets/student_form_dialog.h"
#include "features/students/presentation/widgets/student_phones_section.h"
#include "platform/uuid.h"
#include "ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;
using testing::findLabel;
using testing::findMapped;
using testing::runUntil;
using testing::settle;

struct StudentsPage {
  explicit StudentsPage(int width = 1280) : fixture(width, 720) {
    registry = fixture.container().read(systemOrganizationsRepositoryProvider);
    orgId = registry->create("Студия");
  }

  // The organization's scope, once its shell is on the root stack.
  ProviderContainer* scope() { return testing::organizationScope(fixture); }

  // The organization's dashboard, with its database open.
  void enter() {
    fixture.go("/organization/" + orgId);
    EXPECT_TRUE(runUntil([&] { return repository() != nullptr; }));
  }

  StudentsScreen& open(const std::string& query = "") {
    fixture.go("/organization/" + orgId + "/students" + query);
    // Under a pushed page (a link's student on a narrow window) it is not on show.
    const auto find = [&] {
      return dynamic_cast<StudentsScreen*>(testing::findWidget(
          fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<StudentsScreen*>(&w) != nullptr; }));
    };
    EXPECT_TRUE(runUntil([&] { return find() != nullptr && repository() != nullptr; }));
    settle();
    screen = find();
    return *screen;
  }

  std::shared_ptr<StudentRepository> repository() {
    ProviderContainer* s = scope();
    return s == nullptr ? nullptr : s->read(studentRepositoryProvider);
  }
  std::shared_ptr<TenantDatabase> database() { return scope()->read(currentTenantDatabaseProvider).value(); }

  // A student written straight to the database; its id.
  std::string seed(const std::string& first, const std::string& last, StudentGender gender = StudentGender::unknown,
                   std::optional<std::string> referrer = std::nullopt) {
    repository()->createStudent(first, last, std::nullopt, gender, std::nullopt, referrer, {});
    for (const StudentModel& s : repository()->searchStudents(first, {}, false)) {
      if (s.lastName == last) return s.id;
    }
    return {};
  }
  void money(const std::string& studentId, std::int64_t debit, std::int64_t credit) {
    const DateTime at{std::chrono::seconds(1'700'000'000)};
    StudentMoneyTransactionsCompanion row;
    row.id = generateUuidV7();
    row.debit = BigInt(debit);
    row.credit = BigInt(credit);
    row.studentId = std::optional<std::string>(studentId);
    row.createdAt = at;
    row.updatedAt = at;
    row.isDeleted = false;
    (void)database()->studentMoneyTransactions().insert(row);
  }

  std::vector<std::string> rowTitles() {
    std::vector<std::string> titles;
    for (AppExpressiveListTile* tile : screen->listDetail().rows()) {
      titles.push_back(accessibleName(*tile).raw());
    }
    return titles;
  }
  // Waits until the list has settled: nothing loading, nothing pending.
  void waitForList() {
    EXPECT_TRUE(runUntil([&] { return !screen->listDetail().state().isLoading; }));
    settle();
  }
  bool shows(const Glib::ustring& text) { return findLabel(fixture.app(), text) != nullptr; }

  StudentDetailView* detail() { return findMapped<StudentDetailView>(fixture); }
  template <class W>
  W* dialog() {
    return dynamic_cast<W*>(
        testing::findWidget(fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<W*>(&w) != nullptr && w.get_mapped(); }));
  }
  // Clicks the confirm dialog's action and lets it close.
  void confirm() {
    ASSERT_TRUE(runUntil([&] { return dialog<ConfirmDialog>() != nullptr; }));
    dialog<ConfirmDialog>()->confirmButton().clicked();
    settle();
  }

  void shoot(const std::string& name) {
    const char* dir = g_getenv("KV_SHOT_DIR");
    if (dir == nullptr) return;
    g_mkdir_with_parents(dir, 0755);
    // A dialog that has just opened is still fading in.
    runUntil([] { return false; }, 600ms);
    settle();
    testing::savePicture(fixture.window(), std::string(dir) + "/" + name + ".png");
  }

  AppFixture fixture;
  std::shared_ptr<SystemOrganizationsRepository> registry;
  std::string orgId;
  StudentsScreen* screen = nullptr;
};

// Types into a field as the keyboard would: one character at a time, each
// through the field's filters.
void type(Gtk::Entry& entry, const Glib::ustring& text) {
  for (const gunichar c : text) {
    int position = entry.get_position();
    entry.insert_text(Glib::ustring(1, c), -1, position);
    entry.set_position(position);
  }
}

// Add a student with two phones and a referrer, find it by a lower-case
// search, edit it, delete a phone, delete the student.
TEST(StudentsPage, AddFindEditAndDeleteAStudent) {
  StudentsPage page;
  StudentsScreen& screen = page.open();
  const std::string anna = page.seed("Анна", "Иванова", StudentGender::female);
  (void)page.seed("Вера", "Смирнова");
  (void)screen.listDetail().list().refresh();
  page.waitForList();

  screen.addButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<StudentFormDialog>() != nullptr; }));
  StudentFormDialog& form = *page.dialog<StudentFormDialog>();
  EXPECT_TRUE(page.shows("Добавить студента"));
  type(form.firstName().entry(), " Борис");
  EXPECT_EQ(form.firstName().entry().get_text(), "Борис") << "a leading space is refused";
  type(form.lastName().entry(), "Петров");
  type(form.phoneRows()[0].number->entry(), "+7 (900) 000-00-01x");
  EXPECT_EQ(form.phoneRows()[0].number->entry().get_text(), "+7 (900) 000-00-01") << "a letter is refused";
  form.addPhoneButton().clicked();
  ASSERT_EQ(form.phoneRows().size(), 2u);
  form.saveButton().clicked();
  EXPECT_EQ(form.phoneRows()[1].number->error(), "Обязательно для заполнения") << "two rows: each number is needed";
  type(form.phoneRows()[1].number->entry(), "89000000002");
  type(form.phoneRows()[1].comment->entry(), "мама");

  // The referrer through the picker: the search waits for a pause.
  g_signal_emit_by_name(form.referrer().entry().gobj(), "activate");
  ASSERT_TRUE(runUntil([&] { return page.dialog<SelectStudent>() != nullptr; }));
  SelectStudent& picker = *page.dialog<SelectStudent>();
  type(picker.searchField(), "анн");
  ASSERT_TRUE(runUntil([&] { return picker.rows().size() == 1 && !picker.loading(); }, 3s));
  page.shoot("students-picker");
  picker.rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.dialog<SelectStudent>() == nullptr; }));
  EXPECT_EQ(form.referrer().entry().get_text(), "Анна Иванова");
  page.shoot("students-form");
  form.saveButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<StudentFormDialog>() == nullptr; }));
  page.waitForList();
  EXPECT_EQ(page.rowTitles(), (std::vector<std::string>{"Анна Иванова", "Борис Петров", "Вера Смирнова"}));

  // Found by a lower-case search after the pause.
  screen.filterCard().set_expanded(true);
  type(screen.searchField(), "борис");
  ASSERT_TRUE(runUntil([&] { return page.rowTitles() == std::vector<std::string>{"Борис Петров"}; }, 3s));
  screen.listDetail().rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; }));
  EXPECT_TRUE(page.shows("Пригласила")) << "the referrer's title takes her ending";
  EXPECT_TRUE(page.shows("+7 (900) 000-00-01"));
  EXPECT_TRUE(page.shows("мама"));
  EXPECT_TRUE(screen.listDetail().rows()[0]->selected());
  page.shoot("students-detail");

  // Edit: the form opens filled; the name changes everywhere.
  page.detail()->editButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<StudentFormDialog>() != nullptr; }));
  StudentFormDialog& edit = *page.dialog<StudentFormDialog>();
  EXPECT_EQ(edit.phoneRows().size(), 2u);
  EXPECT_EQ(edit.referrer().entry().get_text(), "Анна Иванова");
  edit.firstName().entry().set_position(-1);
  type(edit.firstName().entry(), "лав");
  edit.saveButton().clicked();
  // The detail itself, not the list's row (which the reload renames first):
  // its phones are the rows the edit wrote.
  ASSERT_TRUE(runUntil([&] { return page.detail()->header().titleLabel().get_text() == "Борислав Петров"; }));
  EXPECT_TRUE(page.shows("Борислав Петров"));

  // Delete the first phone through its menu.
  ASSERT_NE(page.detail()->phones(), nullptr);
  ASSERT_EQ(page.detail()->phones()->menus().size(), 2u);
  ActionMenu& menu = *page.detail()->phones()->menus()[0];
  Gtk::Button* remove = dynamic_cast<Gtk::Button*>(testing::findWidget(menu.menu(), [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Button*>(&w) != nullptr && accessibleName(w) == "Удалить";
  }));
  ASSERT_NE(remove, nullptr);
  remove->clicked();
  page.confirm();
  ASSERT_TRUE(runUntil([&] { return page.shows("Номер успешно удален"); }));
  ASSERT_TRUE(runUntil([&] { return page.detail()->phones() != nullptr && page.detail()->phones()->menus().size() == 1; }));
  EXPECT_FALSE(page.shows("+7 (900) 000-00-01"));

  // Delete the student: the pane falls back to the placeholder.
  page.detail()->deleteButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ConfirmDialog>() != nullptr; }));
  EXPECT_TRUE(page.shows("Удалить студента?"));
  page.confirm();
  ASSERT_TRUE(runUntil([&] { return page.shows("Выберите студента, чтобы увидеть детали"); }));
  EXPECT_TRUE(page.shows("Студент удален"));
  page.waitForList();
  EXPECT_TRUE(page.rowTitles().empty());
  EXPECT_TRUE(page.shows("Студенты не найдены"));
}

// Every phone row has a comment and a delete of its own: a screen reader
// tells them apart by the number's place, which follows the row when an
// earlier one goes. What the screen shows stays "Комментарий".
TEST(StudentsPage, PhoneRowsAreToldApartByTheirPlace) {
  StudentsPage page;
  StudentsScreen& screen = page.open();
  screen.addButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<StudentFormDialog>() != nullptr; }));
  StudentFormDialog& form = *page.dialog<StudentFormDialog>();
  form.addPhoneButton().clicked();
  form.addPhoneButton().clicked();
  ASSERT_EQ(form.phoneRows().size(), 3u);
  type(form.phoneRows()[1].comment->entry(), "мама");
  type(form.phoneRows()[2].comment->entry(), "папа");
  const auto names = [&form] {
    std::vector<std::vector<std::string>> rows;
    for (StudentFormDialog::PhoneRow& row : form.phoneRows()) {
      rows.push_back({accessibleName(row.number->entry()), accessibleName(row.comment->entry()),
                      accessibleName(*row.remove), row.comment->entry().get_text()});
    }
    return rows;
  };
  EXPECT_EQ(names(), (std::vector<std::vector<std::string>>{
                         {"Телефон #1", "Комментарий к телефону #1", "Удалить телефон #1", ""},
                         {"Телефон #2", "Комментарий к телефону #2", "Удалить телефон #2", "мама"},
                         {"Телефон #3", "Комментарий к телефону #3", "Удалить телефон #3", "папа"}}));
  EXPECT_NE(findLabel(form, "Комментарий"), nullptr);

  form.phoneRows()[0].remove->clicked();
  ASSERT_TRUE(runUntil([&] { return form.phoneRows().size() == 2; }));
  EXPECT_EQ(names(), (std::vector<std::vector<std::string>>{
                         {"Телефон #1", "Комментарий к телефону #1", "Удалить телефон #1", "мама"},
                         {"Телефон #2", "Комментарий к телефону #2", "Удалить телефон #2", "папа"}}));
}

// F6 goes round the window's panes on show and Shift+F6 the other way: the
// sidebar (beside the page from 840 wide), the list, the student's page
// beside it (from 1200). A pane is entered where its focus was left; with a
// single pane the focus stays, and an open dialog keeps it.
struct PaneCase {
  const char* name;
  int width;
  // The panes F6 reaches from the list, one press each.
  std::vector<std::string> forward;
};

class WindowPanes : public ::testing::TestWithParam<PaneCase> {};

TEST_P(WindowPanes, F6GoesRoundThemAndShiftF6Back) {
  const PaneCase& c = GetParam();
  StudentsPage page(c.width);
  StudentsScreen& screen = page.open();
  (void)page.seed("Анна", "Иванова");
  (void)screen.listDetail().list().refresh();
  page.waitForList();
  ASSERT_EQ(screen.listDetail().rows().size(), 1u);
  AppExpressiveListTile& row = *screen.listDetail().rows()[0];
  if (screen.listDetail().layout().isSideBySide()) {
    row.activateTile();
    ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; }));
  }
  auto* sidebar = dynamic_cast<AppSidebarLayout*>(testing::findWidget(
      page.fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<AppSidebarLayout*>(&w) != nullptr; }));
  ASSERT_NE(sidebar, nullptr);
  Gtk::Window& window = page.fixture.window();
  const auto where = [&]() -> std::string {
    Gtk::Widget* focus = window.get_focus();
    if (focus == nullptr) return "nowhere";
    if (focus->is_ancestor(sidebar->sidebar())) return "sidebar";
    if (focus->is_ancestor(screen.listDetail().layout().listPane())) return "list";
    if (focus->is_ancestor(screen.listDetail().layout().detailPane())) return "detail";
    return "elsewhere";
  };

  row.grab_focus();
  std::vector<std::string> forward;
  for (std::size_t i = 0; i < c.forward.size(); ++i) {
    testing::pressKey(window, GDK_KEY_F6);
    forward.push_back(where());
  }
  EXPECT_EQ(forward, c.forward);
  EXPECT_EQ(window.get_focus(), &row) << "back in the list, on the row it left";

  std::vector<std::string> backward;
  for (std::size_t i = 0; i < c.forward.size(); ++i) {
    testing::pressKey(window, GDK_KEY_F6, GDK_SHIFT_MASK);
    backward.push_back(where());
  }
  std::vector<std::string> expectedBack(c.forward.rbegin() + 1, c.forward.rend());
  expectedBack.push_back("list");
  EXPECT_EQ(backward, expectedBack);

  screen.addButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<StudentFormDialog>() != nullptr; }));
  settle();
  Gtk::Widget* inDialog = window.get_focus();
  ASSERT_NE(inDialog, nullptr);
  testing::pressKey(window, GDK_KEY_F6);
  EXPECT_EQ(window.get_focus(), inDialog) << "F6 does not leave a dialog";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowPanes,
    ::testing::Values(PaneCase{"SidebarListAndDetail", 1280, {"detail", "sidebar", "list"}},
                      PaneCase{"SidebarAndList", 1000, {"sidebar", "list"}},
                      PaneCase{"ListAloneWithTheSidebarInADrawer", 800, {"list"}}),
    [](const ::testing::TestParamInfo<PaneCase>& info) { return std::string(info.param.name); });

// A phone whose save fails says so once its dialog has closed, and nothing
// is written: neither a new number nor an edit.
class FailedPhoneSave : public ::testing::TestWithParam<bool> {};

TEST_P(FailedPhoneSave, SaysSoAndKeepsTheStoredNumbers) {
  const bool editing = GetParam();
  StudentsPage page;
  page.enter();
  const std::string id = page.seed("Вера", "Лебедева", StudentGender::female);
  page.repository()->addStudentPhone(id, "+7 (900) 111-11-11", "");
  page.open("?studentId=" + id);
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->phones() != nullptr; }));
  // The disk refuses every phone write from now on.
  page.database()->execute(editing ? "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON student_phones "
                                     "BEGIN SELECT RAISE(ABORT, 'disk refused'); END"
                                   : "CREATE TEMP TRIGGER refuse BEFORE INSERT ON student_phones "
                                     "BEGIN SELECT RAISE(ABORT, 'disk refused'); END");

  const auto buttonNamed = [](Gtk::Widget& root, const char* name) {
    return dynamic_cast<Gtk::Button*>(testing::findWidget(root, [name](Gtk::Widget& w) {
      return dynamic_cast<Gtk::Button*>(&w) != nullptr && accessibleName(w) == name;
    }));
  };
  StudentPhonesSection& phones = *page.detail()->phones();
  if (editing) {
    ASSERT_EQ(phones.menus().size(), 1u);
    testing::require(buttonNamed(phones.menus()[0]->menu(), "Редактировать"), "the phone's edit entry").clicked();
  } else {
    phones.addButton().clicked();
  }
  ASSERT_TRUE(runUntil([&] { return page.dialog<FormScaffold>() != nullptr; }));
  FormScaffold& form = *page.dialog<FormScaffold>();
  auto& number = testing::require(dynamic_cast<Gtk::Entry*>(testing::findWidget(
                                      form, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Entry*>(&w) != nullptr; })),
                                  "the phone form's number");
  number.set_text("");
  type(number, "+7 (900) 222-22-22");
  testing::require(buttonNamed(form, "Сохранить"), "the phone form's save button").clicked();

  ASSERT_TRUE(runUntil([&] { return page.shows("Не удалось сохранить номер"); }));
  EXPECT_EQ(page.dialog<FormScaffold>(), nullptr);
  std::vector<std::string> stored;
  Rows rows = page.database()->query("SELECT number FROM student_phones WHERE student_id = ? AND is_deleted = 0",
                                     {SqlValue(id)});
  while (rows.next()) stored.push_back(rows.row().textAt(0).value_or(""));
  EXPECT_EQ(stored, std::vector<std::string>{"+7 (900) 111-11-11"});
}

INSTANTIATE_TEST_SUITE_P(AddOrEdit, FailedPhoneSave, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Edit" : "Add"; });

// "Только должники" shows only students whose money balance is below zero;
// "Сбросить фильтры" brings everybody back and empties the search.
TEST(StudentsPage, DebtorsFilterAndReset) {
  StudentsPage page;
  StudentsScreen& screen = page.open();
  const std::string a = page.seed("Антон", "Долгов");
  const std::string b = page.seed("Белла", "Чистова");
  page.money(a, 100, 1600);
  page.money(b, 500, 0);
  (void)screen.listDetail().list().refresh();
  page.waitForList();
  ASSERT_EQ(page.rowTitles().size(), 2u);

  // The switch changes the list while the typed search still waits for its
  // pause: the typed text stays, and then joins the filter.
  screen.filterCard().set_expanded(true);
  type(screen.searchField(), "ант");
  screen.debtorsSwitch().set_active(true);
  settle();
  EXPECT_EQ(screen.searchField().get_text(), "ант");
  ASSERT_TRUE(runUntil([&] { return screen.listDetail().state().filter.searchQuery == "ант"; }));
  page.waitForList();
  EXPECT_EQ(page.rowTitles(), std::vector<std::string>{"Антон Долгов"});
  screen.listDetail().rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.shows("-1500 ₽"); }));
  EXPECT_TRUE(findLabel(page.fixture.app(), "-1500 ₽")->get_style_context()->has_class("kv-error-text"));

  type(screen.searchField(), "он");
  screen.resetButton().clicked();
  page.waitForList();
  EXPECT_EQ(screen.searchField().get_text(), "");
  EXPECT_FALSE(screen.debtorsSwitch().get_active());
  EXPECT_EQ(page.rowTitles().size(), 2u);
  runUntil([] { return false; }, 400ms);
  EXPECT_EQ(page.rowTitles().size(), 2u) << "the search typed before the reset never fires";
}

// 45 students: the first page, then the next ones as the end comes into reach.
TEST(StudentsPage, ScrollingLoadsTheNextPage) {
  StudentsPage page;
  StudentsScreen& screen = page.open();
  for (int i = 0; i < 45; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "С%02d", i);
    page.repository()->createStudent(name, std::nullopt, std::nullopt, StudentGender::unknown, std::nullopt,
                                     std::nullopt, {});
  }
  (void)screen.listDetail().list().refresh();
  page.waitForList();
  ASSERT_EQ(page.rowTitles().size(), 20u) << "20 rows fill more than the window: no second page yet";
  auto adjustment = screen.listDetail().scroller().get_vadjustment();
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size() - 150);
  ASSERT_TRUE(runUntil([&] { return page.rowTitles().size() == 40u; }));
  adjustment->set_value(adjustment->get_upper());
  ASSERT_TRUE(runUntil([&] { return page.rowTitles().size() == 45u; }));
  page.waitForList();
  EXPECT_TRUE(screen.listDetail().state().hasReachedMax);
}

class StudentLink : public ::testing::TestWithParam<int> {};

// A link with "studentId" opens that student once: beside the list at 1200,
// on its own page inside the sidebar at 1199, which closes after the delete.
TEST_P(StudentLink, OpensTheStudentOnce) {
  const int width = GetParam();
  StudentsPage page(width);
  page.enter();
  const std::string id = page.seed("Галина", "Орлова", StudentGender::female);
  page.open("?studentId=" + id);
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->deleteButton() != nullptr; }));
  EXPECT_TRUE(page.shows("Галина Орлова"));
  EXPECT_NE(findMapped<AppSidebarLayout>(page.fixture), nullptr) << "the sidebar stays";
  const bool wide = width > 1199;
  EXPECT_EQ(page.screen->get_mapped(), wide) << "the list is beside the detail only on a wide window";
  EXPECT_EQ(page.detail()->header().backButton() != nullptr, !wide);
  EXPECT_EQ(page.fixture.router().top().kind, wide ? Page::Kind::route : Page::Kind::anonymous);

  page.detail()->deleteButton()->clicked();
  page.confirm();
  ASSERT_TRUE(runUntil([&] { return page.shows("Студентка удалена"); }));
  ASSERT_TRUE(runUntil([&] { return page.detail() == nullptr; }));
  EXPECT_TRUE(page.screen->get_mapped());
  EXPECT_EQ(page.fixture.router().top().kind, Page::Kind::route);
  settle();
  EXPECT_EQ(page.detail(), nullptr) << "the link's student opens once";
}

INSTANTIATE_TEST_SUITE_P(Widths, StudentLink, ::testing::Values(1199, 1200),
                         [](const auto& info) { return "Width" + std::to_string(info.param); });

// The pickers: excluded and chosen students are never offered, several can
// be ticked in order, balances show where asked.
TEST(StudentPickers, SearchExcludeChooseSeveral) {
  StudentsPage page;
  page.open();
  const std::string a = page.seed("Мария", "Акулова");
  const std::string b = page.seed("Мария", "Белова");
  const std::string c = page.seed("Мария", "Волкова");
  page.money(a, 0, 300);
  ProviderContainer& scope = *page.scope();

  DialogHandle handle;
  std::optional<StudentModel> picked;
  SelectStudent::show(handle, scope, {.excludedStudentIds = {b}, .showBalances = true},
                      [&](const StudentModel& s) { picked = s; });
  settle();
  SelectStudent* one = handle.get<SelectStudent>();
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(one->rows().empty()) << "nothing shows before typing";
  type(one->searchField(), "  ");
  settle();
  EXPECT_FALSE(one->loading());
  EXPECT_EQ(one->stateText(), "");
  type(one->searchField(), "мар");
  ASSERT_TRUE(runUntil([&] { return one->rows().size() == 2 && !one->loading(); }, 3s));
  EXPECT_EQ(accessibleName(*one->rows()[0]), "Мария Акулова");
  EXPECT_NE(findLabel(*one, "На счете: -300"), nullptr);
  EXPECT_TRUE(findLabel(*one, "На счете: -300")->get_style_context()->has_class("kv-error-text"));
  one->rows()[1]->activateTile();
  ASSERT_TRUE(runUntil([&] { return picked.has_value(); }));
  EXPECT_EQ(picked->id, c);
  EXPECT_EQ(picked->moneyBalance, 0);

  std::optional<std::vector<StudentModel>> chosen;
  StudentModel initial = *picked;
  SelectMultipleStudents::show(handle, scope, {.initialStudents = {initial}},
                               [&](std::vector<StudentModel> s) { chosen = std::move(s); });
  settle();
  SelectMultipleStudents* many = handle.get<SelectMultipleStudents>();
  ASSERT_NE(many, nullptr);
  type(many->searchField(), "мария");
  ASSERT_TRUE(runUntil([&] { return many->rows().size() == 3 && !many->loading(); }, 3s));
  page.shoot("students-picker-multiple");
  many->rows()[1]->activateTile();  // Акулова, after the chosen Волкова
  ASSERT_TRUE(runUntil([&] { return many->selection().size() == 2; }));
  // The rebuilt list keeps the focus on the row just ticked, which says so;
  // its box is no second Tab stop.
  auto* window = dynamic_cast<Gtk::Window*>(many->get_toplevel());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->get_focus(), many->rows()[1]);
  EXPECT_EQ(accessibleName(*many->rows()[1]), "Мария Акулова");
  EXPECT_EQ(many->rows()[1]->get_accessible()->get_description(), "Выбран");
  EXPECT_EQ(many->rows()[2]->get_accessible()->get_description(), "Не выбран");
  many->rows()[0]->activateTile();  // Волкова goes
  ASSERT_TRUE(runUntil([&] { return many->selection().size() == 1; }));
  EXPECT_EQ(many->doneButton().get_label(), "Готово (1)");
  many->doneButton().clicked();
  ASSERT_TRUE(runUntil([&] { return chosen.has_value(); }));
  ASSERT_EQ(chosen->size(), 1u);
  EXPECT_EQ((*chosen)[0].id, a);
  EXPECT_EQ((*chosen)[0].moneyBalance, -300);
}

// An arrow key as the keyboard sends it: the window's key bindings match
// the key's hardware code, not only its symbol.
void pressArrow(Gtk::Window& window, guint keyval) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->key.keyval = keyval;
  if (count > 0) event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  event->key.send_event = TRUE;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(GTK_WIDGET(window.gobj()), event);
  gdk_event_free(event);
  settle();
}

// Down from the search field goes through the rows top to bottom as they
// stand on screen, the ticked ones first. When a search answers while the
// focus is on a row, it stays with that student, or, with the student no
// longer listed, goes back to the search field (its text left unselected):
// never to nowhere, from where the next key would start over at the top.
TEST(StudentPickers, ArrowKeysFollowTheRowsAsShownThroughNewResults) {
  StudentsPage page;
  page.open();
  for (const char* last : {"Акулова", "Белова", "Волкова", "Гусева", "Демина"}) (void)page.seed("Мария", last);
  std::vector<StudentModel> ticked;
  for (const StudentModel& s : page.repository()->searchStudents("Гусева", {}, true)) ticked.push_back(s);
  ASSERT_EQ(ticked.size(), 1u);
  DialogHandle handle;
  SelectMultipleStudents::show(handle, *page.scope(), {.initialStudents = ticked}, [](std::vector<StudentModel>) {});
  settle();
  SelectMultipleStudents& many = testing::require(handle.get<SelectMultipleStudents>(), "the picker");
  auto& window = testing::require(dynamic_cast<Gtk::Window*>(many.get_toplevel()), "the window");
  const auto focused = [&window]() -> std::string {
    Gtk::Widget* focus = window.get_focus();
    return focus == nullptr ? "nowhere" : accessibleName(*focus).raw();
  };
  // The rows' names from the top of the screen down.
  const auto shown = [&many] {
    std::vector<std::pair<int, std::string>> rows;
    for (AppExpressiveListTile* tile : many.rows()) {
      int x = 0;
      int y = 0;
      tile->translate_coordinates(many, 0, 0, x, y);
      rows.emplace_back(y, accessibleName(*tile).raw());
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.second);
    return names;
  };
  const auto downFromSearch = [&](std::size_t presses) {
    many.searchField().grab_focus_without_selecting();
    std::vector<std::string> reached;
    for (std::size_t i = 0; i < presses; ++i) {
      pressArrow(window, GDK_KEY_Down);
      reached.push_back(focused());
    }
    return reached;
  };

  type(many.searchField(), "мария");
  ASSERT_TRUE(runUntil([&] { return many.rows().size() == 5 && !many.loading(); }, 3s));
  settle();
  EXPECT_EQ(shown(), (std::vector<std::string>{"Мария Гусева", "Мария Акулова", "Мария Белова", "Мария Волкова",
                                               "Мария Демина"}));
  EXPECT_EQ(downFromSearch(5), shown());

  // On Волкова's row while a narrower search answers: still on her row.
  downFromSearch(4);
  ASSERT_EQ(focused(), "Мария Волкова");
  many.searchField().set_text("волк");
  ASSERT_TRUE(runUntil([&] { return many.rows().size() == 2 && !many.loading(); }, 3s));
  settle();
  EXPECT_EQ(focused(), "Мария Волкова");
  pressArrow(window, GDK_KEY_Up);
  EXPECT_EQ(focused(), "Мария Гусева");
  pressArrow(window, GDK_KEY_Down);

  // A search without her: back to the field, whose text stays as typed.
  many.searchField().set_text("бел");
  ASSERT_TRUE(runUntil([&] { return many.rows().size() == 2 && accessibleName(*many.rows()[1]) == "Мария Белова"; }, 3s));
  settle();
  EXPECT_EQ(focused(), "Имя или фамилия");
  int start = 0;
  int end = 0;
  EXPECT_FALSE(many.searchField().get_selection_bounds(start, end)) << "the next key adds to the text";
  EXPECT_EQ(downFromSearch(2), shown());
}

// The spinner of a search stands where its results will: under the chosen
// row (a picker's highlighted student, the ticked ones), and over the
// results a newer search keeps in view while it loads.
TEST(StudentPickers, TheSpinnerStandsWhereTheResultsDo) {
  StudentsPage page;
  page.open();
  for (const char* last : {"Акулова", "Белова", "Волкова"}) (void)page.seed("Мария", last);
  std::vector<StudentModel> chosen;
  for (const StudentModel& s : page.repository()->searchStudents("Белова", {}, true)) chosen.push_back(s);
  ASSERT_EQ(chosen.size(), 1u);
  const auto top = [](Gtk::Widget& widget, Gtk::Widget& picker) {
    int x = 0;
    int y = 0;
    widget.translate_coordinates(picker, 0, 0, x, y);
    return y;
  };
  // The search's spinner once it is laid out (its search waits 350 ms).
  const auto spinnerOf = [](StudentPickerBase& picker) {
    return dynamic_cast<Gtk::Spinner*>(testing::findWidget(picker, [](Gtk::Widget& w) {
      return dynamic_cast<Gtk::Spinner*>(&w) != nullptr && w.get_mapped() && w.get_allocated_height() > 1;
    }));
  };
  DialogHandle handle;
  const auto check = [&](StudentPickerBase& picker, std::size_t found) {
    type(picker.searchField(), "мария");
    ASSERT_TRUE(runUntil([&] { return spinnerOf(picker) != nullptr; }));
    Gtk::Spinner& spinner = testing::require(spinnerOf(picker), "the spinner");
    ASSERT_FALSE(picker.rows().empty());
    EXPECT_GT(top(spinner, picker), top(*picker.rows()[0], picker)) << "under the chosen row";
    ASSERT_TRUE(runUntil([&] { return !picker.loading() && picker.rows().size() == found; }, 3s));
    picker.searchField().set_text("мари");
    ASSERT_TRUE(runUntil([&] {
      bool laidOut = spinnerOf(picker) != nullptr;
      for (AppExpressiveListTile* row : picker.rows()) laidOut = laidOut && row->get_allocated_height() > 1;
      return laidOut;
    }));
    Gtk::Spinner& again = testing::require(spinnerOf(picker), "the spinner");
    for (AppExpressiveListTile* row : picker.rows()) {
      const bool isChosen = accessibleName(*row) == "Мария Белова";
      EXPECT_EQ(top(again, picker) > top(*row, picker), isChosen) << accessibleName(*row);
    }
    ASSERT_TRUE(runUntil([&] { return !picker.loading(); }, 3s));
  };
  SelectStudent::show(handle, *page.scope(), {.selectedStudent = chosen[0]}, [](const StudentModel&) {});
  settle();
  check(testing::require(handle.get<SelectStudent>(), "the picker"), 3);
  handle.close();
  settle();
  SelectMultipleStudents::show(handle, *page.scope(), {.initialStudents = chosen}, [](std::vector<StudentModel>) {});
  settle();
  check(testing::require(handle.get<SelectMultipleStudents>(), "the picker"), 3);
}

// Pictures of the list with a student's page, light and dark, wide and narrow.
class StudentsLooks : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(StudentsLooks, ListWithDetail) {
  if (g_getenv("KV_SHOT_DIR") == nullptr) GTEST_SKIP() << "pictures only";
  const auto [width, dark] = GetParam();
  StudentsPage page(width);
  AppTheme::apply(dark ? Brightness::dark : Brightness::light);
  page.enter();
  const std::string anna = page.seed("Анна", "Иванова", StudentGender::female);
  const std::string id = page.seed("Борис", "Петров", StudentGender::male, anna);
  page.repository()->addStudentPhone(id, "+7 (900) 123-45-67", "мобильный");
  page.money(id, 0, 1500);
  for (const char* name : {"Вера", "Глеб", "Дарья", "Егор"}) (void)page.seed(name, "Смирнов");
  page.open("?studentId=" + id);
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->deleteButton() != nullptr; }));
  const std::string suffix = std::string(dark ? "dark-" : "light-") + std::to_string(width);
  page.shoot("students-" + suffix);

  page.detail()->editButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<StudentFormDialog>() != nullptr; }));
  StudentFormDialog& form = *page.dialog<StudentFormDialog>();
  page.shoot("student-form-" + suffix);
  g_signal_emit_by_name(form.referrer().entry().gobj(), "activate");
  ASSERT_TRUE(runUntil([&] { return page.dialog<SelectStudent>() != nullptr; }));
  type(page.dialog<SelectStudent>()->searchField(), "с");
  runUntil([&] { return !page.dialog<SelectStudent>()->rows().empty() && !page.dialog<SelectStudent>()->loading(); });
  page.shoot("student-picker-" + suffix);
  AppTheme::apply(Brightness::light);
}

INSTANTIATE_TEST_SUITE_P(Looks, StudentsLooks, ::testing::Combine(::testing::Values(1280, 800), ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace klemvora
