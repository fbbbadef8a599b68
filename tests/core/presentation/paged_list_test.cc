// The shared paged-list state, driven by a source whose pages arrive when
// the test says: one load at a time, late pages of an earlier filter or
// refresh dropped, the end of the list, and a failure that waits for an
// explicit retry.

#include "core/presentation/controllers/paged_list.h"

#include <gtest/gtest.h>

#include <numeric>

#include "support/main_loop.h"

namespace klemvora {
namespace {

using testing::drainMainLoop;

struct Request {
  std::string filter;
  std::int64_t offset;
  std::optional<int> after;
  Promise<std::vector<int>> page;
};

// Rows are ints, the filter a text; pages of 3.
class NumberList : public PagedListNotifier<int, std::string> {
 public:
  explicit NumberList(Options options = {}) : PagedListNotifier(3, "Ошибка загрузки", options) {}
  State build(Ref&) override { return begin(); }
  std::vector<Request> requests;

 protected:
  [[nodiscard]] bool hasSource() const override { return true; }
  Future<Page> fetchPage(const std::string& filter, std::int64_t offset, const int* after) override {
    requests.push_back({filter, offset, after != nullptr ? std::optional<int>(*after) : std::nullopt, {}});
    return requests.back().page.future();
  }
};

const NotifierProvider<NumberList> numberListProvider{"numberListProvider"};

std::vector<int> range(int from, int count) {
  std::vector<int> rows(static_cast<std::size_t>(count));
  std::iota(rows.begin(), rows.end(), from);
  return rows;
}

class PagedListTest : public ::testing::Test {
 protected:
  ProviderContainer container;
  Subscription watching = container.listen(numberListProvider, [](const NumberList::State&) {});
  NumberList& list = container.notifier(numberListProvider);
  [[nodiscard]] const NumberList::State& state() const { return list.state(); }
};

// The first page starts by itself; pages follow in order, after the last
// row, until a short page ends the list.
TEST_F(PagedListTest, LoadsPagesInOrderUntilAShortPage) {
  EXPECT_TRUE(list.requests.empty()) << "the first page waits for the main loop";
  drainMainLoop();
  ASSERT_EQ(list.requests.size(), 1u);
  EXPECT_TRUE(state().isLoading);
  EXPECT_FALSE(list.loadNextPage().result()->value()) << "one load at a time";
  EXPECT_EQ(list.requests.size(), 1u);

  list.requests[0].page.resolve(range(0, 3));
  EXPECT_EQ(state().items, range(0, 3));
  EXPECT_EQ(state().currentPage, 1);
  EXPECT_FALSE(state().hasReachedMax);

  (void)list.loadNextPage();
  ASSERT_EQ(list.requests.size(), 2u);
  EXPECT_EQ(list.requests[1].offset, 3);
  EXPECT_EQ(list.requests[1].after, 2);
  list.requests[1].page.resolve(range(3, 2));
  EXPECT_EQ(state().items, range(0, 5));
  EXPECT_TRUE(state().hasReachedMax);
  EXPECT_FALSE(state().isLoading);
  EXPECT_FALSE(list.loadNextPage().result()->value());
  EXPECT_EQ(list.requests.size(), 2u);
}

// A full last page is followed by one empty request, which ends the list
// without changing the rows.
TEST_F(PagedListTest, AnEmptyPageEndsTheList) {
  drainMainLoop();
  list.requests[0].page.resolve(range(0, 3));
  (void)list.loadNextPage();
  list.requests[1].page.resolve({});
  EXPECT_EQ(state().items, range(0, 3));
  EXPECT_EQ(state().currentPage, 1);
  EXPECT_TRUE(state().hasReachedMax);
}

// A page asked for under the old filter that arrives after the change is
// dropped: the list holds the new filter's rows only.
TEST_F(PagedListTest, APageOfAnEarlierFilterOrRefreshIsDropped) {
  drainMainLoop();
  EXPECT_FALSE(list.loadNextPage().result()->value()) << "the first load still runs";
  list.updateFilter([](const std::string&) { return std::string("б"); });
  ASSERT_EQ(list.requests.size(), 2u);
  EXPECT_EQ(list.requests[1].filter, "б");
  EXPECT_EQ(list.requests[1].offset, 0);

  list.requests[0].page.resolve(range(100, 3));
  EXPECT_TRUE(state().items.empty()) << "the old filter's page is dropped";
  EXPECT_TRUE(state().isLoading);
  list.requests[1].page.resolve(range(200, 2));
  EXPECT_EQ(state().items, range(200, 2));
  EXPECT_EQ(state().filter, "б");
  EXPECT_TRUE(state().hasReachedMax);

  const Future<bool> refreshed = list.refresh();
  ASSERT_EQ(list.requests.size(), 3u);
  EXPECT_EQ(list.requests[2].filter, "б") << "a refresh keeps the filter";
  EXPECT_TRUE(state().items.empty());
  list.refresh();
  list.requests[2].page.resolve(range(300, 3));
  EXPECT_TRUE(state().items.empty()) << "superseded by the second refresh";
  EXPECT_FALSE(refreshed.result()->value());
  list.requests[3].page.resolve(range(400, 1));
  EXPECT_EQ(state().items, range(400, 1));
}

// A failure keeps the rows and shows the message; loads wait for a retry,
// which asks for the same page again.
TEST_F(PagedListTest, AFailedPageWaitsForARetry) {
  drainMainLoop();
  list.requests[0].page.resolve(range(0, 3));
  (void)list.loadNextPage();
  list.requests[1].page.reject(std::make_exception_ptr(std::runtime_error("disk")));
  EXPECT_EQ(state().errorMessage, "Ошибка загрузки");
  EXPECT_EQ(state().items, range(0, 3));
  EXPECT_FALSE(state().isLoading);
  EXPECT_FALSE(state().hasReachedMax);

  for (int i = 0; i < 3; ++i) (void)list.loadNextPage();
  EXPECT_EQ(list.requests.size(), 2u) << "no request loop while the failure shows";

  (void)list.retry();
  ASSERT_EQ(list.requests.size(), 3u);
  EXPECT_EQ(list.requests[2].offset, 3);
  EXPECT_EQ(state().errorMessage, std::nullopt);
  list.requests[2].page.resolve(range(3, 3));
  EXPECT_EQ(state().items, range(0, 6));
}

// Disposing the list while a page is on its way drops the page.
TEST_F(PagedListTest, APageAfterDisposalIsDropped) {
  drainMainLoop();
  Promise<std::vector<int>> page = list.requests[0].page;
  watching.cancel();
  container.disposeUnusedNow();
  EXPECT_FALSE(container.contains(numberListProvider));
  page.resolve(range(0, 3));  // must not touch the destroyed notifier
}

// The same list as the lists whose screens ask for more on a scroll event:
// a refresh keeps its rows, a failed further page is silent.
const NotifierProvider<NumberList> scrollListProvider{"scrollListProvider", [] {
  return std::make_unique<NumberList>(NumberList::Options{.refreshKeepsRows = true, .silentFurtherPageFailure = true});
}};

class ScrollListTest : public ::testing::Test {
 protected:
  ProviderContainer container;
  std::vector<NumberList::State> states;
  Subscription watching =
      container.listen(scrollListProvider, [this](const NumberList::State& s) { states.push_back(s); });
  NumberList& list = container.notifier(scrollListProvider);
  [[nodiscard]] const NumberList::State& state() const { return list.state(); }

  // Two full pages on show.
  void showTwoPages() {
    drainMainLoop();
    list.requests[0].page.resolve(range(0, 3));
    (void)list.loadNextPage();
    list.requests[1].page.resolve(range(3, 3));
    ASSERT_EQ(state().items, range(0, 6));
  }
};

// The rows stay, with no loading state, until the new first page replaces
// them; no further page starts meanwhile, and one on its way is dropped.
TEST_F(ScrollListTest, ARefreshKeepsTheRowsUntilItsFirstPageArrives) {
  showTwoPages();
  (void)list.loadNextPage();
  ASSERT_EQ(list.requests.size(), 3u);
  const std::size_t before = states.size();
  const Future<bool> refreshed = list.refresh();
  ASSERT_EQ(list.requests.size(), 4u);
  EXPECT_EQ(list.requests[3].offset, 0);
  EXPECT_EQ(state().items, range(0, 6));
  EXPECT_FALSE(state().isLoading);
  EXPECT_FALSE(list.loadNextPage().result()->value()) << "no further page during a refresh";
  list.requests[2].page.resolve(range(6, 3));
  EXPECT_EQ(state().items, range(0, 6)) << "the page asked for before the refresh is dropped";

  list.requests[3].page.resolve(range(10, 3));
  EXPECT_TRUE(refreshed.result()->value());
  EXPECT_EQ(state().items, range(10, 3));
  EXPECT_EQ(state().currentPage, 1);
  EXPECT_FALSE(state().hasReachedMax);
  for (std::size_t i = before; i < states.size(); ++i) EXPECT_FALSE(states[i].items.empty());
  (void)list.loadNextPage();
  EXPECT_EQ(list.requests.back().offset, 3);
}

// A refresh that fails replaces the rows by the failure of a first page,
// whose retry asks for the first page again.
TEST_F(ScrollListTest, AFailedRefreshShowsAsAFailedFirstPage) {
  showTwoPages();
  (void)list.refresh();
  list.requests[2].page.reject(std::make_exception_ptr(std::runtime_error("disk")));
  EXPECT_TRUE(state().items.empty());
  EXPECT_EQ(state().errorMessage, "Ошибка загрузки");
  (void)list.retry();
  EXPECT_EQ(list.requests.back().offset, 0);
}

// A failed further page shows nothing; the next request asks for the same
// page, and only a page that arrives moves the position on.
TEST_F(ScrollListTest, AFailedFurtherPageIsSilentAndAskedForAgain) {
  showTwoPages();
  (void)list.loadNextPage();
  list.requests[2].page.reject(std::make_exception_ptr(std::runtime_error("disk")));
  EXPECT_EQ(state().errorMessage, std::nullopt);
  EXPECT_FALSE(state().isLoading);
  EXPECT_EQ(state().items, range(0, 6));
  EXPECT_EQ(state().currentPage, 2);
  (void)list.loadNextPage();
  ASSERT_EQ(list.requests.size(), 4u);
  EXPECT_EQ(list.requests[3].offset, 6);
  list.requests[3].page.resolve(range(6, 1));
  EXPECT_EQ(state().items, range(0, 7));
  EXPECT_TRUE(state().hasReachedMax);
}

// A failed first page still shows its message.
TEST_F(ScrollListTest, AFailedFirstPageShowsItsMessage) {
  drainMainLoop();
  list.requests[0].page.reject(std::make_exception_ptr(std::runtime_error("disk")));
  EXPECT_EQ(state().errorMessage, "Ошибка загрузки");
}

// Appending shares the rows loaded so far instead of copying them, yet an
// earlier state keeps its own rows: one that a listener still holds, and one
// that is appended to again (a retry on a copy of it) after a later page.
TEST(PagedRowsTest, AnEarlierStateKeepsItsRowsWhenLaterPagesAreAppended) {
  const PagedRows<int> first = range(0, 3);
  const PagedRows<int> second = first.appended(range(3, 3));
  EXPECT_TRUE(second.extends(first)) << "the page went into the shared rows";
  EXPECT_EQ(first, range(0, 3));
  EXPECT_EQ(second, range(0, 6));

  const PagedRows<int> other = first.appended(range(100, 2));
  EXPECT_FALSE(other.extends(first)) << "the shared rows have grown past `first`: its own copy";
  EXPECT_EQ(other, (std::vector<int>{0, 1, 2, 100, 101}));
  EXPECT_EQ(second, range(0, 6)) << "a later page of another state leaves these rows alone";
  EXPECT_EQ(first.appended(range(3, 3)), second);
  EXPECT_TRUE(PagedRows<int>{}.appended({}).empty());
}

}  // namespace
}  // namespace klemvora
