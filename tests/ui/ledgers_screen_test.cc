// Both ledger pages as a user meets them, as typed tests so the twins cannot
// differ untested: adding, editing and deleting a row beside the list and on
// a page of its own, the filter card, the student link into the page, the
// row's links out of it and the sheet's amount rules. With KV_SHOT_DIR set
// it saves pictures of them.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app_fixture.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "core/presentation/widgets/page_header.h"
#include "core/theme/app_theme.h"
#include "features/ledgers/presentation/screens/ledger_transactions_screen.h"
#include "features/ledgers/presentation/widgets/ledger_transaction_detail_view.h"
#include "features/ledgers/presentation/widgets/ledger_transaction_sheet.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/organizations/presentation/widgets/app_sidebar.h"
#include "features/students/data/student_repository.h"
#include "features/students/presentation/widgets/select_student.h"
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

// Drives the running app through its own widgets, with the same tests for the money ledger and the
// bonus ledger. LedgerPage starts the app, creates an organization and enters it, which brings up
// the scope holding the database and the repositories. A test seeds students and rows through that
// scope, opens the ledger's route, and then works the list, the filter card, the detail and the
// sheet as a user would. What differs between the ledgers, such as route, table and unit suffix,
// comes from LedgerTraits. The app reacts through its main loop, so a test waits with runUntil for
// a visible result before it takes the next step.
template <class Ledger>
struct LedgerPage {
  using Screen = LedgerTransactionsScreen<Ledger>;
  using Detail = LedgerTransactionDetailView<Ledger>;
  using Sheet = LedgerTransactionSheet<Ledger>;

  // Returns once the organization's scope exists, so a test can seed right after construction. The
  // width is fixed here because it decides the layout: from 1200 up the detail stands beside the
  // list, below that it opens over it.
  explicit LedgerPage(int width = 1280) : fixture(width, 720) {
    registry = fixture.container().read(systemOrganizationsRepositoryProvider);
    orgId = registry->create("Студия");
    fixture.go("/organization/" + orgId);
    EXPECT_TRUE(runUntil([&] { return students() != nullptr; }));
  }

  ProviderContainer* scope() { return testing::organizationScope(fixture); }
  // Null while no organization is open. The constructor's wait relies on that, and the seeding
  // helpers rely on the wait, since they use the result unchecked.
  std::shared_ptr<StudentRepository> students() {
    ProviderContainer* s = scope();
    return s == nullptr ? nullptr : s->read(studentRepositoryProvider);
  }
  // Call it after the constructor has finished: the scope is used without a null check.
  std::shared_ptr<TenantDatabase> database() { return scope()->read(currentTenantDatabaseProvider).value(); }
  // The bare route, without a query. Comparing it with location() shows whether "?studentId" has
  // been dropped.
  [[nodiscard]] std::string route() const { return "/organization/" + orgId + "/" + std::string(LedgerTraits<Ledger>::kRoute); }

  // The query is appended as it stands, so it brings its own question mark. The wait has two parts
  // because the screen can be in the tree before its list is built. The screen member must be set
  // before waitForList(), which reads it.
  Screen& open(const std::string& query = "") {
    fixture.go(route() + query);
    EXPECT_TRUE(runUntil([&] { return find() != nullptr && find()->listDetail() != nullptr; }));
    screen = find();
    waitForList();
    return *screen;
  }
  // Searches the tree afresh and does not ask whether the screen is mapped, unlike dialog(). Null
  // therefore means that the page has gone, not that something covers it.
  Screen* find() {
    return dynamic_cast<Screen*>(
        testing::findWidget(fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<Screen*>(&w) != nullptr; }));
  }
  // Needs the screen that open() sets. It returns at once when no load is running, so after an
  // action that has yet to start one it proves nothing about the rows. Where the rows must change,
  // the tests wait on rowTitles() itself.
  void waitForList() {
    EXPECT_TRUE(runUntil([&] { return !screen->listDetail()->state().isLoading; }));
    settle();
  }

  // The id is found by searching for the first name and comparing the last name, so the pair
  // should be unique within a test: of two namesakes the first one found would be returned. No
  // match gives an empty id.
  std::string seedStudent(const std::string& first, const std::string& last, StudentGender gender = StudentGender::male) {
    students()->createStudent(first, last, std::nullopt, gender, std::nullopt, std::nullopt, {});
    for (const StudentModel& s : students()->searchStudents(first, {}, false)) {
      if (s.lastName == last) return s.id;
    }
    return {};
  }
  // A row as stored, `minutesAgo` before now; its id.
  std::string seedRow(const std::string& studentId, std::int64_t debit, std::int64_t credit, int minutesAgo = 0,
                      std::optional<std::string> ticket = std::nullopt, std::string description = "") {
    // The age sets the order, since the list shows the newest row first. The row goes straight
    // into the table, past the sheet's checks, so a test can store what the sheet turns down, such
    // as a row with both amounts 0. A debit shows with a plus and a credit with a minus: debit 0
    // and credit 300 read "-300".
    const DateTime at = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()) -
                        std::chrono::minutes(minutesAgo);
    const std::string id = generateUuidV7();
    (void)LedgerTraits<Ledger>::table(*database()).insert(LedgerTransactionsCompanion<Ledger>::insert(
        id, at, at, std::move(description), BigInt(debit), BigInt(credit), std::optional<std::string>(studentId),
        std::move(ticket), false));
    return id;
  }
  void reload() {
    (void)screen->listDetail()->list().refresh();
    waitForList();
  }

  // Takes the accessible names in list order, so one comparison checks the amounts, their order
  // and what a screen reader is told.
  std::vector<std::string> rowTitles() {
    std::vector<std::string> titles;
    for (AppExpressiveListTile* tile : screen->listDetail()->rows()) titles.push_back(accessibleName(*tile).raw());
    return titles;
  }
  bool shows(const Glib::ustring& text) { return findLabel(fixture.app(), text) != nullptr; }
  Detail* detail() { return findMapped<Detail>(fixture); }
  template <class W>
  W* dialog() {
    // A widget counts only while it is mapped, so one that is built but not shown reads as null.
    // Tests use this both ways, waiting for non-null after opening and for null after closing.
    return dynamic_cast<W*>(testing::findWidget(
        fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<W*>(&w) != nullptr && w.get_mapped(); }));
  }
  // A failed ASSERT here leaves this helper, not the test that called it, which then goes on to
  // its own next wait. The same holds for pick().
  void confirm() {
    ASSERT_TRUE(runUntil([&] { return dialog<ConfirmDialog>() != nullptr; }));
    dialog<ConfirmDialog>()->confirmButton().clicked();
    settle();
  }
  // Picks the student through the sheet's picker, searching `query`.
  void pick(Sheet& sheet, const Glib::ustring& query) {
    // The student is chosen in a picker, not typed: activating the entry, as Enter does, opens it.
    g_signal_emit_by_name(sheet.studentField().entry().gobj(), "activate");
    ASSERT_TRUE(runUntil([&] { return dialog<SelectStudent>() != nullptr; }));
    SelectStudent& picker = *dialog<SelectStudent>();
    picker.searchField().set_text(query);
    // The query must narrow the list to one student. One row alone does not prove that the search
    // ran, because a file with a single student shows one row unfiltered too, so loading must be
    // over as well.
    ASSERT_TRUE(runUntil([&] { return picker.rows().size() == 1 && !picker.loading(); }, 3s));
    picker.rows()[0]->activateTile();
    ASSERT_TRUE(runUntil([&] { return dialog<SelectStudent>() == nullptr; }));
  }
  std::string location() { return fixture.router().location().uri(); }

  void shoot(const std::string& name) {
    const char* dir = g_getenv("KV_SHOT_DIR");
    if (dir == nullptr) return;
    g_mkdir_with_parents(dir, 0755);
    // The condition never holds, so the main loop runs for the full 600 ms and transitions can
    // finish before the picture is taken.
    runUntil([] { return false; }, 600ms);
    settle();
    testing::savePicture(fixture.window(), std::string(dir) + "/" + name + ".png");
  }

  // Declared first and so destroyed last: the registry pointer below is released while the app
  // still stands.
  AppFixture fixture;
  std::shared_ptr<SystemOrganizationsRepository> registry;
  std::string orgId;
  // Set by open() and not cleared when the page goes. After leaving the route, ask find() whether
  // a page is there, and use this again after the next open().
  Screen* screen = nullptr;
};

// Types as the keyboard would: one character at a time through the filters.
void type(Gtk::Entry& entry, const Glib::ustring& text) {
  for (const gunichar c : text) {
    // insert_text moves this local position past the new character but leaves the entry's own
    // caret behind it. Without handing it back, the next character would go in before the last
    // one. Where typing starts is up to the caller, which sets the caret to -1, the end, when it
    // has to append.
    int position = entry.get_position();
    entry.insert_text(Glib::ustring(1, c), -1, position);
    entry.set_position(position);
  }
}
// Deletes the whole text, and lets the sheet put its "0" back.
void erase(Gtk::Entry& entry) {
  entry.delete_text(0, -1);
  // The "0" comes back when the main loop runs, not inside delete_text, so the field reads "0"
  // again by the time this returns.
  settle();
}

// "+1500 ₽" or "+1500".
template <class Ledger>
std::string amount(const std::string& sign, const std::string& digits) {
  // Digits are not grouped: fifteen thousand is "+15000" and the suffix. An empty sign gives the
  // plain form that the detail uses for the side without an amount.
  return sign + digits + std::string(LedgerTraits<Ledger>::kUnitSuffix);
}

// Holds nothing, because the tests need different widths and a width is fixed when LedgerPage is
// built. Each test makes its own page and so starts with its own app and organization.
template <class Ledger>
class LedgerScreens : public ::testing::Test {};
using Ledgers = ::testing::Types<MoneyLedger, BonusLedger>;
class LedgerNames {
 public:
  template <class T>
  static std::string GetName(int) {
    // Puts "Money" or "Bonus" into the test names, where gtest would otherwise put the index of
    // the type.
    return std::is_same_v<T, MoneyLedger> ? "Money" : "Bonus";
  }
};
TYPED_TEST_SUITE(LedgerScreens, Ledgers, LedgerNames);

// Beside the list (1200 px): add a deposit through the sheet with its amount
// rules, open it, edit it, delete it; the pane ends on the placeholder.
TYPED_TEST(LedgerScreens, AddEditAndDeleteBesideTheList) {
  // 1200 here and 1199 in the next test stand on the two sides of the layout's breakpoint. If the
  // breakpoint moves, both numbers move with it.
  LedgerPage<TypeParam> page(1200);
  const std::string anna = page.seedStudent("Анна", "Иванова", StudentGender::female);
  auto& screen = page.open();
  EXPECT_TRUE(page.shows("Транзакции не найдены"));
  EXPECT_TRUE(page.shows("Выберите транзакцию, чтобы увидеть детали"));

  screen.addButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.template dialog<LedgerTransactionSheet<TypeParam>>() != nullptr; }));
  auto& sheet = *page.template dialog<LedgerTransactionSheet<TypeParam>>();
  EXPECT_EQ(sheet.debitField().entry().get_text(), "0");
  EXPECT_EQ(sheet.creditField().entry().get_text(), "0");
  // Saved with nothing filled in, so that the three messages show together. This first save also
  // turns on checking at every change, which is why the amount's error and then the student's
  // error go away further down without another save.
  sheet.saveButton().clicked();
  settle();
  EXPECT_EQ(sheet.studentField().error(), "Укажите студента");
  EXPECT_EQ(sheet.debitField().error(), "Укажите сумму зачисления или списания");
  EXPECT_EQ(sheet.creditField().error(), "Укажите сумму списания или зачисления");

  // Typing after the "0" drops it; the other side shows "0" and is disabled;
  // a 16th digit is refused; emptying puts "0" back.
  sheet.debitField().entry().set_position(-1);
  type(sheet.debitField().entry(), "5");
  EXPECT_EQ(sheet.debitField().entry().get_text(), "5");
  EXPECT_FALSE(sheet.creditField().entry().is_sensitive());
  erase(sheet.debitField().entry());
  EXPECT_EQ(sheet.debitField().entry().get_text(), "0");
  EXPECT_TRUE(sheet.creditField().entry().is_sensitive());
  sheet.debitField().entry().set_position(-1);
  // The caret is behind the "0", so the first digit makes "01", which the filter turns into "1".
  // The following digits fill the fifteen places, the sixteenth, 6, is refused, and the letter
  // never shows.
  type(sheet.debitField().entry(), "1234567890123456x");
  EXPECT_EQ(sheet.debitField().entry().get_text(), "123456789012345");
  // A whole new text at once (a paste over the selection): GTK deletes,
  // then inserts, and the "0" of the empty moment never lands before it.
  sheet.debitField().entry().set_text("1500");
  // Gives a late "0" its chance to land. Without this the check below would run before the sheet
  // had reacted to the empty moment.
  settle();
  EXPECT_EQ(sheet.debitField().entry().get_text(), "1500");
  EXPECT_EQ(sheet.debitField().error(), "") << "checked again on every change after the first save";
  // Enter in an amount presses "Сохранить", as in every sheet.
  EXPECT_TRUE(sheet.debitField().entry().get_activates_default());
  // Enter needs both halves: the entry has to activate the window's default widget, and that
  // widget has to be this sheet's save button.
  EXPECT_EQ(dynamic_cast<Gtk::Window*>(sheet.get_toplevel())->get_default_widget(), &sheet.saveButton());

  // Typed in lower case, so the search has to match Cyrillic letters regardless of case.
  page.pick(sheet, "анн");
  EXPECT_EQ(sheet.studentField().entry().get_text(), "Анна Иванова");
  EXPECT_EQ(sheet.studentField().error(), "");
  // 250 emoji fill the 500 UTF-16 units: one more, typed or pasted, is refused.
  std::string emoji;
  // This emoji lies outside the Basic Multilingual Plane and takes two UTF-16 units, so 250 of
  // them make 500, while the text buffer counts 250 characters. A limit counted in characters
  // would still let the next insertions through.
  for (int i = 0; i < 250; ++i) emoji += "😀";
  auto buffer = sheet.descriptionField().view().get_buffer();
  buffer->set_text(emoji);
  buffer->insert_at_cursor("а");
  buffer->insert_interactive_at_cursor("😀😀");
  EXPECT_EQ(buffer->get_text().raw(), emoji);
  EXPECT_EQ(sheet.descriptionField().counterLabel().get_text(), "500/500");
  sheet.descriptionField().setText("Оплата наличными");
  page.shoot(std::string("ledger-sheet-") + (std::is_same_v<TypeParam, MoneyLedger> ? "money" : "bonus"));
  sheet.saveButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.shows("Данные сохранены"); }));
  EXPECT_EQ(page.template dialog<LedgerTransactionSheet<TypeParam>>(), nullptr);
  page.waitForList();
  ASSERT_EQ(page.rowTitles(), std::vector<std::string>{amount<TypeParam>("+", "1500")});

  screen.listDetail()->rows()[0]->activateTile();
  // The detail can be there before its row has loaded, and until then it has no edit button.
  // Waiting for both keeps the checks below from reading a half-filled view.
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; }));
  EXPECT_TRUE(screen.listDetail()->rows()[0]->selected());
  EXPECT_EQ(page.detail()->header().backButton(), nullptr);
  // The wording follows the student's gender. Anna is seeded as female; Boris in the next test
  // gets the masculine form.
  EXPECT_TRUE(page.shows("Студентка"));
  EXPECT_TRUE(page.shows("Зачислено на счет студентки"));
  EXPECT_TRUE(page.shows(amount<TypeParam>("", "0")));
  EXPECT_TRUE(page.shows("Оплата наличными"));

  // Edit: the student stays and cannot be changed; the amount changes in
  // the detail, which follows the row by itself.
  page.detail()->editButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.template dialog<LedgerTransactionSheet<TypeParam>>() != nullptr; }));
  auto& edit = *page.template dialog<LedgerTransactionSheet<TypeParam>>();
  EXPECT_FALSE(edit.studentField().is_sensitive());
  EXPECT_EQ(edit.studentField().entry().get_text(), "Анна Иванова");
  EXPECT_EQ(edit.debitField().entry().get_text(), "1500");
  edit.debitField().entry().set_position(-1);
  // Typed at the end, the zero turns 1500 into 15000. The filter leaves it alone because it does
  // not lead the number.
  type(edit.debitField().entry(), "0");
  edit.saveButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.shows(amount<TypeParam>("+", "15000")) && page.detail() != nullptr; }));
  page.waitForList();
  EXPECT_EQ(page.rowTitles(), std::vector<std::string>{amount<TypeParam>("+", "15000")});

  page.detail()->deleteButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.shows("Удалить транзакцию?"); }));
  page.confirm();
  ASSERT_TRUE(runUntil([&] { return page.shows("Транзакция удалена"); }));
  // The toast and the emptied pane are awaited separately, since neither shows that the other has
  // happened.
  ASSERT_TRUE(runUntil([&] { return page.shows("Выберите транзакцию, чтобы увидеть детали"); }));
  page.waitForList();
  EXPECT_TRUE(page.rowTitles().empty());
}

// On a page of its own (1199 px): a tap opens the row over the list with a
// back button; editing and deleting work there, and the delete closes it.
TYPED_TEST(LedgerScreens, EditAndDeleteOnAPageOfItsOwn) {
  LedgerPage<TypeParam> page(1199);
  const std::string boris = page.seedStudent("Борис", "Петров");
  (void)page.seedRow(boris, 0, 300);
  auto& screen = page.open();
  ASSERT_EQ(page.rowTitles(), std::vector<std::string>{amount<TypeParam>("-", "300")});
  // A write-off is marked by its style class as well as by its minus sign.
  EXPECT_TRUE(findLabel(page.fixture.app(), amount<TypeParam>("-", "300"))->get_style_context()->has_class("kv-error-text"));

  screen.listDetail()->rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; }));
  EXPECT_NE(page.detail()->header().backButton(), nullptr);
  EXPECT_FALSE(screen.get_mapped()) << "the list is under the page";
  // Selection marks the row whose detail stands beside the list. Here the detail covers the list,
  // so no row is marked.
  EXPECT_FALSE(screen.listDetail()->rows()[0]->selected());
  EXPECT_TRUE(page.shows("Списано со счета студента"));

  page.detail()->editButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.template dialog<LedgerTransactionSheet<TypeParam>>() != nullptr; }));
  auto& edit = *page.template dialog<LedgerTransactionSheet<TypeParam>>();
  // The stored row is a write-off, so the deposit side is disabled from the start, the reverse of
  // the new sheet above, where a deposit was typed.
  EXPECT_FALSE(edit.debitField().entry().is_sensitive());
  erase(edit.creditField().entry());
  type(edit.creditField().entry(), "20");
  edit.saveButton().clicked();
  // A bonus write-off is bounded by the balance without this row: -300
  // with the row, 0 without it, so 20 waits for a deposit of 20.
  if constexpr (std::is_same_v<TypeParam, BonusLedger>) {
    ASSERT_TRUE(runUntil([&] { return edit.creditField().error() == "Недостаточно бонусов (доступно: 0)"; }));
    (void)page.seedRow(boris, 20, 0, 5);
    // Without this row the balance is now 20, and a write-off of exactly 20 passes: the limit
    // includes the whole balance. The sheet stayed open after the refusal, so the same values are
    // simply saved again.
    edit.saveButton().clicked();
  }
  ASSERT_TRUE(runUntil([&] { return page.shows(amount<TypeParam>("-", "20")) && page.detail() != nullptr; }));

  page.detail()->deleteButton()->clicked();
  page.confirm();
  ASSERT_TRUE(runUntil([&] { return page.shows("Транзакция удалена"); }));
  ASSERT_TRUE(runUntil([&] { return page.detail() == nullptr && screen.get_mapped(); }));
  page.waitForList();
  // The bonus run leaves behind the deposit of 20 that it had to add. The money run added none and
  // ends with an empty list.
  const std::vector<std::string> left =
      std::is_same_v<TypeParam, BonusLedger> ? std::vector<std::string>{amount<TypeParam>("+", "20")}
                                             : std::vector<std::string>{};
  EXPECT_EQ(page.rowTitles(), left);
}

// A row whose student was removed from the file outright (an old or
// damaged file): its edit saves, the student field staying empty and
// disabled; a write-off that shrinks needs no account to draw on.
TYPED_TEST(LedgerScreens, ARowWithoutItsStudentCanBeEdited) {
  LedgerPage<TypeParam> page(1200);
  const std::string gone = page.seedStudent("Глеб", "Смирнов");
  (void)page.seedRow(gone, 0, 30);
  (void)page.database()->execute("PRAGMA foreign_keys = OFF");
  (void)page.database()->execute("DELETE FROM students WHERE id = ?", {gone});
  (void)page.database()->execute("PRAGMA foreign_keys = ON");
  // The row now names a student who is not in the file. Foreign keys were off for that one DELETE
  // because SQLite would not have left such a row behind with them on, and they are on again
  // before the page reads the file.
  auto& screen = page.open();
  ASSERT_EQ(page.rowTitles(), std::vector<std::string>{amount<TypeParam>("-", "30")});

  screen.listDetail()->rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; }));
  page.detail()->editButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.template dialog<LedgerTransactionSheet<TypeParam>>() != nullptr; }));
  auto& edit = *page.template dialog<LedgerTransactionSheet<TypeParam>>();
  EXPECT_FALSE(edit.studentField().is_sensitive());
  EXPECT_EQ(edit.studentField().entry().get_text(), "");
  erase(edit.creditField().entry());
  type(edit.creditField().entry(), "20");
  edit.saveButton().clicked();
  // The sheet closes when its save succeeds, so its absence shows that the missing student did not
  // hold the save back.
  ASSERT_TRUE(runUntil([&] { return page.template dialog<LedgerTransactionSheet<TypeParam>>() == nullptr; }))
      << "the sheet still asks for a student";
  page.waitForList();
  EXPECT_EQ(page.rowTitles(), std::vector<std::string>{amount<TypeParam>("-", "20")});
}

// The filter card: the type (chosen again, the list starts again), the
// student through the picker, one local day, and the reset.
TYPED_TEST(LedgerScreens, FilterAndReset) {
  LedgerPage<TypeParam> page;
  const std::string a = page.seedStudent("Антон", "Долгов");
  const std::string b = page.seedStudent("Белла", "Чистова", StudentGender::female);
  (void)page.seedRow(a, 100, 0, 1);
  (void)page.seedRow(a, 0, 40, 2);
  (void)page.seedRow(b, 7, 0, 3);
  (void)page.seedRow(b, 0, 0, 60 * 24 * 3);
  auto& screen = page.open();
  // Newest first: +100, -40, +7, and last the row from 60 * 24 * 3 = 4320 minutes ago. That row is
  // three days old and has no amount, and the day filter further down has to leave it out.
  ASSERT_EQ(page.rowTitles().size(), 4u);
  EXPECT_EQ(page.rowTitles()[3], "Сумма не указана");
  auto& card = *screen.filterCard();
  EXPECT_FALSE(card.get_expanded());
  card.set_expanded(true);

  card.typeField().items()[1]->clicked();  // Списание
  ASSERT_TRUE(runUntil([&] { return page.rowTitles() == std::vector<std::string>{amount<TypeParam>("-", "40")}; }));
  // The type shown, chosen again: the list starts again all the same.
  page.reload();
  ASSERT_TRUE(runUntil([&] { return screen.listDetail()->state().currentPage == 1; }));
  // The restarted list ends with the same row as before, so the final titles cannot show that
  // anything happened. The listener catches the moment in between, when the state holds no items.
  bool restarted = false;
  Subscription watch = page.scope()->listen(ledgerControllerProvider<TypeParam>(), [&](const auto& state) {
    if (state.items.empty()) restarted = true;
  });
  card.typeField().items()[1]->clicked();
  ASSERT_TRUE(runUntil([&] { return restarted; }));
  // The listener writes to a local variable and has done its work; the filter changes that follow
  // should not reach it.
  watch.cancel();
  page.waitForList();
  EXPECT_EQ(page.rowTitles(), std::vector<std::string>{amount<TypeParam>("-", "40")});

  card.typeField().items()[0]->clicked();  // Все
  g_signal_emit_by_name(card.studentField().entry().gobj(), "activate");
  ASSERT_TRUE(runUntil([&] { return page.template dialog<SelectStudent>() != nullptr; }));
  page.template dialog<SelectStudent>()->searchField().set_text("белл");
  ASSERT_TRUE(runUntil([&] {
    auto* picker = page.template dialog<SelectStudent>();
    return picker->rows().size() == 1 && !picker->loading();
  }, 3s));
  page.template dialog<SelectStudent>()->rows()[0]->activateTile();
  // Bella's two rows are the +7 and the three-day-old one without an amount, so the day filter
  // next has something to remove.
  ASSERT_TRUE(runUntil([&] { return page.rowTitles().size() == 2u; }));
  EXPECT_EQ(card.studentField().entry().get_text(), "Белла Чистова");

  // Today in both bounds: that local day's rows only.
  const auto today = dates::toLocal(std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
  // The pickers' signals are emitted directly, without opening a calendar. With the same day in
  // both bounds, the upper one has to cover the whole day: if it ended at the day's first instant,
  // the +7 stored three minutes ago would drop out.
  card.fromPicker().signalChosen().emit(today);
  card.toPicker().signalChosen().emit(today);
  ASSERT_TRUE(runUntil([&] { return page.rowTitles() == std::vector<std::string>{amount<TypeParam>("+", "7")}; }));
  EXPECT_EQ(card.fromField().entry().get_text(), DateTimeFormatter::rusDateOnly(today));
  EXPECT_TRUE(card.clearFromButton().get_visible());
  page.shoot(std::string("ledger-filter-") + (std::is_same_v<TypeParam, MoneyLedger> ? "money" : "bonus"));

  // One press has to clear the student and both dates together and bring back the four rows. The
  // type was already back on "all" before this.
  card.resetButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.rowTitles().size() == 4u; }));
  EXPECT_EQ(card.studentField().entry().get_text(), "");
  EXPECT_EQ(card.fromField().entry().get_text(), "");
  EXPECT_EQ(card.toField().entry().get_text(), "");
  EXPECT_FALSE(card.clearFromButton().get_visible());
  EXPECT_EQ(card.typeField().activeId(), "all");
}

// "?studentId": a known student filters the list, opens the card with the
// name and drops the parameter from the location; an unknown one changes
// nothing. From the list, a row's links lead to its student and its ticket.
TYPED_TEST(LedgerScreens, StudentLinkInAndRowLinksOut) {
  LedgerPage<TypeParam> page;
  const std::string a = page.seedStudent("Галина", "Орлова", StudentGender::female);
  const std::string b = page.seedStudent("Денис", "Юрьев");
  const DateTime now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  (void)page.database()->tickets().insert(TicketsCompanion::insert("t1", "Абонемент", 0, 0, now, now, now));
  (void)page.seedRow(a, 0, 12, 1, std::string("t1"), "Оплата абонемента: Абонемент");
  (void)page.seedRow(b, 8, 0, 2);

  auto& unknown = page.open("?studentId=nobody");
  EXPECT_EQ(page.rowTitles().size(), 2u);
  EXPECT_FALSE(unknown.filterCard()->get_expanded());
  // The next check expects that nothing changed, so pending work runs first. Otherwise it could
  // pass before a late replacement of the location.
  settle();
  EXPECT_EQ(page.location(), page.route() + "?studentId=nobody");

  // The ledger is left before it is opened again. With the old page still in the tree, the wait in
  // open() could be met by that page instead of a new one.
  page.fixture.go("/organization/" + page.orgId);
  ASSERT_TRUE(runUntil([&] { return page.find() == nullptr; }));
  auto& screen = page.open("?studentId=" + a);
  ASSERT_TRUE(runUntil([&] { return page.location() == page.route(); }));
  EXPECT_EQ(page.find(), &screen) << "the page stays when its location is replaced";
  page.waitForList();
  EXPECT_EQ(page.rowTitles(), std::vector<std::string>{amount<TypeParam>("-", "12")});
  EXPECT_TRUE(screen.filterCard()->get_expanded());
  EXPECT_EQ(screen.filterCard()->studentField().entry().get_text(), "Галина Орлова");

  screen.listDetail()->rows()[0]->activateTile();
  // The tiles are reached by index, so the full set of six has to be there first. Index 1 is the
  // student and index 4 the ticket.
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->tiles().size() == 6u; }));
  auto* ticketTile = dynamic_cast<AppExpressiveListTile*>(page.detail()->tiles()[4]);
  ASSERT_TRUE(ticketTile->tappable());
  ticketTile->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.location() == "/organization/" + page.orgId + "/tickets?ticketId=t1"; }));
  settle();
  EXPECT_EQ(page.find(), nullptr) << "the ledger's page went, and its filter with it";

  EXPECT_EQ(page.find(), nullptr) << "replaced, not stacked";

  // Back on the ledger, which starts unfiltered; the other row has no ticket.
  page.open();
  ASSERT_EQ(page.rowTitles().size(), 2u);
  // Row 1 is Denis's deposit from two minutes ago. Galina's row, one minute old, comes before it.
  page.screen->listDetail()->rows()[1]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->tiles().size() == 6u; }));
  // A missing ticket keeps its tile, which says that nothing is set and does not react to a tap.
  // The other tiles therefore keep their indexes.
  EXPECT_FALSE(dynamic_cast<AppExpressiveListTile*>(page.detail()->tiles()[4])->tappable());
  EXPECT_TRUE(page.shows("Не задано"));
  dynamic_cast<AppExpressiveListTile*>(page.detail()->tiles()[1])->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.location() == "/organization/" + page.orgId + "/students?studentId=" + b; }));
  EXPECT_EQ(page.find(), nullptr);
}

// A row deleted elsewhere while its detail is open reads as not found.
TYPED_TEST(LedgerScreens, ARowDeletedWhileOpenIsNotFound) {
  LedgerPage<TypeParam> page;
  const std::string a = page.seedStudent("Ева", "Котова", StudentGender::female);
  const std::string id = page.seedRow(a, 1500, 0);
  auto& screen = page.open();
  screen.listDetail()->rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->deleteButton() != nullptr; }));
  EXPECT_TRUE(page.shows(amount<TypeParam>("+", "1500")));
  // Goes through the repository, past the detail's own button, and no reload is asked for. The
  // detail has to notice the change by itself.
  page.scope()->read(ledgerRepositoryProvider<TypeParam>())->softDelete(id);
  // The detail stays open and loses its delete button, so it is the button that is awaited here,
  // not the detail's disappearance.
  ASSERT_TRUE(runUntil([&] { return page.detail()->deleteButton() == nullptr; }));
  EXPECT_TRUE(page.shows("Транзакция не найдена"));
}

// A delete under way refuses Escape and a second press: the question shows
// busy, stays until its one delete has gone through, and the one toast says
// the row was deleted.
TYPED_TEST(LedgerScreens, ADeleteUnderWayRefusesEscapeAndASecondPress) {
  LedgerPage<TypeParam> page;
  const std::string a = page.seedStudent("Ева", "Котова", StudentGender::female);
  (void)page.seedRow(a, 1500, 0);
  auto& screen = page.open();
  screen.listDetail()->rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->deleteButton() != nullptr; }));
  page.detail()->deleteButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.template dialog<ConfirmDialog>() != nullptr; }));
  ConfirmDialog& question = *page.template dialog<ConfirmDialog>();
  // Deleting keeps the row and sets its flag. Counting flagged rows in the database shows when the
  // delete has gone through, independently of what the widgets say.
  const auto deletedRows = [&] {
    return LedgerTraits<TypeParam>::table(*page.database()).select("WHERE \"is_deleted\" = 1").size();
  };

  question.confirmButton().clicked();
  // Checked with no turn of the main loop after the click: the question must lock itself within
  // the click, before Escape or another press can arrive.
  ASSERT_TRUE(question.busy());
  EXPECT_FALSE(question.confirmButton().get_sensitive());
  EXPECT_FALSE(question.cancelButton().get_sensitive());
  testing::pressEscape(page.fixture.window());
  // clicked() emits the signal on a disabled button too, so this press tests the handler's own
  // guard and not just the greyed-out button.
  question.confirmButton().clicked();
  // Step by step: until the delete has gone through the question stays.
  auto context = Glib::MainContext::get_default();
  const auto until = std::chrono::steady_clock::now() + 5s;
  // runUntil would report only the end state. Stepping by hand allows a look at the dialog between
  // single turns of the loop, so a question that closes too early is caught. The deadline of five
  // seconds ends the loop if the delete never happens.
  while (deletedRows() == 0 && std::chrono::steady_clock::now() < until) {
    ASSERT_NE(page.template dialog<ConfirmDialog>(), nullptr) << "closed before its delete went through";
    // The iteration does not block. When nothing was pending, a pause of 1000 microseconds, one
    // millisecond, keeps the loop from spinning.
    if (!context->iteration(false)) g_usleep(1000);
  }
  ASSERT_EQ(deletedRows(), 1u);
  ASSERT_TRUE(runUntil([&] { return page.template dialog<ConfirmDialog>() == nullptr; }));
  settle();
  const auto toasts = page.fixture.app().toastMessages();
  // Read after settling, so a toast from a second delete would have had time to appear. Exactly
  // one success and no failure means that the second press did nothing.
  EXPECT_EQ(std::count(toasts.begin(), toasts.end(), Glib::ustring(kLedgerRowDeletedToast)), 1);
  EXPECT_EQ(std::count(toasts.begin(), toasts.end(), Glib::ustring(kLedgerRowDeleteFailedToast)), 0);
  page.waitForList();
  EXPECT_TRUE(page.rowTitles().empty());
}

// Pictures of both pages with a row's detail and the sheet, light and dark,
// wide and narrow.
class LedgerLooks : public ::testing::TestWithParam<std::tuple<bool, int, bool>> {};

template <class Ledger>
void takePictures(int width, bool dark) {
  LedgerPage<Ledger> page(width);
  // The theme is set for the application, not for this page, so it would outlast the page. The
  // last line puts light back for the cases that follow.
  AppTheme::apply(dark ? Brightness::dark : Brightness::light);
  const std::string a = page.seedStudent("Анна", "Иванова", StudentGender::female);
  const std::string b = page.seedStudent("Борис", "Петров");
  (void)page.seedRow(a, 1500, 0, 1, std::nullopt, "Пополнение наличными");
  (void)page.seedRow(b, 0, 300, 5, std::nullopt, "Списание за занятие");
  (void)page.seedRow(a, 0, 0, 30);
  (void)page.seedRow(b, 2000, 0, 90);
  auto& screen = page.open();
  // Makes names such as "money-dark-1280", so that the pictures of different cases do not
  // overwrite one another.
  const std::string name = std::string(std::is_same_v<Ledger, MoneyLedger> ? "money-" : "bonus-") +
                           (dark ? "dark-" : "light-") + std::to_string(width);
  screen.filterCard()->set_expanded(true);
  page.shoot("ledger-list-" + name);
  // Closed again, so that the next picture shows the rows and not the open card.
  screen.filterCard()->set_expanded(false);
  // At 1280 the detail opens beside the list and at 800 over it, so the same steps give pictures
  // of both layouts.
  screen.listDetail()->rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; }));
  page.shoot("ledger-" + name);
  page.detail()->editButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.template dialog<LedgerTransactionSheet<Ledger>>() != nullptr; }));
  page.shoot("ledger-form-" + name);
  AppTheme::apply(Brightness::light);
}

TEST_P(LedgerLooks, ListWithDetailAndSheet) {
  // Skipped before a page is built, so an ordinary run does not start the app for these cases.
  if (g_getenv("KV_SHOT_DIR") == nullptr) GTEST_SKIP() << "pictures only";
  const auto [bonus, width, dark] = GetParam();
  if (bonus) {
    takePictures<BonusLedger>(width, dark);
  } else {
    takePictures<MoneyLedger>(width, dark);
  }
}

// Two ledgers, two widths and two themes make eight cases. The order of the generators must match
// the tuple in LedgerLooks and the way the test unpacks it.
INSTANTIATE_TEST_SUITE_P(Looks, LedgerLooks,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(1280, 800), ::testing::Bool()),
                         [](const auto& info) {
                           // Gives names such as "Money1280Dark". gtest wants them unique and made
                           // of letters, digits and underscores, so the three parts are joined
                           // without a separator.
                           return std::string(std::get<0>(info.param) ? "Bonus" : "Money") +
                                  std::to_string(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace klemvora
