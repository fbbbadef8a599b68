// An organization's database lives exactly as long as the user is inside the
// organization: after its detail views, ledger row and partner screen were
// opened, going back to the organization list closes it, deleting it from
// the list finds nothing open and leaves no file, and the next organization
// shows only its own rows. Going straight from one organization's page to
// another's hands over the scope too.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app_fixture.h"
#include "features/ledgers/presentation/screens/ledger_transactions_screen.h"
#include "features/ledgers/presentation/widgets/ledger_transaction_detail_view.h"
#include "features/organizations/data/open_tenant_databases.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/organizations/presentation/screens/organization_list_screen.h"
#include "features/organizations/presentation/widgets/app_sidebar.h"
#include "features/organizations/presentation/widgets/delete_organization_dialog.h"
#include "features/partner_settings/presentation/screens/partner_settings_screen.h"
#include "features/students/data/student_repository.h"
#include "features/students/presentation/widgets/student_detail_view.h"
#include "features/tickets/data/tickets_repository.h"
#include "features/tickets/presentation/controllers/ticket_providers.h"
#include "features/tickets/presentation/widgets/ticket_detail_view.h"
#include "organization_list_support.h"
#include "platform/uuid.h"
#include "ui_support.h"

namespace klemvora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppFixture;
using testing::findLabel;
using testing::findMapped;
using testing::settle;

// A loaded machine (the whole suite on two cores) may take seconds per page.
bool eventually(const std::function<bool()>& done) { return testing::runUntil(done, std::chrono::seconds(15)); }

// Two organizations, "Студия А" with a student, a ticket and a ledger row,
// and "Студия Б" with a student of its own.
struct TwoStudios {
  explicit TwoStudios(int width) : fixture(width, 720) {
    registry = fixture.container().read(systemOrganizationsRepositoryProvider);
    open = fixture.container().read(openTenantDatabasesProvider);
    a = registry->create("Студия А");
    b = registry->create("Студия Б");
    enter(b);
    (void)seedStudent("Борис", "Белов");
    enter(a);
    anna = seedStudent("Анна", "Смирнова");
    TicketFormModelCreate sale{.name = "Йога", .price = 1000, .totalAmount = 8, .paidMoney = 1000};
    sale.startDate = DateTimeNormalization::atStartOfDay(std::chrono::year{2025} / std::chrono::March / 3);
    sale.studentIds = {anna};
    ticket = scope()->read(ticketsRepositoryProvider)->createTicket(sale);
  }

  ProviderContainer* scope() { return testing::organizationScope(fixture); }
  std::shared_ptr<StudentRepository> students() {
    ProviderContainer* s = scope();
    return s == nullptr ? nullptr : s->read(studentRepositoryProvider);
  }
  void enter(const std::string& id) {
    fixture.go("/organization/" + id);
    EXPECT_TRUE(eventually([&] { return students() != nullptr; }));
  }
  std::string seedStudent(const std::string& first, const std::string& last) {
    students()->createStudent(first, last, std::nullopt, StudentGender::unknown, std::nullopt, std::nullopt, {});
    for (const StudentModel& s : students()->searchStudents(first, {}, false)) {
      if (s.lastName == last) return s.id;
    }
    return {};
  }
  void go(const std::string& id, const std::string& page) { fixture.go("/organization/" + id + "/" + page); }
  int openCount(const std::string& id) { return open->openCount(registry->databaseFileOf(id)); }
  bool shows(const Glib::ustring& text) { return findLabel(fixture.app(), text) != nullptr; }

  AppFixture fixture;
  std::shared_ptr<SystemOrganizationsRepository> registry;
  std::shared_ptr<OpenTenantDatabases> open;
  std::string a;
  std::string b;
  std::string anna;
  std::string ticket;
};

class OrganizationScope : public ::testing::TestWithParam<int> {};

// The user opens the ticket's detail, Anna's ledger row, Anna's detail and
// the partner screen, leaves through the menu's "Сменить организацию" and
// deletes the organization from the list: nothing of it stays open at any
// step, its three files are gone, and the other organization opens with its
// own student only.
TEST_P(OrganizationScope, LeavingAndDeletingLeaveNothingOpen) {
  TwoStudios studios(GetParam());
  const bool wide = GetParam() > 1199;

  studios.go(studios.a, "tickets?ticketId=" + studios.ticket);
  ASSERT_TRUE(eventually([&] { return findMapped<TicketDetailView>(studios.fixture) != nullptr && studios.shows("Йога"); }));

  const std::string rowId = generateUuidV7();
  {
    const DateTime at = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    StudentMoneyTransactionsCompanion row = StudentMoneyTransactionsCompanion::insert(rowId, at, at);
    row.debit = BigInt(300);
    row.studentId = std::optional<std::string>(studios.anna);
    (void)studios.scope()->read(currentTenantDatabaseProvider).value()->studentMoneyTransactions().insert(row);
  }
  studios.go(studios.a, "student-money-transactions");
  using MoneyScreen = LedgerTransactionsScreen<MoneyLedger>;
  AppExpressiveListTile* annasRow = nullptr;
  ASSERT_TRUE(eventually([&] {
    auto* ledger = findMapped<MoneyScreen>(studios.fixture);
    if (ledger == nullptr || ledger->listDetail() == nullptr || ledger->listDetail()->state().isLoading) return false;
    for (AppExpressiveListTile* row : ledger->listDetail()->rows()) {
      if (accessibleName(*row).raw().starts_with("+300")) annasRow = row;
    }
    return annasRow != nullptr;
  }));
  settle();
  annasRow->activateTile();
  ASSERT_TRUE(eventually([&] {
    return findMapped<LedgerTransactionDetailView<MoneyLedger>>(studios.fixture) != nullptr && studios.shows("+300 ₽");
  }));
  EXPECT_EQ(studios.fixture.router().top().kind, wide ? Page::Kind::route : Page::Kind::anonymous);

  studios.go(studios.a, "students?studentId=" + studios.anna);
  ASSERT_TRUE(eventually([&] { return findMapped<StudentDetailView>(studios.fixture) != nullptr; }));

  studios.go(studios.a, "partner-settings");
  ASSERT_TRUE(eventually([&] {
    auto* partner = findMapped<PartnerSettingsScreen>(studios.fixture);
    return partner != nullptr && partner->shownState() == "form";
  }));
  // The ticket's family members are kept for the organization's whole visit.
  EXPECT_TRUE(studios.scope()->contains(ticketProvider(studios.ticket)));
  EXPECT_EQ(studios.openCount(studios.a), 1);

  // Out through the menu, as a user leaves.
  auto* sidebar = dynamic_cast<AppSidebarLayout*>(testing::findWidget(
      studios.fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<AppSidebarLayout*>(&w) != nullptr; }));
  ASSERT_NE(sidebar, nullptr);
  bool chosen = false;
  for (std::size_t i = 0; i < sidebar->entryCount() && !chosen; ++i) {
    if (accessibleName(sidebar->entryButton(i)) == "Сменить организацию") {
      sidebar->entryButton(i).clicked();
      chosen = true;
    }
  }
  ASSERT_TRUE(chosen);
  OrganizationListScreen* list = nullptr;
  ASSERT_TRUE(eventually([&] { return (list = findMapped<OrganizationListScreen>(studios.fixture)) != nullptr; }));
  settle();
  EXPECT_EQ(studios.scope(), nullptr);
  EXPECT_EQ(studios.openCount(studios.a), 0) << "no organization's database stays open behind the list";
  EXPECT_EQ(studios.openCount(studios.b), 0);
  EXPECT_FALSE(studios.fixture.container().contains(currentTenantDatabaseProvider));

  // Deleted from the list: its menu, then the confirmation.
  ASSERT_TRUE(eventually([&] { return testing::rowTitles(*list).size() == 2; }));
  testing::chooseFromMenu(*testing::rowOf(*list, "Студия А"), "Удалить");
  ASSERT_NE(list->deleteDialog(), nullptr);
  testing::require(testing::findButton(*list->deleteDialog(), "Удалить"), "the button «Удалить»").clicked();
  ASSERT_TRUE(eventually([&] { return testing::rowTitles(*list).size() == 1; }));
  const fs::path folder = studios.registry->folder();
  const std::string stem = "org_" + studios.a + ".sqlite";
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_FALSE(fs::exists(folder / (stem + suffix))) << stem << suffix;
  }
  EXPECT_EQ(testing::organizationFiles(folder), (std::set<std::string>{"org_" + studios.b + ".sqlite"}));
  EXPECT_EQ(studios.openCount(studios.a), 0);
  EXPECT_FALSE(studios.registry->getById(studios.a).has_value());

  // The other organization, opened from the list, shows its own student only.
  testing::rowOf(*list, "Студия Б")->activateTile();
  ASSERT_TRUE(eventually([&] { return studios.students() != nullptr; }));
  studios.go(studios.b, "students");
  ASSERT_TRUE(eventually([&] { return studios.shows("Борис Белов"); }));
  EXPECT_FALSE(studios.shows("Анна Смирнова"));
  EXPECT_EQ(studios.openCount(studios.b), 1);
}

INSTANTIATE_TEST_SUITE_P(Widths, OrganizationScope, ::testing::Values(1280, 800),
                         [](const auto& info) { return "Width" + std::to_string(info.param); });

// A link from one organization's page straight to another's (no stop at the
// list) closes the first database and shows the second organization's rows.
TEST(OrganizationScopeSwitch, GoingStraightToAnotherOrganizationFollowsIt) {
  TwoStudios studios(1280);
  studios.go(studios.a, "students");
  ASSERT_TRUE(eventually([&] { return studios.shows("Анна Смирнова"); }));

  studios.go(studios.b, "students");
  ASSERT_TRUE(eventually([&] { return studios.shows("Борис Белов"); }));
  EXPECT_FALSE(studios.shows("Анна Смирнова"));
  ASSERT_NE(studios.scope(), nullptr);
  EXPECT_EQ(studios.scope()->read(currentOrgIdProvider), studios.b);
  EXPECT_EQ(studios.openCount(studios.a), 0);
  EXPECT_EQ(studios.openCount(studios.b), 1);
}

}  // namespace
}  // namespace klemvora
