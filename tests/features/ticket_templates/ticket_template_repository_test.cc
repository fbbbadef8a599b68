// Templates over a real organization database: the status filters, deleted
// templates never listed, watched or offered, the first 100 active offered
// to a sale, edits keeping the creation time, and the list controller with
// writes whose answer is the write's own.

#include "features/ticket_templates/data/ticket_template_repository.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>

#include "database/app_database.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/ticket_templates/presentation/controllers/ticket_templates_controller.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;
using testing::runMainLoopUntil;
using TenantDb = std::shared_ptr<TenantDatabase>;

// Start value of the fixture's clock. A fixed instant lets creation and update times be compared
// exactly, as kMoment and kMoment + 1h.
const DateTime kMoment{std::chrono::seconds(1773133200)};

class TemplatesTest : public ::testing::Test {
 protected:
  TemplatesTest() { testing::isolateUserFolders(dir); }
  // Declared before db, whose initializer reads dir.path(). Members are destroyed in reverse
  // order, so the fixture lets go of the database before the folder object goes.
  testing::TempDir dir;
  TenantDb db = std::make_shared<TenantDatabase>(std::filesystem::path(dir.path()) / "support", "org_templates",
                                                 "tenant-key");
  // The repository reads this through a lambda on each call for the time, so assigning it between
  // two writes gives them different times.
  DateTime clock = kMoment;
  // Incremented before printing, so the first template is t-00001. Five padded digits make text
  // order equal creation order, and tests can name a template by counting the add calls.
  int nextId = 0;
  TicketTemplateRepository repository{db,
                                      [this] {
                                        char id[16];
                                        std::snprintf(id, sizeof id, "t-%05d", ++nextId);
                                        return std::string(id);
                                      },
                                      [this] { return clock; }};

  // Status 1 is what the active filter finds, 0 what the hidden one finds.
  void add(const std::string& name, std::int64_t status = 1) {
    repository.createTicketTemplate({.name = name, .price = 100, .status = status});
  }
  // Keeps the page's order, so comparing the result checks sorting as well as content.
  std::vector<std::string> names(const std::vector<TicketTemplateModel>& page) {
    std::vector<std::string> out;
    for (const auto& t : page) out.push_back(t.name);
    return out;
  }
};

// Each status filter, name order with equal names in id order, deleted
// templates never listed, a page beyond the end empty.
TEST_F(TemplatesTest, StatusFiltersAndOrder) {
  // Ids follow the calls: t-00001 is the active Б, t-00004 the hidden Б, and t-00005 is Г, deleted
  // below while still active.
  add("Б");
  add("А", 0);
  add("В");
  add("Б", 0);
  add("Г");
  repository.softDelete("t-00005");
  EXPECT_EQ(names(repository.getTicketTemplatesPage(kAllTicketTemplates, 20, 0)),
            (std::vector<std::string>{"А", "Б", "Б", "В"}));
  const auto all = repository.getTicketTemplatesPage(kAllTicketTemplates, 20, 0);
  // Both rows read "Б", so the name list above can't show how the tie is broken; the ids can.
  EXPECT_EQ(all[1].id, "t-00001");
  EXPECT_EQ(all[2].id, "t-00004");
  EXPECT_EQ(names(repository.getTicketTemplatesPage(kActiveTicketTemplates, 20, 0)),
            (std::vector<std::string>{"Б", "В"}));
  EXPECT_EQ(names(repository.getTicketTemplatesPage({TicketStatusFilter::hidden}, 20, 0)),
            (std::vector<std::string>{"А", "Б"}));
  // Five templates less one deleted leave four rows, at offsets 0 to 3. Offset 4 is the first one
  // past the end.
  EXPECT_TRUE(repository.getTicketTemplatesPage(kAllTicketTemplates, 20, 4).empty());
}

// An edit writes every field and the update time, keeps the creation time,
// and reaches a deleted template too; a deleted template's stream is none.
TEST_F(TemplatesTest, EditsKeepTheCreationTimeAndDeletedTemplatesAreNone) {
  add("Йога");
  std::vector<std::optional<TicketTemplateModel>> seen;
  Subscription s = repository.watchTemplateById("t-00001").listen(
      {[&](const std::optional<TicketTemplateModel>& v) { seen.push_back(v); }, nullptr});
  // The conditions further down call seen.back(), which needs at least one value to have arrived.
  ASSERT_TRUE(runMainLoopUntil([&] { return !seen.empty(); }));
  // Moved before the edit: with an unchanged clock, a creation time overwritten by the edit would
  // look the same as one that was kept.
  clock = kMoment + 1h;
  repository.updateTicketTemplate(
      "t-00001", {.name = "Пилатес", .description = "Утро", .price = 0, .amount = 8, .limitFormat = 2, .limitValue = 4,
                  .status = 0});
  ASSERT_TRUE(runMainLoopUntil([&] { return seen.back() && seen.back()->name == "Пилатес"; }));
  const TicketTemplateModel edited = *seen.back();
  // The last field is the creation time, still kMoment. The update time isn't part of this value,
  // so the next check reads it from the table row.
  EXPECT_EQ(edited, (TicketTemplateModel{"t-00001", "Пилатес", "Утро", 0, 8, 2, 4, 0, kMoment}));
  EXPECT_EQ(db->ticketTemplates().select().front().updatedAt, kMoment + 1h);

  repository.softDelete("t-00001");
  ASSERT_TRUE(runMainLoopUntil([&] { return !seen.back().has_value(); }));
  // The stream gives none by now, so the result is read with an unfiltered select, which returns
  // the deleted row too.
  repository.updateTicketTemplate("t-00001", {.name = "Снова"});
  EXPECT_TRUE(db->ticketTemplates().select().front().isDeleted) << "an edit never brings it back";
  EXPECT_EQ(db->ticketTemplates().select().front().name, "Снова");
}

// Puts the fixture's database and repository behind the providers. The scope is declared in the
// derived class, so it is destroyed before the repository it points to.
class TemplateProvidersTest : public TemplatesTest {
 protected:
  // Called when the overridden provider is built. A test that swaps it midway must also invalidate
  // the provider or use a new container.
  std::function<Future<TenantDb>()> database = [this] { return Future<TenantDb>::ready(db); };
  ProviderContainer root;
  ProviderContainer scope{
      root,
      {overrideWith(currentTenantDatabaseProvider, [this](Ref&) { return database(); }),
       overrideWith(ticketTemplateRepositoryProvider, [this](Ref& ref) -> std::shared_ptr<TicketTemplateRepository> {
         if (!watchLoadedTenantDatabase(ref)) return nullptr;
         // Aliasing constructor with an empty owner: the pointer refers to the fixture's member
         // but owns nothing, so releasing it never deletes the repository.
         return std::shared_ptr<TicketTemplateRepository>(std::shared_ptr<TicketTemplateRepository>{}, &repository);
       })}};
};

// 101 active templates offer the first 100 by name; hidden and deleted ones
// never; without an organization nothing.
TEST_F(TemplateProvidersTest, TheSaleIsOfferedTheFirstHundredActive) {
  // Padded numbers make name order numeric, from 000 to 100. The two names starting with "А" sort
  // before "Ш", so either one would take the front place if it were let through. The deleted one
  // is number 103.
  db->transaction([&] {
    for (int i = 0; i < 101; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Шаблон %03d", i);
      add(name);
    }
    add("А скрытый", 0);
    add("А удалённый");
  });
  repository.softDelete("t-00103");
  Subscription s = scope.listen(activeTicketTemplatesProvider, [](const auto&) {});
  const AsyncValue<std::vector<TicketTemplateModel>> offered = scope.read(activeTicketTemplatesProvider);
  ASSERT_TRUE(offered.hasValue());
  ASSERT_EQ(offered.value().size(), 100u);
  EXPECT_EQ(offered.value().front().name, "Шаблон 000");
  EXPECT_EQ(offered.value().back().name, "Шаблон 099");

  database = [] { return Future<TenantDb>::ready(nullptr); };
  // Overrides the database alone, so here the repository provider runs its real code with a null
  // database.
  ProviderContainer none{root, {overrideWith(currentTenantDatabaseProvider, [this](Ref&) { return database(); })}};
  EXPECT_TRUE(none.read(activeTicketTemplatesProvider).value().empty());
  EXPECT_EQ(none.read(ticketTemplateStreamProvider("t-00001")).value(), std::nullopt);
}

// Interrupts every statement while set.
struct FailingStatements {
  // SQLite calls the handler about once per virtual machine instruction, and a nonzero result
  // interrupts the statement. It holds the address of the flag, so the object must stay in place
  // while installed.
  explicit FailingStatements(sqlite3* db) : db_(db) {
    sqlite3_progress_handler(db_, 1, [](void* on) { return *static_cast<bool*>(on) ? 1 : 0; }, &on);
  }
  // Removes the handler, which would otherwise keep pointing at a destroyed flag.
  ~FailingStatements() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
  bool on = false;

 private:
  sqlite3* db_;
};

// A write is true once done, even when its reload fails (which shows in the
// list), and false only when the write itself failed.
TEST_F(TemplateProvidersTest, ControllerWritesAnswerWithTheWriteItself) {
  add("Б");
  Subscription s = scope.listen(ticketTemplatesControllerProvider, [](const TicketTemplatesState&) {});
  TicketTemplatesController& list = scope.notifier(ticketTemplatesControllerProvider);
  // One template is less than a full page, so the end of the list also signals that the first load
  // is done.
  ASSERT_TRUE(runMainLoopUntil([&] { return list.state().hasReachedMax; }));
  EXPECT_TRUE(list.createTemplate({.name = "А"}));
  EXPECT_EQ(names(list.state().items), (std::vector<std::string>{"А", "Б"}));

  FailingStatements failing(db->handle());
  // The update notice comes between the write and the reload. Setting the flag there lets the
  // update through and interrupts the reload's query.
  QueryWatch afterWrite = db->listenToUpdates([&](const std::vector<TableUpdate>&) { failing.on = true; });
  EXPECT_TRUE(list.updateTemplate({.name = "В", .status = 0}, "t-00001"));
  failing.on = false;
  EXPECT_EQ(list.state().errorMessage, kTicketTemplatesLoadErrorMessage);
  // Left active, this watch would set the flag again on the later delete and break the reload
  // checked at the end.
  afterWrite.cancel();

  // Set before the call this time, so the write itself is interrupted and no row is marked
  // deleted.
  failing.on = true;
  EXPECT_FALSE(list.deleteTemplate("t-00002"));
  failing.on = false;
  EXPECT_EQ(db->ticketTemplates().select("WHERE is_deleted = 1").size(), 0u);

  // В is t-00001, renamed and hidden by the update whose reload failed; finding it here proves
  // that the write was stored.
  list.updateFilter(TicketStatusFilter::hidden);
  EXPECT_EQ(names(list.state().items), (std::vector<std::string>{"В"}));
  EXPECT_EQ(list.state().filter.status, TicketStatusFilter::hidden);
  EXPECT_TRUE(list.deleteTemplate("t-00001"));
  EXPECT_TRUE(list.state().items.empty()) << "reloaded under the same status";
}

// Pages of 20 until a short one; without an organization the list is the
// state error and filtering does nothing.
TEST_F(TemplateProvidersTest, ControllerPagesAndItsMissingRepository) {
  // With 45 equal names the order rests on the ids alone, so a page boundary inside the tie would
  // show repeated or skipped rows. The pages hold 20, 20 and 5.
  db->transaction([&] {
    for (int i = 0; i < 45; ++i) add("Шаблон");
  });
  Subscription s = scope.listen(ticketTemplatesControllerProvider, [](const TicketTemplatesState&) {});
  TicketTemplatesController& list = scope.notifier(ticketTemplatesControllerProvider);
  ASSERT_TRUE(runMainLoopUntil([&] { return list.state().currentPage == 1; }));
  (void)list.loadNextPage();
  (void)list.loadNextPage();
  ASSERT_EQ(list.state().items.size(), 45u);
  EXPECT_TRUE(list.state().hasReachedMax);
  EXPECT_EQ(list.state().items[44].id, "t-00045") << "equal names in id order, each once";

  database = [] { return Future<TenantDb>::ready(nullptr); };
  scope.invalidate(currentTenantDatabaseProvider);
  // Caught by hand because the message is checked as well as the type.
  try {
    (void)scope.read(ticketTemplatesControllerProvider);
    ADD_FAILURE() << "a list without a database";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), kTicketTemplatesNoRepositoryMessage);
  }
  list.updateFilter(TicketStatusFilter::active);  // no value: nothing happens
  EXPECT_FALSE(list.createTemplate({.name = "А"}));
}

}  // namespace
}  // namespace klemvora
