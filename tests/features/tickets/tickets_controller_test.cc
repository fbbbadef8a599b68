// The tickets list and its writes over a real organization database: the
// filter rebuilds the list, a refresh keeps its rows, a failed further page
// is silent and asked for again, and a write's answer is the write's own,
// whatever the reload after it does.

#include "features/tickets/presentation/controllers/tickets_controller.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "features/organizations/data/tenant_database_provider.h"
#include "features/tickets/tickets_test_support.h"
#include "platform/errors.h"
#include "support/main_loop.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;
using testing::runMainLoopUntil;
using testing::TicketsWorld;
using TenantDb = std::shared_ptr<TenantDatabase>;

// Interrupts every statement while set: the reads of a list fail as a disk
// or a lock would make them fail.
struct FailingReads {
  explicit FailingReads(sqlite3* db) : db_(db) {
    sqlite3_progress_handler(db_, 1, [](void* on) { return *static_cast<bool*>(on) ? 1 : 0; }, &on);
  }
  ~FailingReads() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
  bool on = false;

 private:
  sqlite3* db_;
};

class TicketsControllerTest : public ::testing::Test {
 protected:
  TicketsWorld w;
  std::function<Future<TenantDb>()> database = [this] { return Future<TenantDb>::ready(w.db); };
  ProviderContainer root;
  ProviderContainer scope{
      root,
      {overrideWith(currentTenantDatabaseProvider, [this](Ref&) { return database(); }),
       overrideWith(ticketsRepositoryProvider, [this](Ref& ref) {
         (void)watchRequiredTenantDatabase(ref, kTenantDatabaseNotInitializedMessage);
         return std::shared_ptr<TicketsRepository>(std::shared_ptr<TicketsRepository>{}, &w.repository);
       })}};
  std::vector<TicketsState> states;
  Subscription listening;

  TicketsController& open() {
    listening = scope.listen(ticketsControllerProvider, [this](const TicketsState& s) { states.push_back(s); });
    TicketsController& list = scope.notifier(ticketsControllerProvider);
    EXPECT_TRUE(runMainLoopUntil([&] { return list.state().currentPage > 0 || list.state().hasReachedMax; }));
    return list;
  }
  void sell(int count, const std::string& student = "payer") {
    for (int i = 0; i < count; ++i) {
      w.clock += 1s;
      (void)w.repository.createTicket({.name = "Абонемент", .studentIds = {student}});
    }
  }
  TicketFormModelCreate sale() const { return {.name = "Новый", .price = 100, .studentIds = {"payer"}}; }
};

// A refresh shows no loading state: the old rows stay until the new first
// page replaces them, and the further pages are dropped.
TEST_F(TicketsControllerTest, RefreshKeepsTheRowsUntilTheFirstPageReplacesThem) {
  w.student("payer", "Борис");
  sell(25);
  TicketsController& list = open();
  (void)list.loadNextPage();
  ASSERT_EQ(list.state().items.size(), 25u);
  const std::size_t before = states.size();
  ASSERT_TRUE(list.createTicket(sale()));
  ASSERT_EQ(list.state().items.size(), 20u) << "the first page only";
  EXPECT_EQ(list.state().items[0].name, "Новый");
  EXPECT_FALSE(list.state().hasReachedMax);
  for (std::size_t i = before; i < states.size(); ++i) {
    EXPECT_FALSE(states[i].isLoading);
    EXPECT_FALSE(states[i].items.empty()) << "no empty list in between";
  }
}

// A further page that fails shows nothing and keeps the offset: the next
// request asks for the same page and, once the reads work, appends it.
TEST_F(TicketsControllerTest, AFailedFurtherPageIsSilentAndAskedAgain) {
  w.student("payer", "Борис");
  sell(25);
  TicketsController& list = open();
  FailingReads failing(w.db->handle());
  failing.on = true;
  (void)list.loadNextPage();
  EXPECT_EQ(list.state().items.size(), 20u);
  EXPECT_FALSE(list.state().isLoading);
  EXPECT_FALSE(list.state().hasReachedMax);
  EXPECT_EQ(list.state().errorMessage, std::nullopt) << "nothing shown";
  EXPECT_EQ(list.state().currentPage, 1);
  failing.on = false;
  (void)list.loadNextPage();
  EXPECT_EQ(list.state().items.size(), 25u);
  EXPECT_TRUE(list.state().hasReachedMax);
}

// The sale committed is a sale made, even when the reload after it fails:
// the answer is true and the failure shows in the list itself.
TEST_F(TicketsControllerTest, ACommittedSaleIsTrueEvenWhenItsReloadFails) {
  w.student("payer", "Борис");
  sell(3);
  TicketsController& list = open();
  FailingReads failing(w.db->handle());
  QueryWatch afterCommit = w.db->listenToUpdates([&](const std::vector<TableUpdate>&) { failing.on = true; });
  EXPECT_TRUE(list.createTicket(sale()));
  failing.on = false;
  EXPECT_EQ(w.count("tickets"), 4);
  EXPECT_EQ(list.state().errorMessage, kTicketsLoadErrorMessage);
  (void)list.retry();
  EXPECT_EQ(list.state().items.size(), 4u);
}

// Edits and deletions answer whether their row changed; a failing write is
// false and changes nothing; a failing sale reaches the caller.
TEST_F(TicketsControllerTest, WritesAnswerWithTheWriteItself) {
  w.student("payer", "Борис");
  sell(1);
  TicketsController& list = open();
  const std::string id = list.state().items[0].id;
  EXPECT_TRUE(list.updateTicket({.id = id, .name = "Изменён", .totalAmount = 4}));
  EXPECT_EQ(list.state().items[0].name, "Изменён");
  EXPECT_FALSE(list.updateTicket({.id = "unknown", .name = "А"}));
  EXPECT_FALSE(list.updateTicket({.id = id, .name = "", .totalAmount = 4})) << "the name check refuses";
  EXPECT_EQ(list.state().items[0].name, "Изменён");
  EXPECT_THROW((void)list.createTicket({.name = "", .studentIds = {"payer"}}), InvalidDataError);
  EXPECT_EQ(w.count("tickets"), 1);
  EXPECT_TRUE(list.softDelete(id));
  EXPECT_TRUE(list.state().items.empty());
  EXPECT_FALSE(list.softDelete("unknown"));
}

// The filter lives in its own provider: each change starts the list again
// from its first page under it, and a page of the old filter is dropped.
TEST_F(TicketsControllerTest, TheFilterRebuildsTheList) {
  w.student("payer", "Борис");
  w.student("other", "Вера");
  sell(2);
  sell(1, "other");
  Subscription filterWatch = scope.listen(ticketsFilterProvider, [](const TicketsFilterModel&) {});
  TicketsController& list = open();
  EXPECT_EQ(list.state().items.size(), 3u);
  TicketsFilter& filter = scope.notifier(ticketsFilterProvider);
  EXPECT_EQ(filter.setStudentId("other").studentId, "other");
  ASSERT_TRUE(runMainLoopUntil([&] { return list.state().items.size() == 1u; }));
  EXPECT_EQ(list.state().filter.studentId, "other");
  const TicketsFilterModel dated = filter.setCreatedAtFrom(dates::Instant{testing::kSaleMoment});
  EXPECT_EQ(dated.studentId, "other") << "the other fields stay";
  EXPECT_EQ(filter.setStudentId(std::nullopt).from, dated.from);
  EXPECT_EQ(filter.reset(), TicketsFilterModel{});
  ASSERT_TRUE(runMainLoopUntil([&] { return list.state().items.size() == 3u; }));
}

// Without an organization the list is the repository provider's error, and
// a write raises it before touching anything.
TEST_F(TicketsControllerTest, WithoutAnOrganizationTheListIsAnError) {
  database = [] { return Future<TenantDb>::ready(nullptr); };
  Subscription s = scope.listen(ticketsControllerProvider, [](const TicketsState&) {},
                                {.onError = [](std::exception_ptr) {}});
  try {
    (void)scope.read(ticketsControllerProvider);
    ADD_FAILURE() << "a list without a database";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), kTenantDatabaseNotInitializedMessage);
  }
  EXPECT_THROW((void)scope.read(ticketsRepositoryProvider), StateError);
}

}  // namespace
}  // namespace klemvora
