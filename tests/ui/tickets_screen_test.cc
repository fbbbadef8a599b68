// The tickets pages as a user meets them: the sale sheet filled through the
// student picker and a template, its checks, the ticket's page beside the
// list or on its own with its edit sheet and deletion, the filter card and
// the links that land on the page. With KV_SHOT_DIR set it saves pictures.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <string>

#include "app_fixture.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "core/presentation/widgets/page_header.h"
#include "core/theme/app_theme.h"
#include "database/class_tables.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/students/data/student_repository.h"
#include "features/students/presentation/widgets/select_student.h"
#include "features/ticket_templates/data/ticket_template_repository.h"
#include "features/tickets/data/tickets_repository.h"
#include "features/tickets/presentation/screens/tickets_screen.h"
#include "features/tickets/presentation/widgets/ticket_create_form.h"
#include "features/tickets/presentation/widgets/ticket_detail_view.h"
#include "features/tickets/presentation/widgets/ticket_update_form.h"
#include "platform/uuid.h"
#include "ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using testing::AppFixture;
using testing::findLabel;
using testing::findMapped;
using testing::runUntil;
using testing::settle;

// Feeds the text in one character at a time, so a handler that filters insertions sees each
// character as it would from a keyboard. insert_text moves position past what it inserted, and
// set_position puts the caret there for the next one. Nothing is cleared first: a field that may
// already hold text needs set_text("") before this call.
void type(Gtk::Entry& entry, const Glib::ustring& text) {
  for (const gunichar c : text) {
    int position = entry.get_position();
    // A one-character ustring with length -1 passes the whole UTF-8 sequence, so a Cyrillic letter
    // is never split into bytes.
    entry.insert_text(Glib::ustring(1, c), -1, position);
    entry.set_position(position);
  }
  settle();
}

// Opens the date picker from its field by keyboard activation, selects the day in the calendar and
// presses the choose button. It returns void because ASSERT_TRUE needs that, and a failed
// assertion leaves only this helper: the calling test goes on.
void pickDay(DatePicker& picker, Gtk::Entry& field, year_month_day day) {
  field.grab_focus();
  field.activate();
  settle();
  ASSERT_TRUE(picker.isOpen());
  // Gtk::Calendar counts months from 0 while chrono counts from 1, so March (3) is passed as 2.
  // The month goes before the day because select_day applies to the month currently shown.
  picker.calendar().select_month(static_cast<unsigned>(day.month()) - 1, static_cast<int>(day.year()));
  picker.calendar().select_day(static_cast<unsigned>(day.day()));
  picker.chooseButton().clicked();
  settle();
}

// Runs the app with one organization opened and gives the tests their ways in: repositories for
// preparing and checking data, and finders for the widgets on screen. The constructor must finish
// its wait before the repositories are usable, and open() must run before anything that goes
// through screen.
struct TicketsPage {
  explicit TicketsPage(int width = 1280) : fixture(width, 720) {
    registry = fixture.container().read(systemOrganizationsRepositoryProvider);
    orgId = registry->create("Студия");
    fixture.go("/organization/" + orgId);
    // The organization's scope appears some time after the navigation, and students() returns null
    // until then. EXPECT is used because gtest's fatal assertions cannot be used in a constructor.
    EXPECT_TRUE(runUntil([&] { return students() != nullptr; }));
  }

  // Looked up again on each call instead of being stored, so the helpers below work with the scope
  // that exists at that moment.
  ProviderContainer* scope() { return testing::organizationScope(fixture); }
  // The null check is what lets the constructor poll this before the scope exists. database() and
  // tickets() have no such check and rely on that wait being over.
  std::shared_ptr<StudentRepository> students() {
    ProviderContainer* s = scope();
    return s == nullptr ? nullptr : s->read(studentRepositoryProvider);
  }
  std::shared_ptr<TenantDatabase> database() { return scope()->read(currentTenantDatabaseProvider).value(); }
  std::shared_ptr<TicketsRepository> tickets() { return scope()->read(ticketsRepositoryProvider); }

  // Creates a student and finds the id by searching for the first name and comparing the last
  // name. With two students of the same full name the last match would win, so the tests give
  // their students different first names. The id stays empty if nothing matches.
  std::string seed(const std::string& first, const std::string& last, std::int64_t bonuses = 0) {
    students()->createStudent(first, last, std::nullopt, StudentGender::unknown, std::nullopt, std::nullopt, {});
    std::string id;
    for (const StudentModel& s : students()->searchStudents(first, {}, false)) {
      if (s.lastName == last) id = s.id;
    }
    // Bonuses are written straight into the ledger table as a single debit row. The balance is
    // debits minus credits, so seeding 300 gives 300 - 0 = 300; with 0 no row is written at all.
    if (bonuses > 0) {
      const DateTime at{seconds(1'700'000'000)};
      StudentBonusTransactionsCompanion row;
      row.id = generateUuidV7();
      row.debit = BigInt(bonuses);
      row.credit = BigInt(0);
      row.studentId = std::optional<std::string>(id);
      row.createdAt = at;
      row.updatedAt = at;
      row.isDeleted = false;
      (void)database()->studentBonusTransactions().insert(row);
    }
    return id;
  }
  // The last two numbers are the ticket's time limit, a unit and a count: kLimitFormatMonths with
  // 1 is one month, kLimitFormatDays with 30 is thirty days.
  void seedTemplate(const std::string& name, std::int64_t price, std::int64_t amount, std::int64_t format,
                    std::int64_t value) {
    scope()->read(ticketTemplateRepositoryProvider)
        ->createTicketTemplate({.name = name, .price = price, .amount = amount, .limitFormat = format,
                                .limitValue = value});
  }
  // Sells through the repository without the sheet and returns the new ticket's id. Price and
  // payment are both 1000, and the start is fixed at 3 March 2025, which the period texts checked
  // in the tests depend on. Without lastDate the ticket has no end.
  std::string sell(const std::string& name, std::vector<std::string> studentIds,
                   std::optional<dates::Instant> lastDate = std::nullopt) {
    TicketFormModelCreate form{.name = name, .price = 1000, .totalAmount = 8, .paidMoney = 1000};
    form.startDate = DateTimeNormalization::atStartOfDay(2025y / March / 3);
    form.lastDate = lastDate;
    form.studentIds = std::move(studentIds);
    return tickets()->createTicket(form);
  }

  // Goes to the tickets location, with query appended as given, including its "?", and returns
  // once the list has loaded. It also stores the screen for the other helpers, so calling it again
  // points them at the screen found then.
  TicketsScreen& open(const std::string& query = "") {
    fixture.go("/organization/" + orgId + "/tickets" + query);
    // Being mapped is not required here, unlike in detail() and dialog(): in a narrow window a
    // linked ticket opens on a page of its own, and the list screen must still be found behind it.
    const auto find = [&] {
      return dynamic_cast<TicketsScreen*>(testing::findWidget(
          fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<TicketsScreen*>(&w) != nullptr; }));
    };
    EXPECT_TRUE(runUntil([&] { return find() != nullptr; }));
    settle();
    // Searched again after settling, so the stored pointer is to the screen present once the
    // pending work is done.
    screen = find();
    waitForList();
    return *screen;
  }
  // Waits for the loading flag to drop, then settles so the rows are in place before a test reads
  // them. It reads through screen, so open() has to come first.
  void waitForList() {
    EXPECT_TRUE(runUntil([&] { return !screen->listDetail().state().isLoading; }));
    settle();
  }
  // Row names in list order, taken from the accessible names. Comparing the result with a
  // one-element vector therefore checks the content and the count together.
  std::vector<std::string> rowTitles() {
    std::vector<std::string> titles;
    for (AppExpressiveListTile* tile : screen->listDetail().rows()) titles.push_back(accessibleName(*tile).raw());
    return titles;
  }
  bool shows(const Glib::ustring& text) { return findLabel(fixture.app(), text) != nullptr; }
  // Looks for an exact match among the messages the app reports, so several toasts at once do not
  // matter.
  bool toasted(const Glib::ustring& text) {
    for (const auto& shown : fixture.app().toastMessages()) {
      if (shown == text) return true;
    }
    return false;
  }
  // Null when no ticket view is mapped. The tests use that both to wait for a ticket to appear and
  // to tell that its pane or page has closed.
  TicketDetailView* detail() { return findMapped<TicketDetailView>(fixture); }
  // Finds a sheet or dialog by its type. Only a mapped widget counts, so waiting for null means
  // "closed", even if the widget object should linger in the tree for a while.
  template <class W>
  W* dialog() {
    return dynamic_cast<W*>(testing::findWidget(
        fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<W*>(&w) != nullptr && w.get_mapped(); }));
  }
  TicketCreateForm& openSale() {
    screen->addButton().clicked();
    EXPECT_TRUE(runUntil([&] { return dialog<TicketCreateForm>() != nullptr; }));
    return *dialog<TicketCreateForm>();
  }
  // Ticks the students found by `query`, in the order given, through the picker.
  void pickStudents(TicketCreateForm& form, const std::string& query, const std::vector<std::string>& names) {
    // The query has to list every one of the names at once, since the search is typed a single
    // time. "Петров" serves for both Анна Петрова and Борис Петров because it is a part of both
    // surnames.
    form.chooseStudentsButton().clicked();
    ASSERT_TRUE(runUntil([&] { return dialog<SelectMultipleStudents>() != nullptr; }));
    SelectMultipleStudents& picker = *dialog<SelectMultipleStudents>();
    type(picker.searchField(), query);
    // Both conditions are needed: the search must be over, and it must have brought at least as
    // many rows as there are names. A search that finds too few fails here and not later in the
    // loop.
    ASSERT_TRUE(runUntil([&] { return !picker.loading() && picker.rows().size() >= names.size(); }, 3s));
    for (const std::string& name : names) {
      AppExpressiveListTile* row = nullptr;
      for (AppExpressiveListTile* tile : picker.rows()) {
        // Compared by prefix, so a row whose accessible name goes on after the student's name
        // still matches.
        if (accessibleName(*tile).raw().starts_with(name)) row = tile;
      }
      ASSERT_NE(row, nullptr) << name;
      // Ticked one after another, each settled before the next, because the order counts: the
      // first student chosen becomes the payer in the sale sheet.
      row->activateTile();
      settle();
    }
    picker.doneButton().clicked();
    ASSERT_TRUE(runUntil([&] { return dialog<SelectMultipleStudents>() == nullptr; }));
  }
  // The ledger argument is a table name put directly into the SQL. SUM over no rows is NULL, which
  // COALESCE turns into 0, so a student without any transactions reads as 0. Rows marked as
  // deleted are left out.
  std::int64_t balance(const char* ledger, const std::string& studentId) {
    Rows rows = database()->query(std::string("SELECT COALESCE(SUM(debit) - SUM(credit), 0) FROM ") + ledger +
                                  " WHERE student_id = '" + studentId + "' AND is_deleted = 0");
    return rows.next() ? rows.row().int64At(0).value_or(0) : -1;
  }
  void shoot(const std::string& name) {
    const char* dir = g_getenv("KV_SHOT_DIR");
    if (dir == nullptr) return;
    g_mkdir_with_parents(dir, 0755);
    // A condition that is never true keeps the main loop running for the full 600 ms, so whatever
    // is still moving or loading can go on before the picture is taken. The result is ignored on
    // purpose.
    runUntil([] { return false; }, 600ms);
    settle();
    testing::savePicture(fixture.window(), std::string(dir) + "/" + name + ".png");
  }

  // Declared first, so it is built before the repository pointer that is read from it and
  // destroyed after that pointer is released.
  AppFixture fixture;
  std::shared_ptr<SystemOrganizationsRepository> registry;
  std::string orgId;
  // Not owned. Null until open() sets it, and valid only as long as that screen is in the widget
  // tree.
  TicketsScreen* screen = nullptr;
};

// Two students from the picker, a template, bonuses within the payer's
// balance: the payer's ledgers move, the ticket lists, the toast says so.
TEST(TicketSale, TwoStudentsFromATemplateWithBonuses) {
  TicketsPage page;
  // Only Анна has a bonus balance, so the sheet's bonus limit and the ledger checks at the end
  // show which of the two is treated as the payer.
  const std::string anna = page.seed("Анна", "Петрова", 300);
  const std::string boris = page.seed("Борис", "Петров");
  page.seedTemplate("Восемь занятий", 4000, 8, kLimitFormatMonths, 1);
  page.open();
  TicketCreateForm& form = page.openSale();
  EXPECT_TRUE(form.banner().get_visible());
  EXPECT_FALSE(form.saveButton().get_sensitive()) << "no student, no sale";
  EXPECT_FALSE(form.nameField().get_sensitive());
  EXPECT_FALSE(form.templateBox().get_sensitive());

  page.pickStudents(form, "Петров", {"Анна Петрова", "Борис Петров"});
  ASSERT_EQ(form.studentTiles().size(), 2u);
  EXPECT_FALSE(form.banner().get_visible());
  EXPECT_NE(findLabel(*form.studentTiles()[0], "Плательщик"), nullptr);
  EXPECT_EQ(findLabel(*form.studentTiles()[1], "Плательщик"), nullptr);
  EXPECT_NE(findLabel(*form.studentTiles()[0], "На бонусном счете: 300"), nullptr);
  EXPECT_TRUE(form.bonusesField().get_sensitive());
  EXPECT_EQ(form.templateHint().get_text(), "Выберите для автоматического заполнения формы по шаблону");

  // Choosing students is not enough to enable the templates: they also have to be loaded, which
  // happens in its own time, hence the wait. Entry 0 is "Шаблон не выбран", so entry 1 is the
  // first real template.
  ASSERT_TRUE(runUntil([&] { return form.templateBox().get_sensitive(); }));
  form.templateBox().items()[1]->clicked();
  settle();
  EXPECT_EQ(accessibleName(form.templateBox()), "Заполнить по шаблону: Восемь занятий (4000 ₽)")
      << "the control a keyboard user reaches names the choice on the bus";
  EXPECT_EQ(form.nameField().entry().get_text(), "Восемь занятий");
  EXPECT_EQ(form.amountField().entry().get_text(), "8");
  EXPECT_EQ(form.priceField().entry().get_text(), "4000");
  // The end date is counted from the day the test runs, so only its presence can be checked, not a
  // fixed value.
  EXPECT_FALSE(form.endField().field().entry().get_text().empty()) << "a month from today";
  EXPECT_TRUE(form.endField().clearButton()->get_visible());

  // Emptied first because type() inserts at the caret and would otherwise mix with what the field
  // already holds. Of the six characters typed the letter is refused and the leading zero does not
  // survive, which leaves 3800.
  form.paidMoneyField().entry().set_text("");
  type(form.paidMoneyField().entry(), "0a3800");
  EXPECT_EQ(form.paidMoneyField().entry().get_text(), "3800") << "digits only, no leading zero";
  form.bonusesField().entry().set_text("");
  // 350 is above the balance of 300, so saving must be refused with the available amount in the
  // message. The 200 entered afterwards fits both limits: 200 is within 300, and 3800 + 200 makes
  // the price of 4000.
  type(form.bonusesField().entry(), "350");
  form.saveButton().clicked();
  settle();
  EXPECT_EQ(form.bonusesField().error(), "Недостаточно бонусов (доступно: 300)");
  form.bonusesField().entry().set_text("200");
  settle();
  EXPECT_EQ(form.bonusesField().error(), "") << "checked again on every edit";
  page.shoot("ticket-sale-filled");
  form.saveButton().clicked();
  // The sheet closes once the sale has gone through, so the list, the ledgers and the stored
  // ticket are read only after this wait.
  ASSERT_TRUE(runUntil([&] { return page.dialog<TicketCreateForm>() == nullptr; }));
  EXPECT_TRUE(page.toasted(kTicketCreatedToast));
  page.waitForList();
  EXPECT_EQ(page.rowTitles().size(), 1u);
  // 300 seeded minus 200 spent. Борис is on the ticket but is not the payer, so his money ledger
  // must stay at 0.
  EXPECT_EQ(page.balance("student_bonus_transactions", anna), 100);
  EXPECT_EQ(page.balance("student_money_transactions", anna), 0) << "3800 in, 3800 for the price";
  EXPECT_EQ(page.balance("student_money_transactions", boris), 0);
  const auto sold = page.tickets()->getTickets({}, 0);
  ASSERT_EQ(sold.size(), 1u);
  EXPECT_EQ(sold[0].paidBonuses, 200);
  EXPECT_EQ(sold[0].paidMoney, 3800);
  EXPECT_TRUE(sold[0].lastDate.has_value());
}

// The payer removed: the next student pays, the points typed for the first
// go back to "0" and the field follows the new payer's balance of 0. Then
// "Шаблон не выбран" clears what the template filled, and an end before the
// start fails both dates.
TEST(TicketSale, PayerRemovedTemplateClearedAndEndBeforeStart) {
  TicketsPage page;
  (void)page.seed("Анна", "Петрова", 300);
  (void)page.seed("Борис", "Петров");
  // A template limited by days and with an amount of 0, in contrast to the monthly one with eight
  // lessons used for the first sale.
  page.seedTemplate("Месяц", 3000, 0, kLimitFormatDays, 30);
  page.open();
  TicketCreateForm& form = page.openSale();
  page.pickStudents(form, "Петров", {"Анна Петрова", "Борис Петров"});
  form.bonusesField().entry().set_text("150");
  settle();
  // The remove buttons follow the order of the tiles, so the first one belongs to Анна, the payer.
  // Борис then moves up to tile 0 and takes over the label.
  form.removeButtons()[0]->clicked();
  ASSERT_TRUE(runUntil([&] { return form.studentTiles().size() == 1; }));
  EXPECT_NE(findLabel(*form.studentTiles()[0], "Плательщик"), nullptr);
  EXPECT_EQ(form.draft().payer()->firstName, "Борис");
  EXPECT_EQ(form.bonusesField().entry().get_text(), "0");
  EXPECT_FALSE(form.bonusesField().get_sensitive());

  ASSERT_TRUE(runUntil([&] { return form.templateBox().get_sensitive(); }));
  form.templateBox().items()[1]->clicked();
  settle();
  EXPECT_EQ(form.priceField().entry().get_text(), "3000");
  // Going back to entry 0 must empty the fields the template filled, not leave its name, price and
  // end behind as if typed by hand.
  form.templateBox().items()[0]->clicked();
  settle();
  EXPECT_EQ(form.nameField().entry().get_text(), "");
  EXPECT_EQ(form.priceField().entry().get_text(), "");
  EXPECT_EQ(form.endField().field().entry().get_text(), "");

  // With name and price empty the save is refused, and this press is what brings up the
  // required-field messages.
  form.saveButton().clicked();
  settle();
  EXPECT_EQ(form.nameField().error(), "Обязательно для заполнения");
  EXPECT_EQ(form.priceField().error(), "Обязательно для заполнения");
  // The start is 10 March and the end 9 March, one day too early. The rule concerns both dates, so
  // each field shows its own wording of the same conflict.
  pickDay(form.startField().picker(), form.startField().field().entry(), 2025y / March / 10);
  pickDay(form.endField().picker(), form.endField().field().entry(), 2025y / March / 9);
  EXPECT_EQ(form.startField().field().error(), "Дата начала не может быть позже даты окончания действия абонемента");
  EXPECT_EQ(form.endField().field().error(), "Дата окончания не может быть раньше даты начала действия абонемента");
  // Without an end there is nothing left to compare the start with, so the message has to go
  // together with the date.
  form.endField().clearButton()->clicked();
  settle();
  EXPECT_EQ(form.endField().field().error(), "");
  EXPECT_EQ(form.endField().field().entry().get_text(), "");
  // The dates no longer conflict, but name and price are still empty. The stored tickets are
  // checked as well as the sheet, since an open sheet alone would not prove that nothing was sold.
  form.saveButton().clicked();
  settle();
  EXPECT_TRUE(page.dialog<TicketCreateForm>() != nullptr) << "still invalid: nothing sold";
  EXPECT_TRUE(page.tickets()->getTickets({}, 0).empty());
}

// The templates cannot be read (their table is gone from the file): the
// drop-down says so and stays disabled even with a student chosen, and the
// sale filled by hand still goes through.
TEST(TicketSale, TemplatesThatFailToLoad) {
  TicketsPage page;
  (void)page.seed("Анна", "Петрова");
  // The template is stored and its table then dropped before the sheet opens, so the failure met
  // by the sheet is a real database error and not just an empty list of templates.
  page.seedTemplate("Восемь занятий", 4000, 8, kLimitFormatMonths, 1);
  (void)page.database()->execute("DROP TABLE ticket_templates");
  page.open();
  TicketCreateForm& form = page.openSale();
  ASSERT_TRUE(runUntil([&] { return form.templateError().get_visible(); }));
  EXPECT_EQ(form.templateError().get_text(), "Не удалось загрузить шаблоны");
  EXPECT_EQ(form.templateHint().get_text(), "Нет доступных шаблонов");
  // Choosing a student enables the ordinary fields. The template box needs loaded templates too,
  // so it stays disabled and the error stays visible.
  page.pickStudents(form, "Петров", {"Анна Петрова"});
  EXPECT_TRUE(form.nameField().get_sensitive());
  EXPECT_FALSE(form.templateBox().get_sensitive()) << "nothing to choose from";
  EXPECT_TRUE(form.templateError().get_visible());

  type(form.nameField().entry(), "Вручную");
  type(form.amountField().entry(), "4");
  type(form.priceField().entry(), "2000");
  // Replaced as a whole because this field may already hold a value, while the three above are
  // typed into while empty. Paying 2000 for a price of 2000 leaves nothing owed.
  form.paidMoneyField().entry().set_text("2000");
  settle();
  form.saveButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<TicketCreateForm>() == nullptr; }));
  EXPECT_TRUE(page.toasted(kTicketCreatedToast));
  const auto sold = page.tickets()->getTickets({}, 0);
  ASSERT_EQ(sold.size(), 1u);
  EXPECT_EQ(sold[0].name, "Вручную");
  EXPECT_EQ(sold[0].price, 2000);
}

// Edit from the ticket's page: a new name, the end cleared.
TEST(TicketDetail, EditAndClearTheEnd) {
  TicketsPage page;
  const std::string anna = page.seed("Анна", "Петрова");
  const std::string id = page.sell("Йога", {anna}, DateTimeNormalization::atEndOfDay(2025y / April / 2));
  page.open("?ticketId=" + id);
  // The view can exist before its ticket is loaded, and the edit button is null until then, so
  // both are part of the wait.
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; }));
  EXPECT_TRUE(page.shows("с 03.03.2025 по 02.04.2025 (включительно)"));
  EXPECT_TRUE(runUntil([&] {
    const auto& rows = page.screen->listDetail().rows();
    return !rows.empty() && rows[0]->selected();
  })) << "the linked ticket's row is highlighted";
  // clicked() by itself does not move the focus. It is put on the button beforehand so that the
  // closing sheet has somewhere to return it, which the last check of this test relies on.
  page.detail()->editButton()->grab_focus();
  page.detail()->editButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<TicketUpdateForm>() != nullptr; }));
  TicketUpdateForm& form = *page.dialog<TicketUpdateForm>();
  EXPECT_EQ(form.endField().field().entry().get_text(), "02.04.2025");
  form.nameField().entry().set_text("Йога утро");
  form.endField().clearButton()->clicked();
  settle();
  form.saveButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<TicketUpdateForm>() == nullptr; }));
  EXPECT_TRUE(page.toasted(kTicketUpdatedToast));
  ASSERT_TRUE(runUntil([&] { return page.shows("с 03.03.2025 по ∞"); }));
  {
    // Speech reads the sign as a symbol: the bus has the period in words,
    // on the label and on the row that describes itself by it.
    Gtk::Label& period = *findLabel(page.fixture.app(), "с 03.03.2025 по ∞");
    EXPECT_EQ(accessibleName(period), "с 03.03.2025 бессрочно");
    // Walks up from the label to the tile that contains it. The description is set on the tile,
    // while the name checked above belongs to the label.
    Gtk::Widget* row = period.get_parent();
    while (row != nullptr && dynamic_cast<AppExpressiveListTile*>(row) == nullptr) row = row->get_parent();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->get_accessible()->get_description(), "с 03.03.2025 бессрочно");
  }
  EXPECT_TRUE(page.shows("Йога утро"));
  EXPECT_FALSE(page.tickets()->getTickets({}, 0)[0].lastDate.has_value());
  // The page was built again with the saved ticket; its new "Редактировать"
  // has the focus the sheet gave back.
  settle();
  // The button is asked for again because the page was rebuilt: the one focused before the edit no
  // longer belongs to the current view.
  EXPECT_EQ(page.fixture.window().get_focus(), page.detail()->editButton());
}

// Changes that leave the ticket as shown leave its buttons too: with the
// focus on "Редактировать", another ticket sold (the tickets stream answers
// again, equal) and a visit on this ticket (its visits list grows) keep the
// very button focused. A rename builds the page again, the focus going to
// the new button.
TEST(TicketDetail, TheFocusedActionOutlivesChangesThatLeaveItAlike) {
  TicketsPage page;
  const std::string anna = page.seed("Анна", "Петрова");
  const std::string id = page.sell("Йога", {anna});
  page.open("?ticketId=" + id);
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; }));
  // The visits section must have finished loading before the button's address is remembered,
  // otherwise a late first load could be mistaken for a rebuild caused by the changes below.
  ASSERT_TRUE(runUntil([&] { return page.shows("Посещенные занятия по абонементу (0)"); }));
  settle();
  // Kept as a pointer to compare identity: a rebuilt page would have a button with the same text
  // at another address.
  Gtk::Button* edit = page.detail()->editButton();
  edit->grab_focus();
  Gtk::Window& window = page.fixture.window();
  ASSERT_EQ(window.get_focus(), edit);

  (void)page.sell("Пилатес", {anna});
  // Nothing visible on the ticket's page is expected to change, so there is no event to wait for.
  // Half a second of running main loop gives an unwanted rebuild the time to happen.
  runUntil([] { return false; }, 500ms);
  EXPECT_EQ(page.detail()->editButton(), edit) << "another ticket sold";
  EXPECT_EQ(window.get_focus(), edit) << "another ticket sold";

  const DateTime at{seconds(1'700'000'000)};
  (void)page.database()->classes().insert(
      ClassesCompanion::insert("c1", "Йога", "2026-03-11T10:00:00.000", "2026-03-11T11:00:00.000", at, at));
  (void)page.database()->attendedClasses().insert(AttendedClassesCompanion::insert(
      "v1", "2026-03-11T10:00:00.000", "Йога", "Йога", "c1", id, anna, at, at));
  // The count going from 0 to 1 proves the page has received the change, so the unchanged button
  // below means it was kept and not merely that the update was still on its way.
  ASSERT_TRUE(runUntil([&] { return page.shows("Посещенные занятия по абонементу (1)"); }));
  settle();
  EXPECT_EQ(page.detail()->editButton(), edit) << "a visit on the ticket";
  EXPECT_EQ(window.get_focus(), edit) << "a visit on the ticket";

  // From here on the remembered pointer is not used any more, since the rename replaces the button
  // it pointed to.
  ASSERT_TRUE(page.tickets()->updateTicket({.id = id, .name = "Йога утро", .totalAmount = 8}));
  ASSERT_TRUE(runUntil([&] { return page.shows("Йога утро"); }));
  settle();
  EXPECT_EQ(window.get_focus(), page.detail()->editButton()) << "the renamed ticket's new button";
}

// A ticket of two students shows each visited class as a card with its
// number of visitors, which opens to their names; four students show three
// and "Показать всех (4)".
TEST(TicketDetail, SharedTicketVisitCardsAndStudentToggle) {
  TicketsPage page;
  std::vector<std::string> ids;
  // The students share a surname and differ in first name, which is enough for seed() to tell them
  // apart. Глеб comes fourth, so he is the one left out while three are shown.
  for (const char* name : {"Анна", "Борис", "Вера", "Глеб"}) ids.push_back(page.seed(name, "Смирнов"));
  const std::string id = page.sell("Семейный", ids);
  const DateTime at{seconds(1'700'000'000)};
  (void)page.database()->classes().insert(
      ClassesCompanion::insert("c1", "Йога", "2026-03-11T10:00:00.000", "2026-03-11T11:00:00.000", at, at));
  // Two visits of the same class by the first two students. They must be grouped into one card
  // with 2 visitors, not listed as two cards.
  for (int i = 0; i < 2; ++i) {
    (void)page.database()->attendedClasses().insert(AttendedClassesCompanion::insert(
        "v" + std::to_string(i), "2026-03-11T10:00:00.000", "Йога", "Семейный", "c1", id, ids[i], at, at));
  }
  page.open("?ticketId=" + id);
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.shows("Посетителей по абонементу: 2"); }));
  EXPECT_TRUE(page.shows("Начало: 11.03.2026 в 10:00"));
  EXPECT_TRUE(page.shows("Студенты по абонементу (4)"));
  ASSERT_NE(page.detail()->studentsToggle(), nullptr);
  EXPECT_EQ(accessibleName(*page.detail()->studentsToggle()), "Показать всех (4)");
  EXPECT_FALSE(page.shows("Глеб Смирнов"));
  page.detail()->studentsToggle()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.shows("Глеб Смирнов"); }));
  EXPECT_EQ(accessibleName(*page.detail()->studentsToggle()), "Свернуть");
  auto* card = dynamic_cast<Gtk::Expander*>(testing::findWidget(
      page.detail()->visitsPart(), [](Gtk::Widget& w) { return dynamic_cast<Gtk::Expander*>(&w) != nullptr; }));
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->get_expanded());
  // The card starts closed, so the visitors' names are looked up only after it has been opened.
  card->set_expanded(true);
  settle();
  EXPECT_NE(findLabel(page.detail()->visitsPart(), "Борис Смирнов"), nullptr);
  auto scroll = page.detail()->scroller().get_vadjustment();
  // The adjustment limits the value to upper minus the page size, so passing upper scrolls exactly
  // to the end.
  scroll->set_value(scroll->get_upper());
  page.shoot("ticket-shared");
}

// The parameter is the window width. 1199 and 1200 are the two sides of the point where the ticket
// moves from a page of its own to a pane beside the list.
class TicketDelete : public ::testing::TestWithParam<int> {};

// Deleting beside the list at 1200 brings the placeholder back; on the
// ticket's own page at 1199 the page closes. Either way the row goes.
TEST_P(TicketDelete, FromThePaneOrThePage) {
  const int width = GetParam();
  TicketsPage page(width);
  const std::string anna = page.seed("Анна", "Петрова");
  const std::string id = page.sell("Йога", {anna});
  TicketsScreen& screen = page.open();
  ASSERT_EQ(page.rowTitles().size(), 1u);
  screen.listDetail().rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->deleteButton() != nullptr; }));
  const bool wide = width > 1199;
  // Only a page of its own has something to go back to, so the back button also tells which of the
  // two layouts is in use.
  EXPECT_EQ(page.detail()->header().backButton() != nullptr, !wide);
  page.detail()->deleteButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ConfirmDialog>() != nullptr; }));
  EXPECT_TRUE(page.shows("Удалить абонемент?"));
  page.dialog<ConfirmDialog>()->confirmButton().clicked();
  // Waited for in steps: the toast confirms the deletion, then the ticket view goes away, and only
  // after that is the list given time to reload and read as empty.
  ASSERT_TRUE(runUntil([&] { return page.toasted(kTicketDeletedToast); }));
  ASSERT_TRUE(runUntil([&] { return page.detail() == nullptr; }));
  page.waitForList();
  EXPECT_TRUE(page.rowTitles().empty());
  EXPECT_TRUE(page.shows("Абонементы не найдены"));
  // With no row left the keyboard is on the list's own controls, not nowhere.
  settle();
  Gtk::Widget* focus = page.fixture.window().get_focus();
  EXPECT_TRUE(focus != nullptr && focus->is_ancestor(screen.listDetail().layout().listPane()));
  if (wide) {
    EXPECT_TRUE(page.shows("Выберите абонемент, чтобы увидеть детали"));
  }
  // A narrow window had the ticket's page on top as an anonymous one. Finding the route on top
  // again shows that it was closed, not left there empty.
  EXPECT_EQ(page.fixture.router().top().kind, Page::Kind::route);
  // A deleted ticket stays viewable by its id, under the banner.
  page.open("?ticketId=" + id);
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.shows("Абонемент удален."); }));
  EXPECT_NE(page.detail()->deleteButton(), nullptr);
  EXPECT_NE(page.detail()->editButton(), nullptr);
}

// The keyboard goes from the deleted ticket's "Удалить" to the row that
// took its place, not to nowhere (Tab would start from the window's top).
TEST_P(TicketDelete, TheNextRowTakesTheFocus) {
  TicketsPage page(GetParam());
  const std::string anna = page.seed("Анна", "Петрова");
  page.sell("Йога", {anna});
  page.sell("Пилатес", {anna});
  TicketsScreen& screen = page.open();
  ASSERT_EQ(page.rowTitles().size(), 2u);
  // The title is read from the list instead of being assumed, so the test does not depend on the
  // order in which two tickets sold moments apart are listed.
  const std::string kept = page.rowTitles()[1];
  screen.listDetail().rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->deleteButton() != nullptr; }));
  page.detail()->deleteButton()->grab_focus();
  page.detail()->deleteButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ConfirmDialog>() != nullptr; }));
  page.dialog<ConfirmDialog>()->confirmButton().clicked();
  // The closed view and the shortened list may arrive in either order, so both are awaited
  // together before the focus is examined.
  ASSERT_TRUE(runUntil([&] { return page.detail() == nullptr && page.rowTitles().size() == 1; }));
  page.waitForList();
  // Beside the list the row takes it; a page of its own gives it back to
  // the list's controls as it closes.
  const bool wide = GetParam() > 1199;
  ASSERT_TRUE(runUntil([&] {
    Gtk::Widget* focus = page.fixture.window().get_focus();
    return wide ? focus == screen.listDetail().rows()[0]
                : focus != nullptr && focus->is_ancestor(screen.listDetail().layout().listPane());
  })) << "the focus is on "
      << (page.fixture.window().get_focus() != nullptr ? accessibleName(*page.fixture.window().get_focus()).raw()
                                                       : std::string("nothing"));
  EXPECT_EQ(page.rowTitles()[0], kept);
}

// Each case runs once per width, and the generator gives readable names such as Width1199 in place
// of an index.
INSTANTIATE_TEST_SUITE_P(Widths, TicketDelete, ::testing::Values(1199, 1200),
                         [](const auto& info) { return "Width" + std::to_string(info.param); });

class TicketLink : public ::testing::TestWithParam<int> {};

// "?ticketId" opens the ticket once, beside the list or on its own page,
// and leaves the location; an unknown id says so.
TEST_P(TicketLink, OpensTheTicketOnceAndLeavesTheLocation) {
  const int width = GetParam();
  TicketsPage page(width);
  const std::string anna = page.seed("Анна", "Петрова");
  const std::string id = page.sell("Йога", {anna});
  page.open("?ticketId=" + id);
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; }));
  const bool wide = width > 1199;
  // Beside the list the ticket adds no page, so the route stays on top. In a narrow window it is
  // pushed as an anonymous page above it.
  EXPECT_EQ(page.fixture.router().top().kind, wide ? Page::Kind::route : Page::Kind::anonymous);
  // The query has to disappear once it has been acted on. If it stayed, coming back to the list
  // could open the ticket again, which the narrow case below tests.
  EXPECT_EQ(page.fixture.router().location().uri(), "/organization/" + page.orgId + "/tickets");
  if (!wide) {
    page.detail()->header().backButton()->clicked();
    ASSERT_TRUE(runUntil([&] { return page.detail() == nullptr; }));
    // Settling after the page has closed gives a second opening the chance to happen, so the check
    // that follows is not passed merely by being early.
    settle();
    EXPECT_EQ(page.detail(), nullptr) << "opened once";
  }
  page.open("?ticketId=unknown");
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.shows("Абонемент не найден"); }));
}

INSTANTIATE_TEST_SUITE_P(Widths, TicketLink, ::testing::Values(1199, 1200),
                         [](const auto& info) { return "Width" + std::to_string(info.param); });

// "?studentId" of a known student filters the list by that student and opens
// the card with the name; "Сбросить фильтры" clears the student too. An
// unknown id leaves the list and the location as they were.
TEST(TicketsFilter, StudentLinkAndReset) {
  TicketsPage page;
  const std::string anna = page.seed("Анна", "Петрова");
  const std::string boris = page.seed("Борис", "Петров");
  (void)page.sell("Анны", {anna});
  (void)page.sell("Бориса", {boris});
  TicketsScreen& screen = page.open("?studentId=" + anna);
  // One ticket per student, so a list holding exactly "Анны" shows that the filter both kept the
  // right ticket and left out the other.
  ASSERT_TRUE(runUntil([&] { return page.rowTitles() == std::vector<std::string>{"Анны"}; }));
  EXPECT_EQ(page.fixture.router().location().uri(), "/organization/" + page.orgId + "/tickets");
  EXPECT_TRUE(screen.filterCard().get_expanded());
  // The name is awaited separately from the rows because the link carries only an id.
  ASSERT_TRUE(runUntil([&] { return screen.filterCard().studentField().entry().get_text() == "Анна Петрова"; }));
  page.shoot("tickets-filtered");
  screen.filterCard().resetButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.rowTitles().size() == 2; }));
  EXPECT_EQ(screen.filterCard().studentField().entry().get_text(), "");

  // The student's page links here with the student's tickets.
  page.fixture.go("/organization/" + page.orgId + "/students?studentId=" + boris);
  AppExpressiveListTile* link = nullptr;
  ASSERT_TRUE(runUntil([&] {
    // Assigned inside the condition, so after the wait link is the tile found by the pass that
    // succeeded. Being mapped is required so that the tile taken is one on the page now shown.
    link = dynamic_cast<AppExpressiveListTile*>(testing::findWidget(page.fixture.app(), [](Gtk::Widget& w) {
      return dynamic_cast<AppExpressiveListTile*>(&w) != nullptr && w.get_mapped() &&
             accessibleName(w) == "Абонементы студента";
    }));
    return link != nullptr;
  }));
  link->activateTile();
  ASSERT_TRUE(runUntil([&] {
    // rowTitles() reads through page.screen, which must be pointed at the screen now displayed
    // before the rows are compared. The null check comes first because the screen may not be there
    // on the early passes.
    page.screen = findMapped<TicketsScreen>(page.fixture);
    return page.screen != nullptr && page.rowTitles() == std::vector<std::string>{"Бориса"};
  }));

  // Opened anew, an unknown student leaves the list and the location alone.
  page.fixture.go("/organization/" + page.orgId + "/students");
  settle();
  page.open("?studentId=nobody");
  EXPECT_EQ(page.rowTitles().size(), 2u);
  EXPECT_EQ(page.fixture.router().location().uri(), "/organization/" + page.orgId + "/tickets?studentId=nobody");
}

// One day picked as both "от" and "по" lists the tickets sold that day.
TEST(TicketsFilter, SameDayBothBounds) {
  TicketsPage page;
  const std::string anna = page.seed("Анна", "Петрова");
  (void)page.sell("Сегодня", {anna});
  // Cut to whole seconds because the count written into created_at below is meant in seconds.
  const DateTime yesterday = floor<seconds>(system_clock::now()) - days{1};
  // The statement has no WHERE and moves every ticket back one day. It must therefore run while
  // "Сегодня" is the only one, before "Новый" is sold.
  page.database()->execute("UPDATE tickets SET created_at = " + std::to_string(yesterday.time_since_epoch().count()));
  (void)page.sell("Новый", {anna});
  TicketsScreen& screen = page.open();
  ASSERT_EQ(page.rowTitles().size(), 2u);
  screen.filterCard().set_expanded(true);
  settle();
  // The day is taken after conversion to local time, since around midnight the UTC date can differ
  // from the local one by a day.
  const year_month_day today{floor<days>(dates::toLocal(time_point_cast<microseconds>(system_clock::now())))};
  pickDay(screen.filterCard().fromField().picker(), screen.filterCard().fromField().field().entry(), today);
  // With the same day in both bounds, the upper one has to cover that day to its end. Taken as its
  // first moment, it would also drop "Новый", sold during the day.
  pickDay(screen.filterCard().toField().picker(), screen.filterCard().toField().field().entry(), today);
  ASSERT_TRUE(runUntil([&] { return page.rowTitles() == std::vector<std::string>{"Новый"}; }));
  screen.filterCard().toField().clearButton()->clicked();
  settle();
  EXPECT_EQ(screen.filterCard().toField().field().entry().get_text(), "");
}

// Pictures: the list with a ticket's page and the sale sheet, light and
// dark, wide and narrow.
class TicketsLooks : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(TicketsLooks, ListDetailAndSale) {
  // Checked before the page is built, so an ordinary run does not start the app for cases that
  // only produce pictures.
  if (g_getenv("KV_SHOT_DIR") == nullptr) GTEST_SKIP() << "pictures only";
  const auto [width, dark] = GetParam();
  TicketsPage page(width);
  AppTheme::apply(dark ? Brightness::dark : Brightness::light);
  const std::string anna = page.seed("Анна", "Петрова", 250);
  const std::string boris = page.seed("Борис", "Петров");
  page.seedTemplate("Восемь занятий", 4000, 8, kLimitFormatMonths, 1);
  for (const char* name : {"Утро", "Вечер", "Выходные"}) (void)page.sell(name, {boris});
  const std::string id = page.sell("Семейный", {anna, boris}, DateTimeNormalization::atEndOfDay(2025y / April / 2));
  const DateTime at{seconds(1'700'000'000)};
  (void)page.database()->classes().insert(
      ClassesCompanion::insert("c1", "Йога", "2025-03-11T10:00:00.000", "2025-03-11T11:00:00.000", at, at));
  (void)page.database()->attendedClasses().insert(AttendedClassesCompanion::insert(
      "v1", "2025-03-11T10:00:00.000", "Йога", "Семейный", "c1", id, anna, at, at));
  page.open("?ticketId=" + id);
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; }));
  // Makes each file name unique to its case, for example tickets-dark-800.png and
  // tickets-light-1280.png.
  const std::string suffix = std::string(dark ? "dark-" : "light-") + std::to_string(width);
  page.shoot("tickets-" + suffix);
  // The same ticket further down: its students and the visit card of a
  // shared ticket, opened.
  auto* card = dynamic_cast<Gtk::Expander*>(testing::findWidget(
      page.detail()->visitsPart(), [](Gtk::Widget& w) { return dynamic_cast<Gtk::Expander*>(&w) != nullptr; }));
  ASSERT_NE(card, nullptr);
  card->set_expanded(true);
  settle();
  auto scroll = page.detail()->scroller().get_vadjustment();
  scroll->set_value(scroll->get_upper());
  page.shoot("ticket-shared-" + suffix);
  // In a narrow window the ticket's page lies over the list, so it has to be closed before the
  // list's add button can be used for the sale.
  if (width <= 1199) {
    page.detail()->header().backButton()->clicked();
    ASSERT_TRUE(runUntil([&] { return page.detail() == nullptr; }));
  }
  TicketCreateForm& form = page.openSale();
  // The student is handed to the sheet directly, as the picker itself is not part of this picture.
  form.setStudents(page.students()->searchStudents("Анна", {}, true));
  settle();
  page.shoot("ticket-sale-" + suffix);
  // The theme is not tied to this page object, so it is set back to light for the tests that run
  // afterwards in the same process.
  AppTheme::apply(Brightness::light);
}

// Two widths times two themes make four cases. 1280 shows the ticket beside the list, 800 on a
// page of its own.
INSTANTIATE_TEST_SUITE_P(Looks, TicketsLooks, ::testing::Combine(::testing::Values(1280, 800), ::testing::Bool()),
                         [](const auto& info) {
                           // Joins width and theme into names such as 1280Light or 800Dark; gtest
                           // needs them unique and without punctuation.
                           return std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace klemvora
