// The organization providers in a container, with an organization scope as
// the organization pages make one: the current database follows the
// organization id, is closed when it changes and when the scope goes, never
// makes a file; feature repository providers see a database only while one
// is loaded; the metadata and the settings controller work on the open one.

#include <gtest/gtest.h>

#include <functional>

#include "app/routing/app_router.h"
#include "core/di/system_database_provider.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/organizations/organizations_test_support.h"
#include "features/organizations/presentation/controllers/organization_settings_controller.h"
#include "features/organizations/presentation/controllers/organizations_list_controller.h"
#include "platform/errors.h"

namespace klemvora {
namespace {

using testing::drainMainLoop;
using testing::OrganizationsWorld;
using TenantDb = std::shared_ptr<TenantDatabase>;

// Stand-ins for the two kinds of feature repository provider.
struct FakeRepository {
  // Holds a share of the database, so tests can compare which object a repository was given.
  TenantDb db;
};
// Turns a missing database into a null repository, while the required provider below raises a
// StateError with the message passed in.
const Provider<std::shared_ptr<FakeRepository>> optionalRepositoryProvider{
    "optionalRepositoryProvider",
    [](Ref& ref) -> std::shared_ptr<FakeRepository> {
      TenantDb db = watchLoadedTenantDatabase(ref);
      return db ? std::make_shared<FakeRepository>(FakeRepository{db}) : nullptr;
    },
    tenantScopedOptions()};
const Provider<std::shared_ptr<FakeRepository>> requiredRepositoryProvider{
    "requiredRepositoryProvider",
    [](Ref& ref) {
      return std::make_shared<FakeRepository>(
          FakeRepository{watchRequiredTenantDatabase(ref, kTenantDatabaseNotInitializedMessage)});
    },
    tenantScopedOptions()};

// Members are destroyed in reverse order, so `root` goes before `world`, whose system database it
// was given. Keep `world` declared first.
class OrganizationProvidersTest : public ::testing::Test {
 protected:
  OrganizationsWorld world;
  // The repository provider takes the tenant folder from the system
  // database, so the providers work in the temporary folder as well.
  ProviderContainer root{{overrideValue(systemDatabaseProvider, world.system)}};

  // A scope whose organization id is whatever `orgId` holds when it builds.
  std::unique_ptr<ProviderContainer> scopeFor(std::string& orgId) {
    // `orgId` is captured by reference and must outlive the scope. Assigning to it notifies
    // nobody; a test has to invalidate `currentOrgIdProvider` before the new id is seen.
    return std::make_unique<ProviderContainer>(
        root, std::vector<Override>{overrideWith(currentOrgIdProvider, [&orgId](Ref&) { return orgId; })});
  }

  // Gives the error as text so that it can be compared. A successful read returns "no error",
  // which fails the comparison readably, and an exception of another type passes through and fails
  // the test.
  static std::string requiredError(ProviderContainer& scope) {
    try {
      (void)scope.read(requiredRepositoryProvider);
    } catch (const StateError& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(OrganizationProvidersTest, SwitchingOrganizationsClosesTheOldDatabaseAndOpensTheNew) {
  const std::string a = world.repository.create("А");
  const std::string b = world.repository.create("Б");
  std::string orgId = a;
  auto scope = scopeFor(orgId);

  std::vector<TenantDb> seen;
  Subscription watching = scope->listen(
      currentTenantDatabaseProvider,
      [&](const AsyncValue<TenantDb>& value) {
        // Loading values are skipped because they can still carry the previous organization's
        // database; without this `seen` could list the old one twice and the counts below would be
        // off.
        if (const TenantDb* db = value.valueOrNull(); db && !value.isLoading()) seen.push_back(*db);
      },
      {.fireImmediately = true});
  // The main loop has not run yet, so the database object must be there as soon as the listener is
  // attached.
  ASSERT_EQ(seen.size(), 1u);
  const TenantDb dbA = seen.back();
  ASSERT_TRUE(dbA);
  EXPECT_FALSE(dbA->connection().isOpen()) << "opened by its first statement, not before";
  // This select is the first statement, and so the one that opens the file.
  EXPECT_EQ(dbA->organizationMetas().select().at(0).name, "А");
  EXPECT_EQ(dbA->connection().path(), world.fileOf(a));

  orgId = b;
  // The live subscription makes the provider rebuild right away, so the second database is
  // expected without draining the loop.
  scope->invalidate(currentOrgIdProvider);
  ASSERT_EQ(seen.size(), 2u);
  const TenantDb dbB = seen.back();
  EXPECT_TRUE(dbA->isClosed()) << "leaving A closes its database";
  // `dbA` is still held here, so its address cannot have been reused and different pointers do
  // mean different objects.
  EXPECT_NE(dbA.get(), dbB.get());
  EXPECT_FALSE(dbB->isClosed());
  EXPECT_EQ(dbB->organizationMetas().select().at(0).name, "Б");
  // A database kept by the root container would live on after the organization's pages are gone.
  EXPECT_FALSE(root.contains(currentTenantDatabaseProvider)) << "the database belongs to the scope";

  watching.cancel();
  scope.reset();
  // The test still holds `dbB`, so it is the scope that closed it and not the release of the last
  // reference. The open count then confirms that no connection to B's file is left.
  EXPECT_TRUE(dbB->isClosed()) << "leaving the organization's pages closes the last database";
  EXPECT_EQ(world.open->openCount(world.fileOf(b)), 0);
}

TEST_F(OrganizationProvidersTest, TheDatabaseIsClosedWhenNothingWatchesItAnyMore) {
  std::string orgId = world.repository.create("Одна");
  auto scope = scopeFor(orgId);
  TenantDb db;
  {
    // The subscription lives only as long as this block. The database is read and queried inside
    // it, so there is an open connection to close when the watcher goes.
    Subscription watching = scope->listen(currentTenantDatabaseProvider, [](const AsyncValue<TenantDb>&) {});
    db = scope->read(currentTenantDatabaseProvider).value();
    (void)db->organizationMetas().select();
  }
  // The close is looked for only after the main loop has run its queued work. `db` keeps the
  // object alive so that it can still be asked.
  drainMainLoop();
  EXPECT_TRUE(db->isClosed());
}

TEST_F(OrganizationProvidersTest, AnUnknownIdGivesNoneAndAMissingFileAnErrorWithoutMakingAFile) {
  std::string orgId;  // nothing opened yet
  auto scope = scopeFor(orgId);
  AsyncValue<TenantDb> value = scope->read(currentTenantDatabaseProvider);
  // An empty id is a loaded value holding null, neither an error nor a loading state.
  ASSERT_TRUE(value.hasValue());
  EXPECT_EQ(value.value(), nullptr);

  orgId = world.repository.create("Пропавшая");
  // Only the file goes; the registry row stays, so the id is still known and the lookup gets as
  // far as the missing file.
  std::filesystem::remove(world.fileOf(orgId));
  scope->invalidate(currentOrgIdProvider);
  value = scope->read(currentTenantDatabaseProvider);
  ASSERT_TRUE(value.hasError());
  EXPECT_NE(value.errorMessage().find("Файл базы данных организации не найден"), std::string::npos);
  // SQLite can create a file on opening, which would show the user an empty organization in place
  // of the lost data.
  EXPECT_TRUE(world.tenantFiles().empty()) << "no new empty database in place of the lost one";
  EXPECT_EQ(scope->read(optionalRepositoryProvider), nullptr);
  // The required provider reports its own message here, not the missing file's error, just as it
  // does when no organization is open.
  EXPECT_EQ(requiredError(*scope), kTenantDatabaseNotInitializedMessage);
}

// The rule of the feature repository providers, for each state of the
// current database.
TEST_F(OrganizationProvidersTest, FeatureRepositoriesHaveADatabaseOnlyWhileOneIsLoaded) {
  const std::string id = world.repository.create("Рабочая");
  // Never resolved, so its future stays loading for the whole test. It is declared before `cases`
  // because one of the lambdas refers to it.
  Promise<TenantDb> pending;
  struct Case {
    const char* state;
    // A function rather than a finished future, so the real database is opened only when the
    // "loaded" case is read.
    std::function<Future<TenantDb>()> database;
    bool hasDatabase;
  };
  const std::vector<Case> cases = {
      {"no organization open", [] { return Future<TenantDb>::ready(nullptr); }, false},
      {"loading", [&] { return pending.future(); }, false},
      {"failed", [] { return Future<TenantDb>::failed(StateError("не открылась")); }, false},
      {"loaded", [&] { return Future<TenantDb>::ready(world.repository.openTenantDatabase(*world.repository.getById(id))); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // An override is given when a container is built, so each state gets a fresh scope, and
    // nothing cached in one case reaches the next.
    ProviderContainer scope(root, {overrideWith(currentTenantDatabaseProvider,
                                                 [&c](Ref&) { return c.database(); })});
    const auto optional = scope.read(optionalRepositoryProvider);
    if (c.hasDatabase) {
      ASSERT_NE(optional, nullptr);
      EXPECT_EQ(optional->db->organizationMetas().select().at(0).name, "Рабочая");
      // Both providers must hand out the very same database object, not a second one for the same
      // file.
      EXPECT_EQ(scope.read(requiredRepositoryProvider)->db, optional->db);
    } else {
      EXPECT_EQ(optional, nullptr);
      EXPECT_EQ(requiredError(scope), kTenantDatabaseNotInitializedMessage);
    }
  }
}

// While the next organization loads, the value still carries the previous
// organization's database, which its rebuild has closed: it must not be used.
TEST_F(OrganizationProvidersTest, APreviousDatabaseCarriedWhileLoadingDoesNotCount) {
  const std::string id = world.repository.create("Прежняя");
  const TenantDb db = world.repository.openTenantDatabase(*world.repository.getById(id));
  const auto loaded = AsyncValue<TenantDb>::data(db);
  EXPECT_EQ(loadedTenantDatabase(loaded), db);
  // This value has data and is loading at once, so a check for a value alone would return the old
  // database.
  EXPECT_EQ(loadedTenantDatabase(AsyncValue<TenantDb>::loading().withPrevious(loaded)), nullptr);
  EXPECT_EQ(loadedTenantDatabase(AsyncValue<TenantDb>::loading().withPrevious(loaded, true)), nullptr);
  // An error that carries earlier data is refused as well: only a plain loaded value counts.
  EXPECT_EQ(loadedTenantDatabase(
                AsyncValue<TenantDb>::error(std::make_exception_ptr(StateError("x"))).withPrevious(loaded)),
            nullptr);
}

TEST_F(OrganizationProvidersTest, FeatureRepositoriesFollowTheDatabaseOnceItHasLoaded) {
  const std::string id = world.repository.create("Позже");
  Promise<TenantDb> pending;
  ProviderContainer scope(root, {overrideWith(currentTenantDatabaseProvider, [&](Ref&) { return pending.future(); })});
  std::vector<bool> hasRepository;
  Subscription watching = scope.listen(
      optionalRepositoryProvider, [&](const std::shared_ptr<FakeRepository>& r) { hasRepository.push_back(r != nullptr); },
      {.fireImmediately = true});
  // Attaching the listener reports the loading state as one null repository.
  EXPECT_EQ(hasRepository, std::vector<bool>{false});
  pending.resolve(world.repository.openTenantDatabase(*world.repository.getById(id)));
  // Resolving the promise rebuilds the dependent provider before the loop runs. The exact list
  // also shows that there is no extra notification between the two states.
  EXPECT_EQ(hasRepository, (std::vector<bool>{false, true}));
  EXPECT_STREQ(kPartnerSettingsNoOrganizationMessage,
               "Невозможно инициализировать репозиторий партнерской программы: организация не выбрана.");
}

TEST_F(OrganizationProvidersTest, MetadataAndSettingsControllerWorkOnTheOpenOrganization) {
  const std::string id = world.repository.create("Школа");
  const std::string other = world.repository.create("Другая школа");
  std::string orgId = id;
  auto scope = scopeFor(orgId);

  std::optional<OrganizationMetaEntity> meta;
  Subscription watching = scope->listen(currentOrganizationMetaProvider,
                                        [&](const AsyncValue<std::optional<OrganizationMetaEntity>>& value) {
                                          // Skipping loading values keeps the last loaded metadata
                                          // in `meta` while a reload is under way.
                                          if (!value.isLoading() && value.hasValue()) meta = value.value();
                                        });
  drainMainLoop();
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->name, "Школа");

  // A screen watches its controller for as long as it shows.
  Subscription screen = scope->listen(organizationSettingsControllerProvider, [](const auto&) {});
  auto& controller = scope->notifier(organizationSettingsControllerProvider);
  // The stored name is "Школа"; the typed one differs in case and outer spaces, so it counts as
  // the same name, and it is free only because the current organization is left out.
  EXPECT_FALSE(controller.isNameTaken(" школа ")) << "its own name is not taken";
  EXPECT_TRUE(controller.isNameTaken("ДРУГАЯ ШКОЛА"));

  EXPECT_TRUE(controller.rename("  Школа танцев "));
  // The metadata reaches its listener through the main loop, so `meta` may be compared only after
  // draining. The registry is read directly.
  drainMainLoop();
  EXPECT_EQ(meta->name, "Школа танцев") << "the name shown inside the organization follows";
  EXPECT_EQ(world.repository.getById(id)->name, "Школа танцев");
  EXPECT_EQ(world.repository.getById(other)->name, "Другая школа");

  // Refusals come back as false and write nothing: after the blank name and the one of 201
  // letters, the registry still holds "Школа танцев".
  EXPECT_FALSE(controller.rename("   ")) << "a blank name is refused as false";
  EXPECT_FALSE(controller.rename(std::string(201, 'x')));
  EXPECT_EQ(world.repository.getById(id)->name, "Школа танцев");
  // A refused name must not leave the controller in an error state, since the screen still has to
  // show the form.
  EXPECT_TRUE(scope->read(organizationSettingsControllerProvider).hasValue());
}

TEST_F(OrganizationProvidersTest, WithoutAnOrganizationMetadataIsNoneAndRenameRaises) {
  std::string orgId;
  auto scope = scopeFor(orgId);
  std::vector<std::optional<OrganizationMetaEntity>> seen;
  Subscription watching = scope->listen(
      currentOrganizationMetaProvider,
      [&](const AsyncValue<std::optional<OrganizationMetaEntity>>& value) {
        // Loading values are not filtered here, so the single entry below shows that the empty
        // answer comes at once.
        if (value.hasValue()) seen.push_back(value.value());
      },
      {.fireImmediately = true});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::nullopt);
  // Written out instead of EXPECT_THROW because the message matters too; FAIL catches a rename
  // that returns. Having no organization raises, whereas a bad name only returns false.
  try {
    (void)scope->notifier(organizationSettingsControllerProvider).rename("Имя");
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Организация не выбрана");
  }
}

TEST_F(OrganizationProvidersTest, AllOrganizationsFollowsTheRegistry) {
  std::vector<std::size_t> sizes;
  Subscription watching = root.listen(allOrganizationsProvider, [&](const AsyncValue<std::vector<OrganizationEntity>>& v) {
    if (!v.isLoading() && v.hasValue()) sizes.push_back(v.value().size());
  });
  drainMainLoop();
  // Both organizations are created before the loop runs again, so the listener hears of them once:
  // the sizes go from 0 to 2 with no 1 between. The delete is drained separately and gives the
  // final 1.
  const std::string a = world.repository.create("Один");
  (void)world.repository.create("Два");
  drainMainLoop();
  world.repository.hardDelete(a);
  drainMainLoop();
  EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 2, 1}));
}

}  // namespace
}  // namespace klemvora
