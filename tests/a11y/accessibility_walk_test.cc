// Every screen as a screen reader user meets it: the real program, driven
// only through the accessibility bus. Each screen of the table below is
// opened, then walked with Tab alone until the focus comes round again. The
// walk fails on a focusable control without a name, on a control that Tab
// never reaches, on text that is not Russian or that speech would read as a
// bare sign, and (for a dialog) on a Tab that leaves it.
//
// A new screen joins the walk with one row in kScreens: how to get there
// from the start page, which has two organizations.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "a11y_session.h"

namespace klemvora {
namespace {

using testing::AppSession;
using testing::Node;
using testing::Snapshot;

struct Screen {
  const char* name;  // the test's name
  // Gets there from the start page with two organizations.
  std::function<bool(AppSession&)> open;
  // The walk stays inside the topmost dialog, and must.
  bool dialog = false;
  // A location no control leads to, opened at start instead of "/".
  const char* startLocation = "";
  int width = 1280;
};

// Opens the first organization, then the sidebar's entry `entry` (none: the dashboard).
std::function<bool(AppSession&)> organizationPage(const char* entry = nullptr) {
  return [entry](AppSession& app) {
    if (!app.driver().activate(testing::kFirstOrganization)) return false;
    if (!app.driver().waitForName("Панель управления")) return false;
    if (entry == nullptr) return true;
    return app.driver().activate(entry) && app.driver().waitFor([entry](const Node& node) {
      return node.selected && node.name == entry;
    });
  };
}

// A ledger's page with its entry sheet open.
std::function<bool(AppSession&)> ledgerSheet(const char* entry) {
  return [entry](AppSession& app) {
    return organizationPage(entry)(app) && app.driver().activate("Добавить транзакцию", "push button") &&
           app.driver().waitForName("Добавить транзакцию", "dialog");
  };
}

// A sidebar entry's page with its filter card open.
std::function<bool(AppSession&)> filterCardOpen(const char* entry) {
  return [entry](AppSession& app) {
    return organizationPage(entry)(app) && app.driver().activate("Фильтр", "toggle button") &&
           app.driver().waitForName("Сбросить фильтры", "push button");
  };
}

// A save's toast goes away by itself, maybe halfway through a walk: it is
// closed first, as a user would; true once none shows.
bool closeToast(AppSession& app) {
  auto& d = app.driver();
  (void)d.activate("Закрыть уведомление", "push button", std::chrono::seconds(1));
  return testing::AtspiDriver::waitUntil([&d] { return d.snapshot().find("Закрыть уведомление") == nullptr; });
}

// The student "Анна", added on the students page.
bool addStudent(AppSession& app) {
  auto& d = app.driver();
  return organizationPage("Студенты")(app) && d.activate("Добавить студента") && d.waitForFocus("Имя *") &&
         d.setFocusedText("Анна") && d.activate("Сохранить", "push button") && d.waitForName("Анна", "push button");
}

// A ledger's page with one row open beside the list: a new student, then a
// deposit entered through the sheet as a keyboard user would.
std::function<bool(AppSession&)> ledgerDetail(const char* entry, const char* rowTitle) {
  return [entry, rowTitle](AppSession& app) {
    auto& d = app.driver();
    if (!addStudent(app)) return false;
    if (!d.activate(entry) || !d.waitFor([entry](const Node& node) { return node.selected && node.name == entry; })) {
      return false;
    }
    if (!d.activate("Добавить транзакцию", "push button") || !d.waitForFocus("Студент")) return false;
    d.key(XK_Return);
    if (!d.waitForFocus("Имя или фамилия") || !d.setFocusedText("Анна") || !d.activate("Анна", "push button") ||
        !d.waitForFocus("Студент")) {
      return false;
    }
    d.key(XK_Tab);
    return d.waitForFocus("Зачислить на счет студента") && d.setFocusedText("150") &&
           d.activate("Сохранить", "push button") && d.waitForName(rowTitle, "push button") && closeToast(app) &&
           d.activate(rowTitle, "push button") && d.waitForName("Карточка транзакции");
  };
}

// The tickets page with the ticket "Йога" open beside the list: a new
// student, then a sale to her through the sale sheet and its student picker,
// as a keyboard user would; then `then` from there.
std::function<bool(AppSession&)> ticketDetail(std::function<bool(AppSession&)> then = nullptr) {
  return [then](AppSession& app) {
    auto& d = app.driver();
    if (!addStudent(app) || !d.activate("Абонементы") ||
        !d.waitFor([](const Node& node) { return node.selected && node.name == "Абонементы"; })) {
      return false;
    }
    if (!d.activate("Добавить абонемент", "push button") || !d.waitForName("Добавить абонемент", "dialog") ||
        !d.activate("Выбрать студентов") || !d.waitForFocus("Имя или фамилия") || !d.setFocusedText("Анна") ||
        !d.activate("Анна", "check box") || !d.activate("Готово (1)", "push button") ||
        !d.waitForName("Плательщик")) {
      return false;
    }
    // The form is longer than its sheet: its lower fields show once Tab
    // brings them into view.
    const auto fill = [&d](const char* name, const char* text) {
      for (int step = 0; step < 20; ++step) {
        if (d.waitForFocus(name, std::chrono::milliseconds(300))) return d.setFocusedText(text);
        d.key(XK_Tab);
      }
      return false;
    };
    if (!fill("Название", "Йога") || !fill("Максимальное количество посещений", "8") || !fill("Стоимость", "4000") ||
        !fill("Внесенная сумма", "4000") || !d.activate("Сохранить", "push button") ||
        !d.activate("Йога", "push button") || !d.waitForName("Карточка абонемента")) {
      return false;
    }
    return closeToast(app) && (then == nullptr || then(app));
  };
}

const Screen kScreens[] = {
    {"OrganizationList", [](AppSession&) { return true; }},
    {"AddOrganizationDialog",
     [](AppSession& app) {
       return app.driver().activate("Меню добавления") && app.driver().waitForName("Добавить организацию") &&
              app.driver().activate("Добавить организацию", "push button") &&
              app.driver().waitForName("Добавить организацию", "dialog");
     },
     true},
    {"DeleteOrganizationDialog",
     [](AppSession& app) {
       return app.driver().activate("Действия") && app.driver().activate("Удалить", "menu item") &&
              app.driver().waitForName("Удалить организацию?", "dialog");
     },
     true},
    {"AppSettings",
     [](AppSession& app) { return app.driver().activate("Настройки") && app.driver().waitForName("Назад"); }},
    {"NotFound", [](AppSession& app) { return app.driver().waitForName("Назад"); }, false, "/404"},
    {"Dashboard", organizationPage()},
    {"DashboardNarrow", organizationPage(), false, "", 800},
    {"Drawer",
     [](AppSession& app) {
       return organizationPage()(app) && app.driver().activate("Открыть меню") &&
              app.driver().waitForName("Закрыть меню");
     },
     false, "", 800},
    {"Students", organizationPage("Студенты")},
    {"StudentsFilter", filterCardOpen("Студенты")},
    {"StudentPage",
     [](AppSession& app) {
       auto& d = app.driver();
       return organizationPage("Студенты")(app) && d.activate("Добавить студента") && d.waitForFocus("Имя *") &&
              d.setFocusedText("Анна") && d.activate("Сохранить", "push button") &&
              d.waitForName("Анна", "push button") && d.activate("Анна", "push button") &&
              d.waitForName("Карточка студента");
     }},
    {"StudentFormSheet",
     [](AppSession& app) {
       return organizationPage("Студенты")(app) && app.driver().activate("Добавить студента") &&
              app.driver().waitForName("Добавить студента", "dialog");
     },
     true},
    {"TicketTemplates", organizationPage("Шаблоны абонементов")},
    {"TicketTemplatePage",
     [](AppSession& app) {
       auto& d = app.driver();
       return organizationPage("Шаблоны абонементов")(app) && d.activate("Добавить шаблон") &&
              d.waitForFocus("Название") && d.setFocusedText("Йога") && d.activate("Сохранить", "push button") &&
              d.waitForName("Йога", "push button") && d.activate("Йога", "push button") &&
              d.waitForName("Карточка шаблона") && closeToast(app);
     }},
    {"TicketTemplateFormSheet",
     [](AppSession& app) {
       return organizationPage("Шаблоны абонементов")(app) && app.driver().activate("Добавить шаблон") &&
              app.driver().waitForName("Добавить шаблон", "dialog");
     },
     true},
    {"Tickets", organizationPage("Абонементы")},
    {"TicketSaleSheet",
     [](AppSession& app) {
       return organizationPage("Абонементы")(app) && app.driver().activate("Добавить абонемент", "push button") &&
              app.driver().waitForName("Добавить абонемент", "dialog");
     },
     true},
    {"TicketDetail", ticketDetail()},
    {"TicketEditSheet", ticketDetail([](AppSession& app) {
       return app.driver().activate("Редактировать", "push button") &&
              app.driver().waitForName("Редактировать абонемент", "dialog");
     }),
     true},
    {"TicketDeleteDialog", ticketDetail([](AppSession& app) {
       return app.driver().activate("Удалить", "push button") &&
              app.driver().waitForName("Удалить абонемент?", "dialog");
     }),
     true},
    // With a student chosen the sheet's template choice and fields open up.
    {"TicketSaleSheetWithStudent",
     [](AppSession& app) {
       auto& d = app.driver();
       return organizationPage("Студенты")(app) && d.activate("Добавить студента") && d.waitForFocus("Имя *") &&
              d.setFocusedText("Анна") && d.activate("Сохранить", "push button") &&
              d.waitForName("Анна", "push button") && d.activate("Абонементы") &&
              d.waitFor([](const Node& node) { return node.selected && node.name == "Абонементы"; }) &&
              d.activate("Добавить абонемент", "push button") && d.waitForFocus("Выбрать студентов") &&
              d.activate("Выбрать студентов") && d.waitForFocus("Имя или фамилия") && d.setFocusedText("Анна") &&
              d.activate("Анна", "push button") && d.waitForName("Готово (1)", "push button") &&
              d.activate("Готово (1)", "push button") && d.waitForFocus("Выбрать студентов") &&
              d.waitForName("Заполнить по шаблону: Шаблон не выбран");
     },
     true},
    {"Classes", organizationPage("Расписание занятий")},
    {"ClassesCreateSheet",
     [](AppSession& app) {
       return organizationPage("Расписание занятий")(app) &&
              app.driver().activate("Добавить занятия", "push button") &&
              app.driver().waitForName("Добавить занятия", "dialog");
     },
     true},
    {"Attendance", organizationPage("Посещения занятий")},
    {"SelectClassSheet",
     [](AppSession& app) {
       return organizationPage("Посещения занятий")(app) && app.driver().activate("Отметить посетителей") &&
              app.driver().waitForName("Выбор занятия", "dialog");
     },
     true},
    {"AttendanceFilter",
     [](AppSession& app) {
       return organizationPage("Посещения занятий")(app) && app.driver().activate("Фильтр") &&
              app.driver().waitForName("Дата начала занятия по");
     }},
    {"StudentMoneyTransactions", organizationPage("История финансов студентов")},
    {"StudentBonusTransactions", organizationPage("История бонусов студентов")},
    {"StudentMoneyTransactionSheet", ledgerSheet("История финансов студентов"), true},
    {"StudentBonusTransactionSheet", ledgerSheet("История бонусов студентов"), true},
    {"StudentMoneyTransactionsFilter", filterCardOpen("История финансов студентов")},
    {"StudentBonusTransactionsFilter", filterCardOpen("История бонусов студентов")},
    {"StudentMoneyTransactionDetail", ledgerDetail("История финансов студентов", "+150 ₽")},
    {"StudentBonusTransactionDetail", ledgerDetail("История бонусов студентов", "+150")},
    {"PartnerSettings", organizationPage("Партнерская программа")},
    {"OrganizationSettings", organizationPage("Настройки организации")},
    {"RenameSheet",
     [](AppSession& app) {
       return organizationPage("Настройки организации")(app) && app.driver().activate("Редактировать") &&
              app.driver().waitForName("Редактировать организацию", "dialog");
     },
     true},
};

// Names of other products that Russian text spells in Latin letters.
const std::set<std::string> kProperNames = {"Excel", "UUID"};

// Whether `text` has a word in Latin letters that is not a proper name. A
// record's id shown as such is no word.
bool hasLatin(const std::string& shown) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  const std::string text = std::regex_replace(shown, uuid, "");
  std::string word;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      word.push_back(c);
      continue;
    }
    if (!word.empty() && !kProperNames.contains(word)) return true;
    word.clear();
  }
  return false;
}

// Signs the screens show where speech wants words ("по ∞" is said
// "бессрочно").
bool hasSymbolForSpeech(const std::string& text) { return text.find("∞") != std::string::npos; }

std::string describe(const Node& node) { return "[" + node.role + "] \"" + node.name + "\""; }

class ScreenWalk : public ::testing::TestWithParam<Screen> {};

TEST_P(ScreenWalk, EveryControlIsNamedInRussianAndReachedByTab) {
  const Screen& screen = GetParam();
  AppSession app(screen.width, screen.startLocation);
  ASSERT_TRUE(app.started()) << "the application did not show up on the accessibility bus";
  if (std::string(screen.startLocation).empty()) {
    ASSERT_TRUE(app.addTwoOrganizations());
  }
  ASSERT_TRUE(screen.open(app)) << "could not open the screen:\n" << app.driver().snapshot().describe();
  testing::AtspiDriver::waitUntil([] { return false; }, std::chrono::milliseconds(300));

  Snapshot before = app.driver().snapshot();
  const Node* dialog = nullptr;
  if (screen.dialog) {
    for (const Node& node : before.nodes()) {
      if (node.role == "dialog") dialog = &node;
    }
    ASSERT_NE(dialog, nullptr) << before.describe();
  }
  // What a keyboard user must be able to reach: every enabled focusable
  // control on show (inside the dialog, when one is open).
  // A scrolled area takes the focus only while it holds no control, so
  // that its content can still be scrolled with the keys.
  std::vector<const Node*> expected;
  for (const Node& node : before.nodes()) {
    if (!node.focusable || !node.enabled || node.role == "scroll pane") continue;
    if (dialog != nullptr && !before.inside(node, *dialog)) continue;
    expected.push_back(&node);
  }
  ASSERT_FALSE(expected.empty()) << before.describe();

  std::vector<std::string> failures;
  for (const Node& node : before.nodes()) {
    if (hasLatin(node.name) || hasLatin(node.description)) {
      failures.push_back("text that is not Russian: " + describe(node) + " " + node.description);
    }
    if (hasSymbolForSpeech(node.name) || hasSymbolForSpeech(node.description)) {
      failures.push_back("a sign that speech reads as a symbol: " + describe(node) + " " + node.description);
    }
  }

  // Tab round: until the first control reached comes again.
  std::vector<AtspiAccessible*> visited;
  std::string order;
  const std::size_t limit = expected.size() * 2 + 6;
  AtspiAccessible* previous = nullptr;
  for (std::size_t i = 0; i < limit; ++i) {
    app.driver().key(XK_Tab);
    Snapshot now;
    testing::AtspiDriver::waitUntil(
        [&] {
          now = app.driver().snapshot();
          return now.focused() != nullptr && now.focused()->object != previous;
        },
        std::chrono::milliseconds(1500));
    const Node* focused = now.focused();
    if (focused == nullptr) {
      failures.push_back("after Tab nothing has the focus (following " + order + ")");
      continue;
    }
    previous = focused->object;
    if (!visited.empty() && focused->object == visited.front()) break;
    if (std::find(visited.begin(), visited.end(), focused->object) != visited.end()) {
      failures.push_back("Tab goes round without coming back to the first control, at " + describe(*focused));
      break;
    }
    visited.push_back(focused->object);
    order += describe(*focused) + " ";
    if (focused->name.empty()) failures.push_back("a focusable control without a name: " + describe(*focused));
    if (dialog != nullptr) {
      const Node* openDialog = nullptr;
      for (const Node& node : now.nodes()) {
        if (node.role == "dialog") openDialog = &node;
      }
      if (openDialog == nullptr || !now.inside(*focused, *openDialog)) {
        failures.push_back("Tab left the dialog for " + describe(*focused));
      }
    }
  }
  for (const Node* node : expected) {
    if (std::find(visited.begin(), visited.end(), node->object) == visited.end()) {
      failures.push_back("Tab never reaches " + describe(*node));
    }
  }
  std::cout << "Tab order on " << screen.name << ": " << order << "\n";
  EXPECT_TRUE(failures.empty()) << [&] {
    std::string text;
    for (const auto& failure : failures) text += "  " + failure + "\n";
    return text + "The tree:\n" + before.describe();
  }();
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenWalk, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace klemvora
