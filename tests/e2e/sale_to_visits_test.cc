// A sale followed through every feature that reads what it wrote: the two
// ledgers, the balances and the debtors filter, the check-in and the ticket's
// visits. Three students: Светлана (S), referred by Роман (R), and Тимур (T);
// the partner program pays 10 % for 30 days.
//
//  step                                   S money  S bonus  R bonus  rows written
//  bonus deposit 100 to S                    0      100       0      bonus +100 S
//  sale to S: price 500, bonuses 80,       -420      20      42      bonus -80 S, money -420 S,
//    deposit 0                                                       bonus +42 R (10 % of 420)
//  bonus write-off 21 to S                 refused: "доступно: 20", nothing written
//  bonus write-off 20 to S                 -420       0      42      bonus -20 S
//  money deposit 420 to S                     0       0      42      money +420 S (0 is no debt)
//  sale to S and T from the template       +500       0     142      money +1500 S, money -1000 S,
//    (14 days, 2 visits, 1000),                                      bonus +100 R; T only linked
//    deposit 1500, from 20.10.2025
//
// The template's ticket covers 20.10.2025 to 02.11.2025: the check-in offers
// it to S and T on 20.10 (class A) and 02.11 (class C), not on 03.11 (class
// D). After T visits A and S visits B (26.10, the night Berlin's clocks go
// back), both of its visits are used: C admits neither, while A and B, which
// never count against themselves, admit both; the ticket's detail shows two
// visited classes. Removing T's visit to A frees C again.
//
// Run in two time zones: Berlin, whose October change falls inside the
// ticket, and Auckland, thirteen hours ahead of UTC, where a local day and
// its UTC date differ.
//
// What is driven how: everything through the window by accessible names:
// buttons, ticks and toggles by their actions, texts, amounts and the hours of
// the time pickers put into their fields over the bus, the template chosen
// through its choice's selection, the dates by the keys of each field's
// calendar. Nothing is written but through the window.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"
#include "support/scoped_time_zone.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::E2eApp;
using testing::Node;
using testing::Rows;

constexpr const char* kOrganization = "Студия танца";
constexpr const char* kS = "Светлана";
constexpr const char* kR = "Роман";
constexpr const char* kT = "Тимур";
constexpr const char* kSingle = "Разовый";
constexpr const char* kTemplate = "Две тренировки";

// The local moment as whole Unix seconds, in the test's time zone.
std::string unixSeconds(year_month_day day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = static_cast<int>(day.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::to_string(static_cast<long long>(std::mktime(&local)));
}

// Balances by the one rule every screen must follow: live rows only.
std::string balancesSql(const char* ledger) {
  return std::string("SELECT s.first_name, COALESCE(SUM(t.debit) - SUM(t.credit), 0) FROM students s LEFT JOIN ") +
         ledger + " t ON t.student_id = s.id AND t.is_deleted = 0 GROUP BY s.id ORDER BY s.first_name";
}

// A ledger's rows as name, debit, credit, description, ticket name.
std::string ledgerSql(const char* ledger) {
  return std::string("SELECT s.first_name, l.debit, l.credit, l.description, COALESCE(t.name, '-') FROM ") + ledger +
         " l JOIN students s ON s.id = l.student_id LEFT JOIN tickets t ON t.id = l.ticket_id "
         "WHERE l.is_deleted = 0 ORDER BY l.rowid";
}

class SaleToVisits : public ::testing::TestWithParam<testing::Zone> {
 protected:
  SaleToVisits() : zone_(GetParam().tz), app_(GetParam().tz) {}

  auto& d() { return app_.driver(); }

  bool addStudent(const char* name, const char* referrer = nullptr) {
    if (!d().activate("Добавить студента", "push button") || !d().waitForFocus("Имя *") || !d().setFocusedText(name)) {
      return false;
    }
    if (referrer != nullptr) {
      if (!d().focus("Кто пригласил")) return false;
      d().key(XK_Return);
      if (!d().waitForFocus("Имя или фамилия") || !d().setFocusedText(referrer) ||
          !d().activateInside("Результаты поиска", referrer) || !d().waitForFocus("Кто пригласил")) {
        return false;
      }
    }
    return d().activate("Сохранить", "push button") && d().waitForName(name, "push button");
  }

  // A row of a ledger's sheet: the student picked by search, one amount.
  bool ledgerRow(const char* ledger, const char* student, const char* field, const char* amount) {
    if (!app_.openPage(ledger) || !d().activate("Добавить транзакцию", "push button") || !d().waitForFocus("Студент")) {
      return false;
    }
    d().key(XK_Return);
    if (!d().waitForFocus("Имя или фамилия") || !d().setFocusedText(student) ||
        !d().activateInside("Результаты поиска", student) || !d().waitForFocus("Студент")) {
      return false;
    }
    return d().focus(field) && d().setFocusedText(amount);
  }

  bool save() { return d().activate("Сохранить", "push button"); }

  bool sheetClosed(const char* title) {
    return testing::AtspiDriver::waitUntil([&] { return !d().shows(title, "dialog"); });
  }

  // Ticks students in the sale sheet's picker.
  bool pickSaleStudents(std::initializer_list<const char*> names) {
    if (!d().activate("Выбрать студентов", "push button")) return false;
    int ticked = 0;
    for (const char* name : names) {
      if (!d().waitForFocus("Имя или фамилия") && !d().focus("Имя или фамилия")) return false;
      if (!d().setFocusedText(name) || !d().activateInside("Результаты поиска", name)) return false;
      ++ticked;
      if (!d().waitForName("Готово (" + std::to_string(ticked) + ")")) return false;
      d().focus("Имя или фамилия");
    }
    return d().activate("Готово (" + std::to_string(ticked) + ")", "push button") &&
           sheetClosed("Выберите студентов");
  }

  bool setField(const char* field, const char* text) {
    if (!d().focus(field)) {
      ADD_FAILURE() << "no focus on " << field << "; focused: " << d().focusedNameAnywhere();
      return false;
    }
    if (!d().setFocusedText(text)) {
      ADD_FAILURE() << "cannot set " << field << " focused " << d().focusedName();
      return false;
    }
    return true;
  }

  // A class of one hour from 10:00 on `day`.
  bool addClass(const char* name, year_month_day day) {
    if (!d().activate("Добавить занятия", "push button") || !d().waitForName("Добавить занятия", "dialog") ||
        !setField("Название", name) || !app_.pickDate("Дата начала", day) || !app_.pickDate("Дата окончания", day) ||
        !setTime("Время начала", "10") || !setTime("Время окончания", "11")) {
      return false;
    }
    return save() && sheetClosed("Добавить занятия");
  }

  bool setTime(const char* field, const char* hour) {
    if (!d().focus(field)) return false;
    d().key(XK_space);
    if (!d().waitForFocus("Часы") || !d().setFocusedText(hour) || !d().focus("Минуты") || !d().setFocusedText("00")) {
      return false;
    }
    return d().activate("Выбрать", "push button") &&
           testing::AtspiDriver::waitUntil([&] { return d().lookup().find("Часы") == nullptr; });
  }

  // The check-in of the class `name` on `day`, opened from the visits page.
  bool openCheckIn(year_month_day day, const char* name) {
    if (!app_.openPage("Посещения занятий") || !d().activate("Отметить посетителей", "push button") ||
        !d().waitForName("Выбор занятия", "dialog") || !app_.pickDate("Дата начала занятия", day)) {
      return false;
    }
    return d().activateInside("Занятия", name) && d().waitForName("Отметить посетителей", "dialog");
  }

  bool closeCheckIn() {
    return d().activate("Отмена", "push button") && sheetClosed("Отметить посетителей") &&
           d().activate("Закрыть", "push button") && sheetClosed("Выбор занятия");
  }

  // Opens the students' filter card, if closed, and turns "Только должники" on.
  bool onlyDebtors() {
    const auto shown = [&](const char* name, const char* role) {
      auto tree = d().lookup();
      const Node* node = tree.find(name, role);
      return node != nullptr ? std::optional(node->checked) : std::nullopt;
    };
    if (!shown("Только должники", "toggle button") && !d().activate("Фильтр", "toggle button")) return false;
    if (!testing::AtspiDriver::waitUntil([&] { return shown("Только должники", "toggle button").has_value(); })) {
      return false;
    }
    if (shown("Только должники", "toggle button") == false && !d().activate("Только должники", "toggle button")) {
      return false;
    }
    return testing::AtspiDriver::waitUntil([&] { return shown("Только должники", "toggle button") == true; });
  }

  // Whether the detail row `title` shows `value` (its second label).
  bool shows(const std::string& title, const std::string& value) {
    return testing::AtspiDriver::waitUntil([&] {
      auto tree = d().lookup();
      const Node* item = tree.find(title, "list item");
      if (item == nullptr) return false;
      for (const Node& node : tree.nodes()) {
        if (&node != item && node.role == "label" && node.name == value && tree.inside(node, *item)) return true;
      }
      return false;
    });
  }

  // The check-in rows offered, as "name, ticket" (the check boxes' names).
  std::vector<std::string> offered() {
    // The rows come after the first page loads; an empty day says so.
    testing::AtspiDriver::waitUntil([&] {
      return !checkRows(d().showing("check box")).empty() ||
             d().lookup().find("Нет активных абонементов на эту дату") != nullptr;
    });
    return checkRows(d().showing("check box"));
  }
  static std::vector<std::string> checkRows(const testing::Snapshot& tree) {
    std::vector<std::string> rows;
    for (const Node& node : tree.nodes()) {
      if (node.role == "check box" && node.name.find(", ") != std::string::npos) rows.push_back(node.name);
    }
    return rows;
  }

  testing::ScopedTimeZone zone_;
  E2eApp app_;
};

TEST_P(SaleToVisits, LedgersBalancesCheckInAndDetailAgree) {
  ASSERT_TRUE(app_.started()) << "the application did not show up on the accessibility bus";
  ASSERT_TRUE(app_.createOrganization(kOrganization)) << app_.tree();
  ASSERT_TRUE(app_.openOrganization(kOrganization)) << app_.tree();

  // The partner program: 10 % for 30 days.
  ASSERT_TRUE(app_.openPage("Партнерская программа")) << app_.tree();
  ASSERT_TRUE(setField("Процент вознаграждения", "10")) << app_.tree();
  ASSERT_TRUE(setField("Период действия (дней)", "30")) << app_.tree();
  ASSERT_TRUE(save()) << app_.tree();
  ASSERT_TRUE(app_.waitForRows(kOrganization, "SELECT id, percent, max_days FROM partner_settings",
                               Rows{{"global", "10", "30"}}));

  // The students.
  ASSERT_TRUE(app_.openPage("Студенты")) << app_.tree();
  ASSERT_TRUE(addStudent(kR)) << app_.tree();
  ASSERT_TRUE(addStudent(kS, kR)) << app_.tree();
  ASSERT_TRUE(addStudent(kT)) << app_.tree();
  ASSERT_TRUE(app_.waitForRows(
      kOrganization,
      "SELECT s.first_name, COALESCE(r.first_name, '-') FROM students s LEFT JOIN students r ON r.id = s.referrer_id "
      "ORDER BY s.first_name",
      Rows{{kR, "-"}, {kS, kR}, {kT, "-"}}));

  // A bonus deposit of 100 to S.
  ASSERT_TRUE(ledgerRow("История бонусов студентов", kS, "Зачислить на счет студента", "100")) << app_.tree();
  ASSERT_TRUE(save() && sheetClosed("Добавить транзакцию")) << app_.tree();
  EXPECT_TRUE(d().waitForName("+100", "push button")) << app_.tree();
  ASSERT_TRUE(app_.waitForRows(kOrganization, ledgerSql("student_bonus_transactions"), Rows{{kS, "100", "0", "", "-"}}));

  // The sale to S: price 500, 80 of it in bonuses, nothing deposited.
  ASSERT_TRUE(app_.openPage("Абонементы")) << app_.tree();
  ASSERT_TRUE(d().activate("Добавить абонемент", "push button") && d().waitForName("Добавить абонемент", "dialog"));
  ASSERT_TRUE(pickSaleStudents({kS})) << app_.tree();
  ASSERT_TRUE(setField("Название", kSingle) && setField("Максимальное количество посещений", "0") &&
              setField("Стоимость", "500") && setField("Внесенная сумма", "0") && setField("Оплатить бонусами", "80"))
      << app_.tree();
  ASSERT_TRUE(save() && sheetClosed("Добавить абонемент")) << app_.tree();
  const std::string pay = std::string("Оплата абонемента: ") + kSingle;
  ASSERT_TRUE(app_.waitForRows(kOrganization, "SELECT name, price, paid_money, paid_bonuses, total_amount FROM tickets",
                               Rows{{kSingle, "500", "0", "80", "0"}}));
  EXPECT_TRUE(app_.waitForRows(kOrganization, ledgerSql("student_money_transactions"), Rows{{kS, "0", "420", pay, kSingle}}));
  EXPECT_TRUE(app_.waitForRows(kOrganization, ledgerSql("student_bonus_transactions"),
                               Rows{{kS, "100", "0", "", "-"},
                                    {kS, "0", "80", pay, kSingle},
                                    {kR, "42", "0", "Начисление по партнерской программе", kSingle}}));
  EXPECT_TRUE(app_.waitForRows(kOrganization, balancesSql("student_money_transactions"),
                               Rows{{kR, "0"}, {kS, "-420"}, {kT, "0"}}));
  EXPECT_TRUE(app_.waitForRows(kOrganization, balancesSql("student_bonus_transactions"),
                               Rows{{kR, "42"}, {kS, "20"}, {kT, "0"}}));
  // On screen: the ticket's detail tells what was paid, and how.
  ASSERT_TRUE(d().activate(kSingle, "push button")) << app_.tree();
  ASSERT_TRUE(d().waitForName("Карточка абонемента")) << app_.tree();
  EXPECT_TRUE(shows("Оплачено деньгами", "0")) << app_.tree();
  EXPECT_TRUE(shows("Оплачено бонусами", "80")) << app_.tree();

  // S owes 420: the debtors filter shows S alone.
  ASSERT_TRUE(app_.openPage("Студенты")) << app_.tree();
  ASSERT_TRUE(onlyDebtors()) << app_.tree();
  EXPECT_TRUE(testing::AtspiDriver::waitUntil([&] {
    auto tree = d().lookup();
    return tree.find(kS, "push button") != nullptr && tree.find(kR, "push button") == nullptr &&
           tree.find(kT, "push button") == nullptr;
  })) << app_.tree();

  // A bonus write-off of 21 is refused: 20 is all S has; 20 passes.
  ASSERT_TRUE(ledgerRow("История бонусов студентов", kS, "Списать со счета студента", "21")) << app_.tree();
  ASSERT_TRUE(save());
  EXPECT_TRUE(d().waitForName("Недостаточно бонусов (доступно: 20)")) << app_.tree();
  EXPECT_TRUE(app_.waitForRows(kOrganization, "SELECT count(*) FROM student_bonus_transactions", Rows{{"3"}}));
  ASSERT_TRUE(setField("Списать со счета студента", "20") && save() && sheetClosed("Добавить транзакцию"))
      << app_.tree();
  EXPECT_TRUE(app_.waitForRows(kOrganization, balancesSql("student_bonus_transactions"),
                               Rows{{kR, "42"}, {kS, "0"}, {kT, "0"}}));

  // A deposit of 420 settles the debt: 0 is no debt.
  ASSERT_TRUE(ledgerRow("История финансов студентов", kS, "Зачислить на счет студента", "420")) << app_.tree();
  ASSERT_TRUE(save() && sheetClosed("Добавить транзакцию")) << app_.tree();
  EXPECT_TRUE(app_.waitForRows(kOrganization, balancesSql("student_money_transactions"),
                               Rows{{kR, "0"}, {kS, "0"}, {kT, "0"}}));
  ASSERT_TRUE(app_.openPage("Студенты")) << app_.tree();
  ASSERT_TRUE(onlyDebtors()) << app_.tree();
  EXPECT_TRUE(testing::AtspiDriver::waitUntil([&] {
    auto tree = d().lookup();
    return tree.find(kS, "push button") == nullptr && tree.find(kR, "push button") == nullptr;
  })) << "nobody owes anything now\n"
      << app_.tree();

  // The template: 14 days, 2 visits, 1000.
  ASSERT_TRUE(app_.openPage("Шаблоны абонементов")) << app_.tree();
  ASSERT_TRUE(d().activate("Добавить шаблон") && d().waitForFocus("Название") && d().setFocusedText(kTemplate))
      << app_.tree();
  ASSERT_TRUE(setField("Стоимость", "1000") && setField("Максимальное количество посещений", "2") &&
              setField("Срок действия абонемента", "14"))
      << app_.tree();
  ASSERT_TRUE(save() && sheetClosed("Добавить шаблон")) << app_.tree();
  ASSERT_TRUE(app_.waitForRows(kOrganization, "SELECT name, price, amount, limit_format, limit_value FROM ticket_templates",
                               Rows{{kTemplate, "1000", "2", "1", "14"}}));

  // The sale to S and T from it, from 20.10.2025, 1500 deposited.
  const year_month_day first = 2025y / October / 20;
  ASSERT_TRUE(app_.openPage("Абонементы")) << app_.tree();
  ASSERT_TRUE(d().activate("Добавить абонемент", "push button") && d().waitForName("Добавить абонемент", "dialog"));
  ASSERT_TRUE(pickSaleStudents({kS, kT})) << app_.tree();
  // The template is a button showing the chosen one, opening a menu of the entries.
  ASSERT_TRUE(d().activate("Заполнить по шаблону: Шаблон не выбран") &&
              d().activate(std::string(kTemplate) + " (1000 ₽)", "menu item"))
      << app_.tree();
  ASSERT_TRUE(testing::AtspiDriver::waitUntil([&] { return d().textOf("Название") == std::string(kTemplate); }))
      << app_.tree();
  ASSERT_TRUE(app_.pickDate("Действителен с", first)) << app_.tree();
  EXPECT_EQ(d().textOf("Действителен по (включительно)"), std::string("02.11.2025"));
  ASSERT_TRUE(setField("Внесенная сумма", "1500")) << app_.tree();
  ASSERT_TRUE(save()) << app_.tree();
  ASSERT_TRUE(d().waitForName("Абонемент добавлен")) << app_.tree();
  ASSERT_TRUE(sheetClosed("Добавить абонемент")) << app_.tree();
  const std::string payTemplate = std::string("Оплата абонемента: ") + kTemplate;
  const std::string deposit = std::string("Внесение средств при покупке абонемента: ") + kTemplate;
  ASSERT_TRUE(app_.waitForRows(
      kOrganization,
      "SELECT name, price, paid_money, paid_bonuses, total_amount, start_date, last_date FROM tickets ORDER BY rowid",
      Rows{{kSingle, "500", "0", "80", "0", app_.rows(kOrganization, "SELECT start_date FROM tickets ORDER BY rowid LIMIT 1")[0][0],
            "NULL"},
           {kTemplate, "1000", "1000", "0", "2", unixSeconds(first, 0, 0, 0),
            unixSeconds(2025y / November / 2, 23, 59, 59)}}));
  EXPECT_TRUE(app_.waitForRows(kOrganization,
                               "SELECT s.first_name, t.name FROM ticket_students l JOIN students s ON s.id = "
                               "l.student_id JOIN tickets t ON t.id = l.ticket_id ORDER BY l.rowid",
                               Rows{{kS, kSingle}, {kS, kTemplate}, {kT, kTemplate}}));
  EXPECT_TRUE(app_.waitForRows(kOrganization, ledgerSql("student_money_transactions"),
                               Rows{{kS, "0", "420", pay, kSingle},
                                    {kS, "420", "0", "", "-"},
                                    {kS, "1500", "0", deposit, kTemplate},
                                    {kS, "0", "1000", payTemplate, kTemplate}}));
  EXPECT_TRUE(app_.waitForRows(kOrganization, balancesSql("student_money_transactions"),
                               Rows{{kR, "0"}, {kS, "500"}, {kT, "0"}}));
  EXPECT_TRUE(app_.waitForRows(kOrganization, balancesSql("student_bonus_transactions"),
                               Rows{{kR, "142"}, {kS, "0"}, {kT, "0"}}));

  // Four classes: A on the first day, B on the night of the October change,
  // C on the last day, D the day after.
  ASSERT_TRUE(app_.openPage("Расписание занятий")) << app_.tree();
  const struct {
    const char* name;
    year_month_day day;
  } classes[] = {{"Йога", first}, {"Танго", 2025y / October / 26}, {"Сальса", 2025y / November / 2},
                 {"Вальс", 2025y / November / 3}};
  for (const auto& c : classes) ASSERT_TRUE(addClass(c.name, c.day)) << c.name << "\n" << app_.tree();
  ASSERT_TRUE(app_.waitForRows(kOrganization, "SELECT name, start_at, end_at FROM classes ORDER BY start_at",
                               Rows{{"Йога", "2025-10-20T10:00:00.000", "2025-10-20T11:00:00.000"},
                                    {"Танго", "2025-10-26T10:00:00.000", "2025-10-26T11:00:00.000"},
                                    {"Сальса", "2025-11-02T10:00:00.000", "2025-11-02T11:00:00.000"},
                                    {"Вальс", "2025-11-03T10:00:00.000", "2025-11-03T11:00:00.000"}}));

  const std::string sRow = std::string(kS) + ", " + kTemplate;
  const std::string tRow = std::string(kT) + ", " + kTemplate;
  const std::vector<std::string> both{sRow, tRow};
  const std::vector<std::string> none{};
  const auto admitted = [&](const auto& c) {
    std::vector<std::string> rows;
    EXPECT_TRUE(openCheckIn(c.day, c.name)) << c.name << "\n" << app_.tree();
    rows = offered();
    EXPECT_TRUE(closeCheckIn()) << app_.tree();
    return rows;
  };
  EXPECT_EQ(admitted(classes[0]), both) << "the first day counts";
  EXPECT_EQ(admitted(classes[2]), both) << "the last day counts";
  EXPECT_EQ(admitted(classes[3]), none) << "the day after the last is not covered";

  // T visits A, S visits B.
  const auto visit = [&](const auto& c, const std::string& row) {
    ASSERT_TRUE(openCheckIn(c.day, c.name)) << app_.tree();
    ASSERT_TRUE(d().activate(row, "check box")) << app_.tree();
    ASSERT_TRUE(save() && sheetClosed("Отметить посетителей")) << app_.tree();
    ASSERT_TRUE(d().activate("Закрыть", "push button") && sheetClosed("Выбор занятия")) << app_.tree();
  };
  visit(classes[0], tRow);
  visit(classes[1], sRow);
  ASSERT_TRUE(app_.waitForRows(kOrganization,
                               "SELECT v.class_name, s.first_name, v.ticket_name, v.is_deleted FROM attended_classes v "
                               "JOIN students s ON s.id = v.student_id ORDER BY v.class_start_at",
                               Rows{{"Йога", kT, kTemplate, "0"}, {"Танго", kS, kTemplate, "0"}}));
  EXPECT_EQ(admitted(classes[2]), none) << "both visits used on other classes";
  EXPECT_EQ(admitted(classes[0]), both) << "a class never counts against itself";
  EXPECT_EQ(admitted(classes[1]), both) << "a class never counts against itself";

  // The ticket's detail: two visited classes.
  ASSERT_TRUE(app_.openPage("Абонементы")) << app_.tree();
  ASSERT_TRUE(d().activate(kTemplate, "push button")) << app_.tree();
  // Below the ticket's rows, scrolled out of the shown part.
  EXPECT_TRUE(testing::AtspiDriver::waitUntil([&] {
    return testing::Snapshot(d().app(), true).find("Посещенные занятия по абонементу (2)") != nullptr;
  })) << app_.tree();

  // Removing T's visit to A, from its detail on the visits page, frees C.
  ASSERT_TRUE(app_.openPage("Посещения занятий")) << app_.tree();
  ASSERT_TRUE(d().activate("Йога", "push button") && d().waitForName("Посещение занятия")) << app_.tree();
  ASSERT_TRUE(testing::AtspiDriver::waitUntil([&] {
    // The button may lie below the shown part of the detail.
    testing::Snapshot tree(d().app(), true);
    const Node* detail = tree.find("Посещение занятия");
    const Node* button = tree.find("Удалить", "push button");
    return detail != nullptr && button != nullptr && tree.inside(*button, *detail) &&
           testing::AtspiDriver::activate(*button);
  })) << app_.tree();
  ASSERT_TRUE(d().waitForName("Удалить посещение занятия?", "dialog")) << app_.tree();
  ASSERT_TRUE(d().activateInside("Удалить посещение занятия?", "Удалить", "push button")) << app_.tree();
  ASSERT_TRUE(sheetClosed("Удалить посещение занятия?")) << app_.tree();
  ASSERT_TRUE(app_.waitForRows(kOrganization,
                               "SELECT v.class_name, s.first_name, v.is_deleted FROM attended_classes v "
                               "JOIN students s ON s.id = v.student_id ORDER BY v.class_start_at",
                               Rows{{"Йога", kT, "1"}, {"Танго", kS, "0"}}));
  EXPECT_EQ(admitted(classes[2]), both) << "one visit left on the ticket";
}

INSTANTIATE_TEST_SUITE_P(Zones, SaleToVisits, testing::scenarioZones(), testing::zoneName);

}  // namespace
}  // namespace klemvora
