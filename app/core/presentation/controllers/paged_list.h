#pragma once

// The state behind every paged list of the application (students, classes,
// visits, tickets, templates, ledgers), each with its own rows and filter:
//  - pages are loaded one at a time, in order;
//  - a new filter, a refresh or a rebuild starts a new sequence, and a page
//    of an earlier sequence that arrives late is dropped, never appended;
//  - a page shorter than the page size, or an empty one, ends the list;
//  - a failed page leaves the rows as they are and shows a message; the
//    next load waits for an explicit retry, so a screen that asks for more
//    whenever the end of the list is in view does not repeat a failing
//    request after every frame.
// Two options change the last two rules for lists whose screens ask for
// more only on a scroll event (see Options).

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/describe_error.h"
#include "platform/errors.h"
#include "platform/providers/providers.h"
#include "platform/scheduling.h"

namespace klemvora {

// The rows of a paged list: a view of the first size() rows of a buffer that
// the states of one list share. Appending a page to the newest state adds to
// the buffer in place, so a page costs its own rows, not a copy of all rows
// loaded so far; an older state still sees its own rows, since rows are only
// ever added at the end. Appending to an older state (rarely: the buffer has
// grown past it) copies its rows into a buffer of its own.
// A reference to a row is valid until a later page is appended (the buffer
// may move), so callers keep one within a call, not across loads.
template <class Item>
class PagedRows {
 public:
  using value_type = Item;
  using size_type = std::size_t;
  using const_iterator = const Item*;
  using iterator = const Item*;
  using const_reference = const Item&;
  using reference = const Item&;

  PagedRows() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): rows given as a vector.
  PagedRows(std::vector<Item> rows)
      : rows_(std::make_shared<std::vector<Item>>(std::move(rows))), size_(rows_->size()) {}
  PagedRows(std::initializer_list<Item> rows) : PagedRows(std::vector<Item>(rows)) {}

  // NOLINTNEXTLINE(google-explicit-constructor): a copy for callers that keep a vector.
  operator std::vector<Item>() const { return std::vector<Item>(begin(), end()); }

  [[nodiscard]] size_type size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] const Item* begin() const { return rows_ ? rows_->data() : nullptr; }
  [[nodiscard]] const Item* end() const { return begin() + size_; }
  [[nodiscard]] const Item* data() const { return begin(); }
  [[nodiscard]] const Item& operator[](size_type i) const { return (*rows_)[i]; }
  [[nodiscard]] const Item& at(size_type i) const {
    if (i >= size_) throw std::out_of_range("PagedRows::at");
    return (*rows_)[i];
  }
  [[nodiscard]] const Item& front() const { return (*rows_)[0]; }
  [[nodiscard]] const Item& back() const { return (*rows_)[size_ - 1]; }

  // These rows followed by `page`.
  [[nodiscard]] PagedRows appended(const std::vector<Item>& page) const {
    PagedRows next;
    if (rows_ && rows_->size() == size_) {
      next.rows_ = rows_;
    } else {
      next.rows_ = std::make_shared<std::vector<Item>>(begin(), end());
    }
    next.rows_->insert(next.rows_->end(), page.begin(), page.end());
    next.size_ = next.rows_->size();
    return next;
  }

  // Whether these rows are `earlier` with rows added after them (the same
  // buffer): the rows of `earlier` are then unchanged without comparing them.
  [[nodiscard]] bool extends(const PagedRows& earlier) const {
    return rows_ != nullptr && rows_ == earlier.rows_ && size_ >= earlier.size_;
  }

  friend bool operator==(const PagedRows& a, const PagedRows& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const PagedRows& a, const std::vector<Item>& b) {
    return a.size_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  std::shared_ptr<std::vector<Item>> rows_{};
  size_type size_ = 0;
};

template <class Item, class Filter>
struct PagedListState {
  // Every row loaded so far, in load order.
  PagedRows<Item> items{};
  // A page request is running.
  bool isLoading = false;
  // The last request showed that no further rows exist.
  bool hasReachedMax = false;
  // Pages loaded so far, which is also the index of the next page.
  int currentPage = 0;
  Filter filter{};
  // The message of the last failed request.
  std::optional<std::string> errorMessage{};

  // No rows, nothing loading, first page next.
  [[nodiscard]] static PagedListState initial(Filter filter = Filter{}) {
    PagedListState state;
    state.filter = std::move(filter);
    return state;
  }

  struct Changes {
    std::optional<PagedRows<Item>> items{};
    std::optional<bool> isLoading{};
    std::optional<bool> hasReachedMax{};
    std::optional<int> currentPage{};
    std::optional<Filter> filter{};
    // Gives the new message, or none to clear it.
    std::function<std::optional<std::string>()> errorMessage{};
  };
  [[nodiscard]] PagedListState copyWith(Changes changes) const {
    PagedListState next = *this;
    if (changes.items) next.items = std::move(*changes.items);
    if (changes.isLoading) next.isLoading = *changes.isLoading;
    if (changes.hasReachedMax) next.hasReachedMax = *changes.hasReachedMax;
    if (changes.currentPage) next.currentPage = *changes.currentPage;
    if (changes.filter) next.filter = std::move(*changes.filter);
    if (changes.errorMessage) next.errorMessage = changes.errorMessage();
    return next;
  }
};

// A notifier of a PagedListState. A list supplies its source of rows; its
// build watches what the rows come from (a repository provider) and returns
// begin(), so a new source starts the list again from the first page.
template <class Item, class Filter>
class PagedListNotifier : public Notifier<PagedListState<Item, Filter>> {
 public:
  using State = PagedListState<Item, Filter>;
  using Page = std::vector<Item>;

  struct Options {
    // A refresh keeps the rows on show, with no loading state, until its
    // first page replaces them; a refresh that fails replaces them by the
    // failure of a first page. Without it a refresh starts from no rows.
    bool refreshKeepsRows = false;
    // A failed further page shows nothing: the rows stay, loading ends, and
    // the next loadNextPage asks for the same page again. A failed first
    // page still shows its message.
    bool silentFurtherPageFailure = false;
    // refresh() is refreshOrFail(): its caller hears of a failure.
    bool refreshFailsToCaller = false;
    // With it, refreshOrFail() without a source fails with StateError of
    // this message; without it, it completes with false.
    std::string noSourceMessage{};
  };

  // Loads the page after the rows loaded so far. Completes once the page is
  // in the state (true), or at once with false when there is nothing to do:
  // a load is running, the end was reached, there is no source, or a failure
  // is shown (see retry). False as well when the page was dropped because a
  // new sequence began meanwhile.
  Future<bool> loadNextPage() {
    const State& state = this->state();
    if (refreshing_ || state.isLoading || state.hasReachedMax || state.errorMessage || !hasSource()) {
      return Future<bool>::ready(false);
    }
    return load();
  }

  // Clears the failure on show and asks for the page that failed again.
  Future<bool> retry() {
    if (refreshing_ || this->state().isLoading || !hasSource()) return Future<bool>::ready(false);
    return load();
  }

  // Applies `change` to the filter and loads the list from its first page,
  // without waiting for it.
  void updateFilter(const std::function<Filter(const Filter&)>& change) {
    Filter next = change(this->state().filter);
    restart(std::move(next));
    (void)loadNextPage();
  }

  // Loads the list again from its first page with the same filter (after a
  // write); completes when that page has arrived (true), or with false when
  // there is no source or a later sequence dropped the page.
  Future<bool> refresh() {
    if (options_.refreshFailsToCaller) return refreshOrFail();
    if (!options_.refreshKeepsRows) {
      restart(this->state().filter);
      return loadNextPage();
    }
    if (!hasSource()) return Future<bool>::ready(false);
    return reloadFirstPage();
  }

  // The same reload for callers that report its outcome: a failed first page
  // shows in the state as ever, and also fails the returned future with its
  // error.
  Future<bool> refreshOrFail() {
    if (!hasSource() && !options_.noSourceMessage.empty()) {
      return Future<bool>::failed(std::make_exception_ptr(StateError(options_.noSourceMessage)));
    }
    restart(this->state().filter);
    if (!hasSource()) return Future<bool>::ready(false);
    return load(true);
  }

  // The reload after a committed write: never waited for and never raising,
  // so the write is never reported as failed; a failed page shows in the
  // list as any other.
  void reloadAfterWrite() {
    try {
      (void)refresh();
    } catch (...) {
      g_debug("the list could not reload after a write: %s", describeError(std::current_exception()).c_str());
    }
  }

 protected:
  PagedListNotifier(std::int64_t pageSize, std::string loadErrorMessage, Options options = {})
      : pageSize_(pageSize), loadErrorMessage_(std::move(loadErrorMessage)), options_(options) {}

  // For the build: a new sequence with the initial state of `filter`; the
  // first page starts on the next turn of the main loop, once the state is
  // in place.
  State begin(Filter filter = Filter{}) {
    sequence_.reset();
    refreshing_ = false;
    runSoon(sequence_.token(), [this] { (void)loadNextPage(); });
    return State::initial(std::move(filter));
  }

  // Whether there is anything to load from (a repository).
  [[nodiscard]] virtual bool hasSource() const = 0;

  // The page at `offset` under `filter`. `after` is the last row loaded so
  // far (none on the first page), for sources that continue after it rather
  // than count rows again; it is valid during the call only.
  virtual Future<Page> fetchPage(const Filter& filter, std::int64_t offset, const Item* after) = 0;

 private:
  void restart(Filter filter) {
    sequence_.reset();
    refreshing_ = false;
    this->setState(State::initial(std::move(filter)));
  }

  // The first page again under the state's filter while the rows stay on
  // show; a further page on its way is dropped (its sequence ends), and no
  // further page starts until the first one is in.
  Future<bool> reloadFirstPage() {
    sequence_.reset();
    refreshing_ = true;
    const State& shown = this->state();
    // Only an empty list shows the reload as loading: rows stay as they are.
    this->setState(shown.copyWith({.isLoading = shown.items.empty(), .errorMessage = [] {
                                     return std::optional<std::string>();
                                   }}));
    const AliveToken sequence = sequence_.token();
    Future<Page> page;
    try {
      page = fetchPage(this->state().filter, 0, nullptr);
    } catch (...) {
      page = Future<Page>::failed(std::current_exception());
    }
    Promise<bool> applied;
    page.then([this, sequence, applied](const Result<Page>& result) {
      if (!sequence) return applied.resolve(false);
      refreshing_ = false;
      apply(State::initial(this->state().filter), result);
      applied.resolve(true);
    });
    return applied.future();
  }

  Future<bool> load(bool failToCaller = false) {
    this->setState(this->state().copyWith({.isLoading = true, .errorMessage = [] {
                                              return std::optional<std::string>();
                                            }}));
    const AliveToken sequence = sequence_.token();
    const State& state = this->state();
    Future<Page> page;
    try {
      page = fetchPage(state.filter, state.currentPage * pageSize_, state.items.empty() ? nullptr : &state.items.back());
    } catch (...) {
      page = Future<Page>::failed(std::current_exception());
    }
    Promise<bool> applied;
    page.then([this, sequence, applied, failToCaller](const Result<Page>& result) {
      // A page of an earlier sequence, or of a notifier that is gone.
      if (!sequence) return applied.resolve(false);
      apply(this->state(), result);
      if (failToCaller && !result.ok()) return applied.reject(result.error());
      applied.resolve(true);
    });
    return applied.future();
  }

  // The page's outcome on top of `state`.
  void apply(const State& state, const Result<Page>& result) {
    if (!result.ok()) {
      g_debug("a page of the list failed: %s", describeError(result.error()).c_str());
      if (options_.silentFurtherPageFailure && state.currentPage > 0) {
        this->setState(state.copyWith({.isLoading = false}));
        return;
      }
      this->setState(state.copyWith({.isLoading = false, .errorMessage = [this] {
                                        return std::optional<std::string>(loadErrorMessage_);
                                      }}));
      return;
    }
    const Page& rows = result.value();
    if (rows.empty()) {
      this->setState(state.copyWith({.isLoading = false, .hasReachedMax = true}));
      return;
    }
    // Only the page is copied: the rows loaded so far stay where they are.
    this->setState(state.copyWith({.items = state.items.appended(rows),
                                    .isLoading = false,
                                    .hasReachedMax = static_cast<std::int64_t>(rows.size()) < pageSize_,
                                    .currentPage = state.currentPage + 1}));
  }

  std::int64_t pageSize_;
  std::string loadErrorMessage_;
  Options options_;
  // A refresh that keeps the rows is waiting for its first page.
  bool refreshing_ = false;
  // Reset whenever the list starts again: loads of the earlier sequence see
  // their token gone.
  Lifeline sequence_;
};

}  // namespace klemvora
