// Deletions with views open. An organization with a sold ticket: Светлана (S)
// and Тимур (T) share it, Роман (R) referred S and earned its bonus.
//
//  student  money rows                      bonus rows     on the ticket
//  S        +1500 (deposit), -1000 (price)  -              yes
//  T        +200                            -              yes
//  R        -                               +100 (ticket)  no
//
// With the ticket's detail, S's ledger row, S's detail and the partner screen
// opened, S is deleted from S's detail: S is only marked deleted, so the
// ticket still lists S, S's rows keep S, the check-in of today's class offers
// the ticket to T alone, and every other balance stands. Then the user leaves
// the organization and deletes it from the organization list: its three files
// are gone and the program holds no file of it open (it held none already
// once it was back at the list).
//
// The rows are written into the organization's file through the sqlite3 C
// API before the organization is first opened (the sale itself is driven
// through the window by the sale scenario); everything after that is driven
// through the window.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"
#include "e2e/studio_rows.h"
#include "support/scoped_time_zone.h"

namespace klemvora {
namespace {

using testing::AtspiDriver;
using testing::E2eApp;
using testing::Node;
using testing::Rows;
using testing::balancesSql;
using testing::kOrganization;
using testing::kS;
using testing::kT;
using testing::kTicket;
using testing::openHandles;
using testing::organizationRows;
using testing::writeRows;

class Deletions : public ::testing::TestWithParam<testing::Zone> {
 protected:
  Deletions() : zone_(GetParam().tz), app_(GetParam().tz) {}

  auto& d() { return app_.driver(); }

  // Whether the detail row `title` (a plain row, or a link) shows `value`
  // (its second label).
  bool shows(const std::string& title, const std::string& value) {
    return AtspiDriver::waitUntil([&] {
      auto tree = d().lookup();
      for (const Node& item : tree.nodes()) {
        if (item.name != title || (item.role != "list item" && item.role != "push button")) continue;
        for (const Node& node : tree.nodes()) {
          if (&node != &item && node.role == "label" && node.name == value && tree.inside(node, item)) return true;
        }
      }
      return false;
    });
  }

  bool sheetClosed(const char* title) {
    return AtspiDriver::waitUntil([&] { return !d().shows(title, "dialog"); });
  }

  // The ticket rows today's class offers in the check-in, as "name, ticket".
  std::vector<std::string> offeredToday() {
    std::vector<std::string> rows;
    if (!app_.openPage("Посещения занятий") || !d().activate("Отметить посетителей", "push button") ||
        !d().waitForName("Выбор занятия", "dialog") || !app_.pickDate("Дата начала занятия", E2eApp::today()) ||
        !d().activateInside("Занятия", "Йога") || !d().waitForName("Отметить посетителей", "dialog")) {
      ADD_FAILURE() << "the check-in of today's class did not open:\n" << app_.tree();
      return rows;
    }
    AtspiDriver::waitUntil([&] {
      auto tree = d().lookup();
      for (const Node& node : tree.nodes()) {
        if (node.role == "check box" && node.name.find(", ") != std::string::npos) return true;
      }
      return tree.find("Нет активных абонементов на эту дату") != nullptr;
    });
    const testing::Snapshot tree = d().lookup();
    for (const Node& node : tree.nodes()) {
      if (node.role == "check box" && node.name.find(", ") != std::string::npos) rows.push_back(node.name);
    }
    EXPECT_TRUE(d().activate("Отмена", "push button") && sheetClosed("Отметить посетителей") &&
                d().activate("Закрыть", "push button") && sheetClosed("Выбор занятия"))
        << app_.tree();
    return rows;
  }

  testing::ScopedTimeZone zone_;
  E2eApp app_;
};

TEST_P(Deletions, SoftDeletedStudentStaysOnItsRowsAndTheDeletedOrganizationLeavesNothing) {
  ASSERT_TRUE(app_.started()) << "the application did not show up on the accessibility bus";
  ASSERT_TRUE(app_.createOrganization(kOrganization)) << app_.tree();
  const std::optional<testing::OrganizationFile> organization = app_.files().organization(kOrganization);
  ASSERT_TRUE(organization.has_value());
  writeRows(*organization, organizationRows(E2eApp::today()));
  ASSERT_TRUE(app_.openOrganization(kOrganization)) << app_.tree();
  EXPECT_GT(openHandles(organization->file), 0) << "the open organization holds its file";

  // The ticket's detail.
  ASSERT_TRUE(app_.openPage("Абонементы")) << app_.tree();
  ASSERT_TRUE(d().activate(kTicket, "push button") && d().waitForName("Карточка абонемента")) << app_.tree();
  // S's ledger row.
  ASSERT_TRUE(app_.openPage("История финансов студентов")) << app_.tree();
  ASSERT_TRUE(d().activate("+1500 ₽", "push button")) << app_.tree();
  ASSERT_TRUE(shows("Студент", kS)) << app_.tree();
  // The partner screen.
  ASSERT_TRUE(app_.openPage("Партнерская программа")) << app_.tree();
  ASSERT_TRUE(d().waitForName("Процент вознаграждения")) << app_.tree();
  // S's detail, and S's deletion from it.
  ASSERT_TRUE(app_.openPage("Студенты")) << app_.tree();
  ASSERT_TRUE(d().activate(kS, "push button")) << app_.tree();
  // Below the fold of S's card: Tab brings it in, as it does for a keyboard user.
  ASSERT_TRUE(d().focus("Удалить", "push button")) << app_.tree();
  d().key(XK_space);
  ASSERT_TRUE(d().waitForName("Удалить студента?", "dialog")) << app_.tree();
  ASSERT_TRUE(d().activateInside("Удалить студента?", "Удалить", "push button") && sheetClosed("Удалить студента?"))
      << app_.tree();
  ASSERT_TRUE(app_.waitForRows(kOrganization, "SELECT first_name, is_deleted FROM students ORDER BY first_name",
                               Rows{{"Роман", "0"}, {kS, "1"}, {kT, "0"}}));

  // Marked deleted only: the ticket still lists S, S's rows keep S.
  EXPECT_TRUE(app_.waitForRows(kOrganization,
                               "SELECT student_id, is_deleted FROM ticket_students ORDER BY student_id",
                               Rows{{"s", "0"}, {"t", "0"}}));
  EXPECT_TRUE(app_.waitForRows(kOrganization,
                               "SELECT id, student_id, is_deleted FROM student_money_transactions ORDER BY id",
                               Rows{{"m1", "s", "0"}, {"m2", "s", "0"}, {"m3", "t", "0"}}));
  ASSERT_TRUE(app_.openPage("Абонементы")) << app_.tree();
  ASSERT_TRUE(d().activate(kTicket, "push button") && d().waitForName("Карточка абонемента")) << app_.tree();
  // Its students follow the tiles, below the fold.
  EXPECT_TRUE(AtspiDriver::waitUntil([&] {
    const testing::Snapshot tree(d().app(), true);
    const Node* card = tree.find("Карточка абонемента");
    if (card == nullptr) return false;
    for (const Node& node : tree.nodes()) {
      if (node.name.starts_with(kS) && tree.inside(node, *card)) return true;
    }
    return false;
  })) << app_.tree();
  ASSERT_TRUE(app_.openPage("История финансов студентов")) << app_.tree();
  ASSERT_TRUE(d().activate("+1500 ₽", "push button")) << app_.tree();
  EXPECT_TRUE(shows("Студент", kS)) << app_.tree();

  // The check-in drops S.
  EXPECT_EQ(offeredToday(), std::vector<std::string>{std::string(kT) + ", " + kTicket});

  // Every balance stands.
  EXPECT_TRUE(app_.waitForRows(kOrganization, balancesSql("student_money_transactions"),
                               Rows{{"Роман", "0"}, {kS, "500"}, {kT, "200"}}));
  EXPECT_TRUE(app_.waitForRows(kOrganization, balancesSql("student_bonus_transactions"),
                               Rows{{"Роман", "100"}, {kS, "0"}, {kT, "0"}}));

  // Back at the list nothing of the organization is open.
  ASSERT_TRUE(d().activate("Сменить организацию") && d().waitForName("Меню добавления")) << app_.tree();
  EXPECT_TRUE(AtspiDriver::waitUntil([&] { return openHandles(organization->file) == 0; }))
      << openHandles(organization->file) << " descriptors still point at the organization's files";

  // Deleted from the list: the row's menu, then the confirmation.
  ASSERT_TRUE(d().activate("Действия", "toggle button") || d().activate("Действия")) << app_.tree();
  ASSERT_TRUE(d().activate("Удалить") && d().waitForName("Удалить организацию?", "dialog")) << app_.tree();
  ASSERT_TRUE(d().activateInside("Удалить организацию?", "Удалить", "push button") &&
              d().waitForName("Организация удалена"))
      << app_.tree();
  EXPECT_TRUE(AtspiDriver::waitUntil([&] { return d().lookup().find(kOrganization, "push button") == nullptr; }))
      << app_.tree();
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_FALSE(std::filesystem::exists(organization->file.string() + suffix)) << organization->file << suffix;
  }
  EXPECT_EQ(openHandles(organization->file), 0);
  EXPECT_EQ(app_.files().system("SELECT count(*) FROM system_organizations"), Rows{{"0"}});
}

INSTANTIATE_TEST_SUITE_P(Zones, Deletions, testing::scenarioZones(), testing::zoneName);

}  // namespace
}  // namespace klemvora
