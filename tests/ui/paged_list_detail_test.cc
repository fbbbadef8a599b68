// The list page with a detail that the record screens share, over a list of
// its own whose pages the test hands out: the empty list, a failed first
// page, the route's record and the rows' taps.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/presentation/controllers/paged_list.h"
#include "core/presentation/controllers/selected_record_id.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "core/theme/app_theme.h"
#include "ui/page_host.h"
#include "ui/ui_support.h"

namespace klemvora {
namespace {

// Pages of names; each request takes the next answer the test queued: a page, or a failure.
struct Answers {
  std::deque<std::optional<std::vector<std::string>>> queue;
  int requests = 0;
};
Answers& answers() {
  static Answers a;
  return a;
}

class Names : public PagedListNotifier<std::string, int> {
 public:
  explicit Names(Options options = {})
      : PagedListNotifier(3, "Не удалось загрузить данные. Попробуйте еще раз.", options) {}
  State build(Ref&) override { return begin(); }

 protected:
  bool hasSource() const override { return true; }
  Future<Page> fetchPage(const int&, std::int64_t, const std::string*) override {
    ++answers().requests;
    if (answers().queue.empty()) return Future<Page>::ready({});
    auto next = answers().queue.front();
    answers().queue.pop_front();
    if (!next) return Future<Page>::failed(std::make_exception_ptr(std::runtime_error("disk")));
    return Future<Page>::ready(*next);
  }
};

// The same names from a list whose failed further page shows nothing and is
// asked for again on the next scroll.
class QuietNames : public Names {
 public:
  QuietNames() : Names({.silentFurtherPageFailure = true}) {}
};

const NotifierProvider<Names> namesProvider{"namesProvider"};
const NotifierProvider<QuietNames> quietNamesProvider{"quietNamesProvider"};
const NotifierProvider<SelectedRecordId> selectedNameProvider{"selectedNameProvider"};

using Screen = PagedListDetail<Names, SelectedRecordId>;

class PagedListDetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppTheme::apply(Brightness::light);
    answers() = {};
  }
  void TearDown() override {
    window_.remove();
    screen_.reset();
    testing::settle();
  }

  Screen& show(int width, std::optional<std::string> routeId = std::nullopt) {
    screen_ = std::make_unique<Screen>(container_, host_.pages(),
                                       Screen::Config{.list = &namesProvider,
                                                      .selection = &selectedNameProvider,
                                                      .idOf = [](const std::string& n) { return n; },
                                                      .titleOf = [](const std::string& n) { return Glib::ustring(n); },
                                                      .makeDetail = [this](const std::string& id,
                                                                           ListDetailContext context) -> Gtk::Widget& {
                                                        contexts_.push_back(context);
                                                        return *Gtk::make_managed<Gtk::Label>("Деталь " + id);
                                                      },
                                                      .placeholder = "Выберите запись",
                                                      .emptyText = "Записи не найдены",
                                                      .detailTitle = "Запись",
                                                      .routeRecordId = std::move(routeId)});
    page_.pack_start(*screen_, true, true);
    window_.add(host_.view());
    window_.set_default_size(width, 600);
    window_.show_all();
    EXPECT_TRUE(testing::runUntil([&] {
      return screen_->layout().isSideBySide() == (width > 1199) && !screen_->state().isLoading &&
             window_.get_allocated_width() == width;
    }));
    testing::settle();
    return *screen_;
  }
  bool shows(const Glib::ustring& text) { return labelIn(window_, text); }
  static bool labelIn(Gtk::Widget& widget, const Glib::ustring& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label != nullptr && label->get_mapped() &&
                                                          label->get_text() == text) {
      return true;
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) {
        if (labelIn(*child, text)) return true;
      }
    }
    return false;
  }

  ProviderContainer container_;
  Gtk::Window window_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  testing::PageHost host_{page_};
  std::unique_ptr<Screen> screen_;
  std::vector<ListDetailContext> contexts_;
};

// A failed first page is not an empty list: its message shows with
// "Повторить", which loads it; a list with nothing in it says so.
TEST_F(PagedListDetailTest, AFailedFirstPageOffersARetry) {
  answers().queue = {std::nullopt, std::vector<std::string>{"Анна", "Борис"}};
  Screen& screen = show(1280);
  EXPECT_FALSE(shows("Записи не найдены"));
  EXPECT_TRUE(shows("Не удалось загрузить данные. Попробуйте еще раз."));
  ASSERT_NE(screen.retryButton(), nullptr);
  const int before = answers().requests;
  testing::runUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(answers().requests, before) << "a shown failure is not asked again after every frame";
  screen.retryButton()->clicked();
  ASSERT_TRUE(testing::runUntil([&] { return screen.rows().size() == 2; }));
  EXPECT_EQ(screen.retryButton(), nullptr);

  (void)screen.list().refresh();
  ASSERT_TRUE(testing::runUntil([&] { return screen.rows().empty() && !screen.state().isLoading; }));
  testing::settle();
  EXPECT_TRUE(shows("Записи не найдены"));
}

// Wide: a tap selects the row and shows its detail beside the list, without
// a way back; the route's record is selected once.
TEST_F(PagedListDetailTest, WideTapSelectsAndTheRouteRecordOpensOnce) {
  answers().queue = {std::vector<std::string>{"Анна", "Борис"}};
  Screen& screen = show(1280, "Борис");
  ASSERT_TRUE(testing::runUntil([&] { return shows("Деталь Борис"); }));
  EXPECT_TRUE(screen.rows()[1]->selected());
  ASSERT_EQ(contexts_.size(), 1u);
  EXPECT_FALSE(contexts_[0].pushed());
  screen.rows()[0]->activateTile();
  ASSERT_TRUE(testing::runUntil([&] { return shows("Деталь Анна"); }));
  EXPECT_TRUE(screen.rows()[0]->selected());
  EXPECT_FALSE(screen.rows()[1]->selected());
  EXPECT_EQ(host_.depth(), 0u);

  // A deletion reported by the detail: the list reloads, the pane empties.
  answers().queue = {std::vector<std::string>{"Борис"}};
  contexts_.back().deleted("Анна");
  ASSERT_TRUE(testing::runUntil([&] { return shows("Выберите запись") && screen.rows().size() == 1; }));

  // A deletion whose own write has already reloaded the list (a list's own
  // delete does) loads nothing more.
  answers().queue = {std::vector<std::string>{}};
  (void)screen.list().refresh();
  ASSERT_TRUE(testing::runUntil([&] { return screen.rows().empty(); }));
  const int requests = answers().requests;
  contexts_.back().deleted("Борис");
  testing::settle();
  EXPECT_EQ(answers().requests, requests) << "one reload per deletion";
}

// Narrow: the route's record and a tap open a page of their own, with the
// way back; a deletion closes it after the next frame.
TEST_F(PagedListDetailTest, NarrowOpensPagesThatCloseAfterADelete) {
  answers().queue = {std::vector<std::string>{"Анна", "Борис"}};
  Screen& screen = show(1000, "Анна");
  ASSERT_TRUE(testing::runUntil([&] { return host_.depth() == 1; }));
  ASSERT_EQ(contexts_.size(), 1u);
  EXPECT_TRUE(contexts_[0].pushed());
  EXPECT_FALSE(screen.rows()[0]->selected()) << "a narrow window marks no row";
  contexts_[0].open("Борис");
  EXPECT_EQ(host_.depth(), 1u) << "a linked record takes the page's place";
  testing::settle();
  EXPECT_TRUE(shows("Деталь Борис"));
  contexts_.back().deleted("Борис");
  ASSERT_TRUE(testing::runUntil([&] { return host_.depth() == 0; }));
}

// A further page that fails without a message, on a window taller than the
// rows: asked for once after the frame, not again after every frame (the
// next scroll asks again).
TEST_F(PagedListDetailTest, AQuietlyFailingFurtherPageIsNotAskedForEveryFrame) {
  answers().queue = {std::vector<std::string>{"Анна", "Борис", "Вера"}, std::nullopt};
  PagedListDetail<QuietNames, SelectedRecordId> screen(
      container_, host_.pages(),
      {.list = &quietNamesProvider,
       .selection = &selectedNameProvider,
       .idOf = [](const std::string& n) { return n; },
       .titleOf = [](const std::string& n) { return Glib::ustring(n); },
       .makeDetail = [](const std::string& id, ListDetailContext) -> Gtk::Widget& {
         return *Gtk::make_managed<Gtk::Label>("Деталь " + id);
       },
       .placeholder = "Выберите запись",
       .emptyText = "Записи не найдены"});
  page_.pack_start(screen, true, true);
  window_.add(host_.view());
  window_.set_default_size(1280, 600);
  window_.show_all();
  ASSERT_TRUE(testing::runUntil([&] { return answers().requests >= 2 && !screen.state().isLoading; }));
  testing::runUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(answers().requests, 2) << "the failed page was asked for again and again";
  EXPECT_EQ(screen.rows().size(), 3u);
  EXPECT_FALSE(screen.state().errorMessage.has_value());
  page_.remove(screen);
}

// Rows of "name:status"; the build raises while the source is missing (no
// organization's database yet), and a refresh keeps the rows on show.
bool& sourceMissing() {
  static bool missing = false;
  return missing;
}
using Status = std::pair<std::string, std::string>;
class Statuses : public PagedListNotifier<Status, int> {
 public:
  Statuses() : PagedListNotifier(3, "Ошибка", {.refreshKeepsRows = true}) {}
  State build(Ref&) override {
    if (sourceMissing()) throw std::runtime_error("no database");
    return begin();
  }

 protected:
  bool hasSource() const override { return true; }
  Future<Page> fetchPage(const int&, std::int64_t, const Status*) override {
    Page page;
    if (answers().queue.empty()) return Future<Page>::ready(page);
    for (const std::string& row : *answers().queue.front()) {
      const auto colon = row.find(':');
      page.emplace_back(row.substr(0, colon), row.substr(colon + 1));
    }
    answers().queue.pop_front();
    return Future<Page>::ready(page);
  }
};
const NotifierProvider<Statuses> statusesProvider{"statusesProvider"};

// Without its source the list shows its failed text and no rows, and the
// rows once a build brings them; a reload that keeps the rows on show
// still shows each row's new texts.
TEST_F(PagedListDetailTest, AMissingSourceAndRowsThatChangeInPlace) {
  sourceMissing() = true;
  using StatusScreen = PagedListDetail<Statuses, SelectedRecordId>;
  auto screen = std::make_unique<StatusScreen>(
      container_, host_.pages(),
      StatusScreen::Config{.list = &statusesProvider,
                           .selection = &selectedNameProvider,
                           .idOf = [](const Status& row) { return row.first; },
                           .titleOf = [](const Status& row) { return Glib::ustring(row.first); },
                           .subtitleOf = [](const Status& row) { return Glib::ustring(row.second); },
                           .makeDetail = [](const std::string& id, ListDetailContext) -> Gtk::Widget& {
                             return *Gtk::make_managed<Gtk::Label>(id);
                           },
                           .failedText = "Нет базы данных"});
  page_.pack_start(*screen, true, true);
  window_.add(host_.view());
  window_.set_default_size(1280, 600);
  window_.show_all();
  testing::settle();
  EXPECT_EQ(screen->current(), nullptr);
  EXPECT_TRUE(shows("Нет базы данных"));
  EXPECT_TRUE(screen->rows().empty());

  sourceMissing() = false;
  answers().queue = {std::vector<std::string>{"Анна:активен", "Борис:активен"}};
  container_.invalidate(statusesProvider);
  ASSERT_TRUE(testing::runUntil([&] { return screen->rows().size() == 2; }));
  EXPECT_FALSE(shows("Нет базы данных"));
  EXPECT_FALSE(shows("скрыт"));

  answers().queue = {std::vector<std::string>{"Анна:активен", "Борис:скрыт"}};
  (void)screen->list().refresh();
  ASSERT_TRUE(testing::runUntil([&] { return shows("скрыт"); }));
  EXPECT_EQ(screen->rows().size(), 2u);
  window_.remove();
  screen.reset();
}

}  // namespace
}  // namespace klemvora
