// The root view as a user meets it: the start page, navigation through the
// route table, and the open organization's scope.

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "database/app_database.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/data/tenant_database_provider.h"

namespace klemvora {
namespace {

using testing::organizationScope;

TEST(AppShell, StartsOnTheOrganizationListAndShowsEachRoutesScreen) {
  testing::AppFixture fixture;
  EXPECT_EQ(fixture.router().location().uri(), "/");

  fixture.go("/organization/A/tickets?studentId=X");
  EXPECT_NE(testing::findLabel(fixture.app(), "Абонементы"), nullptr);

  fixture.go("/nowhere");
  EXPECT_NE(testing::findLabel(fixture.app(), "Страница не найдена: /nowhere"), nullptr);
}

// The organization's database lives in its scope: it stays open under a
// pushed "/settings", it is closed when the user goes back to the list, and
// opening another organization gives that one's database, never the first's.
TEST(AppShell, OrganizationDatabaseClosesWhenTheOrganizationIsLeft) {
  testing::AppFixture fixture;
  auto repository = fixture.container().read(systemOrganizationsRepositoryProvider);
  const std::string a = repository->create("Студия А");
  const std::string b = repository->create("Студия Б");

  auto openDatabase = [&](testing::AppFixture& f) -> std::shared_ptr<TenantDatabase> {
    ProviderContainer* scope = organizationScope(f);
    if (scope == nullptr) return nullptr;
    auto value = scope->read(currentTenantDatabaseProvider);
    return value.hasValue() ? value.value() : nullptr;
  };

  fixture.go("/organization/" + a + "/students");
  std::shared_ptr<TenantDatabase> first = openDatabase(fixture);
  ASSERT_NE(first, nullptr);
  // A screen keeps watching it, as the sidebar will.
  auto watching = organizationScope(fixture)->listen(currentTenantDatabaseProvider, [](const auto&) {});
  EXPECT_FALSE(first->isClosed());

  fixture.router().push("/settings");
  testing::settle();
  EXPECT_FALSE(first->isClosed()) << "the organization stays open beneath the application settings";
  EXPECT_EQ(fixture.container().read(currentOrgIdProvider), a);
  fixture.router().pop();
  testing::settle();

  watching.cancel();
  fixture.go("/");
  EXPECT_EQ(organizationScope(fixture), nullptr);
  EXPECT_TRUE(first->isClosed()) << "no organization's database stays open behind the list";

  fixture.go("/organization/" + b);
  std::shared_ptr<TenantDatabase> second = openDatabase(fixture);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(fixture.container().read(currentOrgIdProvider), b);
}

}  // namespace
}  // namespace klemvora
