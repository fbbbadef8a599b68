// The timetable's providers inside an organization's scope, as the
// organization pages make one: without an organization they hold the state
// error; a class stream, once made, lives as long as the scope and no
// longer, and starts again on another organization's repository.

#include <gtest/gtest.h>

#include "app/routing/app_router.h"
#include "core/di/system_database_provider.h"
#include "features/classes/classes_test_support.h"
#include "features/classes/data/classes_repository.h"
#include "features/classes/domain/usecases/create_recurring_classes_use_case.h"
#include "features/classes/domain/usecases/delete_class_use_case.h"
#include "features/classes/presentation/controllers/class_detail_provider.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/organizations/organizations_test_support.h"
#include "platform/errors.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::drainMainLoop;
using testing::local;
using ClassValue = AsyncValue<std::optional<ClassModel>>;

class ClassesProvidersTest : public ::testing::Test {
 protected:
  testing::OrganizationsWorld world;
  ProviderContainer root{{overrideValue(systemDatabaseProvider, world.system)}};
  std::string orgId;
  std::unique_ptr<ProviderContainer> scope = std::make_unique<ProviderContainer>(
      root, std::vector<Override>{overrideWith(currentOrgIdProvider, [this](Ref&) { return orgId; })});

  // One class in the open organization's database, through its repository.
  void addClass(const std::string& id, const std::string& name) {
    scope->read(classesRepositoryProvider)
        ->createClasses({{id, name, "", std::nullopt, local(2024y / March / 5, 18, 0), local(2024y / March / 5, 19, 0),
                          testing::kNow, testing::kNow, false}});
  }

  void open(const std::string& id) {
    orgId = id;
    scope->invalidate(currentOrgIdProvider);
  }
};

template <class F>
std::string stateErrorOf(F&& read) {
  try {
    read();
  } catch (const StateError& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(ClassesProvidersTest, WithoutAnOrganizationEveryProviderHoldsTheStateError) {
  EXPECT_EQ(stateErrorOf([&] { (void)scope->read(classesRepositoryProvider); }), kTenantDatabaseNotInitializedMessage);
  EXPECT_EQ(stateErrorOf([&] { (void)scope->read(createRecurringClassesUseCaseProvider); }),
            kTenantDatabaseNotInitializedMessage);
  EXPECT_EQ(stateErrorOf([&] { (void)scope->read(deleteClassUseCaseProvider); }), kTenantDatabaseNotInitializedMessage);

  std::optional<ClassValue> last;
  Subscription watching = scope->listen(
      classStreamProvider("c1"), [&](const ClassValue& v) { last = v; }, {.fireImmediately = true});
  ASSERT_TRUE(last && last->hasError());
  EXPECT_EQ(last->errorMessage(), kTenantDatabaseNotInitializedMessage);
}

TEST_F(ClassesProvidersTest, AClassStreamLivesWithTheScopeAndFollowsTheOpenOrganization) {
  const std::string a = world.repository.create("А");
  const std::string b = world.repository.create("Б");
  open(a);
  addClass("c1", "Йога в А");
  std::shared_ptr<TenantDatabase> dbA = loadedTenantDatabase(scope->read(currentTenantDatabaseProvider));
  ASSERT_TRUE(dbA);

  std::optional<ClassValue> last;
  {
    // A detail view shows the class, then goes.
    Subscription view = scope->listen(classStreamProvider("c1"), [&](const ClassValue& v) { last = v; });
    drainMainLoop();
    ASSERT_TRUE(last && last->hasValue() && last->value().has_value());
    EXPECT_EQ(last->value()->name, "Йога в А");
  }
  drainMainLoop();
  EXPECT_TRUE(scope->contains(classStreamProvider("c1"))) << "kept, ready for the next view";
  EXPECT_FALSE(dbA->isClosed()) << "and keeping its repository and database";

  // Another organization in the same scope: the member starts again there.
  open(b);
  EXPECT_TRUE(dbA->isClosed()) << "the left organization's database is not held open";
  std::optional<ClassValue> inB;
  Subscription view = scope->listen(
      classStreamProvider("c1"), [&](const ClassValue& v) { inB = v; }, {.fireImmediately = true});
  drainMainLoop();
  ASSERT_TRUE(inB && !inB->isLoading() && inB->hasValue());
  EXPECT_EQ(inB->value(), std::nullopt) << "B has no such class";
  addClass("c1", "Йога в Б");
  drainMainLoop();
  ASSERT_TRUE(inB->hasValue() && inB->value().has_value());
  EXPECT_EQ(inB->value()->name, "Йога в Б");

  // Leaving the organization's pages ends the member and closes B's database.
  std::shared_ptr<TenantDatabase> dbB = loadedTenantDatabase(scope->read(currentTenantDatabaseProvider));
  view.cancel();
  scope.reset();
  EXPECT_TRUE(dbB->isClosed());
  EXPECT_FALSE(root.contains(classStreamProvider("c1")));
  EXPECT_EQ(world.open->openCount(world.fileOf(b)), 0);
}

}  // namespace
}  // namespace klemvora
