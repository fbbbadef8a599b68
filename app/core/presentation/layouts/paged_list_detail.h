#pragma once

// The list page with a detail that the students, classes, tickets, templates
// and ledgers share:
//  - the rows of a paged list (PagedListNotifier), the next page asked for
//    once the end of the list comes within 200 px, and again after each
//    frame while the rows do not fill the window;
//  - a status row under the rows: a progress indicator while more may come,
//    or the failure with "Повторить"; with no rows at all, the empty text or
//    the failure of the first page with "Повторить"; while the list has no
//    state at all (its build raised: no organization's database yet), the
//    failed text, until a new build brings one;
//  - a tap on a row selects the record beside the list on a wide window, or
//    opens its detail on a page of its own (inside the sidebar) on a narrow
//    one; narrowing the window clears the selection;
//  - the record named by the route's query parameter is opened once, after
//    the first frame;
//  - after a delete the list loads again, the selection clears and a pushed
//    page of that record closes after the next frame; the keyboard focus,
//    which the detail held, goes to the row now in the deleted one's place.
//
// A screen puts its own bar and filter into listTop(), a floating button
// into listOverlay(), and gives the texts, the providers and the way to
// build a record's detail.

#include <gtkmm.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/routing/pushed_pages.h"
#include "core/presentation/layouts/adaptive_list_detail_layout.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/theme/app_breakpoints.h"
#include "core/theme/window_width.h"
#include "platform/lifeline.h"
#include "platform/providers/providers.h"
#include "platform/scheduling.h"

namespace klemvora {

// What a record's detail view is given by the list page that shows it.
struct ListDetailContext {
  // Set when the detail stands on a pushed page: its header's back button.
  std::function<void()> back{};
  // Opens another record as a tap on its row would (a link to a related record).
  std::function<void(const std::string& id)> open{};
  // The record was deleted (or its deletion failed and the list must reload).
  std::function<void(const std::string& id)> deleted{};

  [[nodiscard]] bool pushed() const { return static_cast<bool>(back); }
};

// Distances from the end of the list at which the next page is asked for:
// while scrolling, and after a frame (to fill a window taller than the rows).
inline constexpr double kLoadMoreWhileScrolling = 200;
inline constexpr double kLoadMoreAfterFrame = 50;

template <class ListNotifier, class SelectionNotifier>
class PagedListDetail : public Gtk::Box {
 public:
  using State = typename ListNotifier::State;
  using Item = typename decltype(State{}.items)::value_type;

  struct Config {
    const NotifierProvider<ListNotifier>* list = nullptr;
    const NotifierProvider<SelectionNotifier>* selection = nullptr;
    std::function<std::string(const Item&)> idOf{};
    // A row's title, and the name of a record's pushed page.
    std::function<Glib::ustring(const Item&)> titleOf{};
    // A row's second line of text; none without it.
    std::function<Glib::ustring(const Item&)> subtitleOf{};
    // A row with parts of its own (a leading time, lines of its own) instead
    // of a title and subtitle; the list sets the tap, the selection and the
    // group ends. Its row is built again when the id, title or subtitle
    // above change.
    std::function<AppExpressiveListTile::Params(const Item&)> rowOf{};
    // The style classes of a row's title (a colour, bold); none where not given.
    std::function<std::vector<std::string>(const Item&)> titleClassesOf{};
    // Builds a record's detail (a managed widget).
    std::function<Gtk::Widget&(const std::string& id, ListDetailContext context)> makeDetail{};
    // The detail pane while nothing is selected ("Выберите студента, чтобы увидеть детали").
    Glib::ustring placeholder{};
    // No rows ("Студенты не найдены").
    Glib::ustring emptyText{};
    // The name of a pushed page whose record is not among the rows loaded.
    Glib::ustring detailTitle{};
    // Shown while the list's build has raised and it holds no rows at all.
    Glib::ustring failedText{"Ошибка"};
    // The route's query parameter: opened once.
    std::optional<std::string> routeRecordId{};
    // Runs once, after the first frame, just before the route's record
    // opens: a screen drops the parameter from its location here (which
    // would take a page pushed before it along).
    std::function<void()> routeRecordApplied{};
    int listPaneWidth = 360;
  };

  PagedListDetail(ProviderContainer& container, std::shared_ptr<PushedPages> pages, Config config)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
        container_(container),
        config_(std::move(config)),
        placeholder_(config_.placeholder),
        layout_(listOverlay_, placeholder_, std::move(pages), config_.listPaneWidth) {
    placeholder_.get_style_context()->add_class("kv-placeholder");
    placeholder_.set_line_wrap(true);
    placeholder_.set_justify(Gtk::JUSTIFY_CENTER);
    rows_.set_margin_start(12);
    rows_.set_margin_end(12);
    rowsColumn_.pack_start(rows_, false, false);
    rowsColumn_.pack_start(status_, false, false);
    // Room under the last row for a floating button.
    rowsColumn_.set_margin_bottom(88);
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.set_vexpand(true);
    // The rows take the focus; the empty list is no stop of its own.
    scroller_.set_can_focus(false);
    if (auto accessible = scroller_.get_accessible()) accessible->set_name("Список");
    scroller_.add(rowsColumn_);
    listColumn_.pack_start(listTop_, false, false);
    listColumn_.pack_start(scroller_, true, true);
    listOverlay_.add(listColumn_);
    listOverlay_.show_all();
    pack_start(layout_, true, true);
    layout_.show();

    auto adjustment = scroller_.get_vadjustment();
    scrolled_ = adjustment->signal_value_changed().connect([this] { loadMoreWithin(kLoadMoreWhileScrolling); });
    layoutChanged_ = layout_.signalLayoutChanged().connect([this] { onLayoutChanged(); });

    listSubscription_ = container_.listen(*config_.list, [this](const State&) { scheduleRebuild(); },
                                          {.onError = [this](const std::exception_ptr&) { scheduleRebuild(); }});
    selectionSubscription_ = container_.listen(*config_.selection,
                                               [this](const std::optional<std::string>&) { onSelection(); });
    rebuild();
    if (config_.routeRecordId) {
      runAfterNextFrame(life_.token(), [this] { applyRouteRecord(); });
    }
  }

  ~PagedListDetail() override {
    life_.reset();
    scrolled_.disconnect();
    layoutChanged_.disconnect();
    listSubscription_.cancel();
    selectionSubscription_.cancel();
  }

  // The screen's bar and filter, above the rows.
  [[nodiscard]] Gtk::Box& listTop() { return listTop_; }
  // The list pane as an overlay, for a floating button.
  [[nodiscard]] Gtk::Overlay& listOverlay() { return listOverlay_; }
  [[nodiscard]] AdaptiveListDetailLayout& layout() { return layout_; }
  [[nodiscard]] Gtk::ScrolledWindow& scroller() { return scroller_; }
  [[nodiscard]] ListNotifier& list() { return container_.notifier(*config_.list); }
  // Raises while the list's build has failed; see current().
  [[nodiscard]] const State& state() { return list().state(); }
  // The list's state, or null while its build has failed.
  [[nodiscard]] const State* current() {
    try {
      return &list().state();
    } catch (...) {
      return nullptr;
    }
  }
  // The rows shown, in order.
  [[nodiscard]] const std::vector<AppExpressiveListTile*>& rows() const { return tiles_; }
  // "Повторить" while a failure shows, else null.
  [[nodiscard]] Gtk::Button* retryButton() const { return retry_; }

  // Opens a record as a tap on its row does.
  void openRecord(const std::string& id) {
    if (const auto at = std::find(rowIds_.begin(), rowIds_.end(), id); at != rowIds_.end()) {
      openedRow_ = static_cast<std::size_t>(at - rowIds_.begin());
    }
    if (layout_.isSideBySide()) {
      container_.notifier(*config_.selection).set(id);
    } else {
      layout_.openDetail(id, titleFor(id), detailBuilder(id));
    }
  }

  // After a delete of `id` (done or failed): the list loads again from its
  // first page while it still shows the record (a list's own delete has
  // already reloaded it), the selection clears, and a pushed page of the
  // record closes after the next frame.
  void recordDeleted(const std::string& id) {
    // The row's place, before the reload takes the row away; a list that
    // reloaded already still has the place of the record opened last.
    const auto at = std::find(rowIds_.begin(), rowIds_.end(), id);
    refocusRow_ = at != rowIds_.end() ? static_cast<std::size_t>(at - rowIds_.begin()) : openedRow_;
    if (shows(id)) (void)list().refresh();
    if (container_.read(*config_.selection).has_value()) container_.notifier(*config_.selection).set(std::nullopt);
    runAfterNextFrame(life_.token(), [this, id] {
      if (!layout_.isSideBySide()) layout_.recordDeleted(id);
      focusAfterDelete();
    });
  }

 private:
  // After a delete the detail holding the keyboard focus has gone, leaving
  // it nowhere (Tab would start again from the window): the row that took
  // the deleted one's place gets it, else the last row, else the list's
  // first control. Once the reloaded rows are in, and only while the focus
  // is nowhere or still on the detail that is going.
  void focusAfterDelete() {
    if (!refocusRow_) return;
    const State* state = current();
    if (state != nullptr && state->isLoading) return;
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
    if (focus != nullptr && focus->get_is_drawable()) {
      // The user is elsewhere already; on the detail, it has yet to go.
      if (!inDetail(*focus)) refocusRow_.reset();
      return;
    }
    const std::size_t row = *std::exchange(refocusRow_, std::nullopt);
    if (window == nullptr) return;
    if (!tiles_.empty()) {
      tiles_[std::min(row, tiles_.size() - 1)]->grab_focus();
    } else {
      listColumn_.child_focus(Gtk::DIR_TAB_FORWARD);
    }
  }

  [[nodiscard]] bool inDetail(Gtk::Widget& widget) {
    Gtk::Widget* page = layout_.detailPage();
    return widget.is_ancestor(layout_.detailPane()) ||
           (page != nullptr && (&widget == page || widget.is_ancestor(*page)));
  }

  // Whether the record is among the rows loaded.
  [[nodiscard]] bool shows(const std::string& id) {
    const State* state = current();
    if (state == nullptr) return false;
    for (const Item& item : state->items) {
      if (config_.idOf(item) == id) return true;
    }
    return false;
  }

  [[nodiscard]] Glib::ustring titleFor(const std::string& id) {
    const State* state = current();
    if (state == nullptr) return config_.detailTitle;
    for (const Item& item : state->items) {
      if (config_.idOf(item) == id) return config_.titleOf(item);
    }
    return config_.detailTitle;
  }

  AdaptiveListDetailLayout::DetailBuilder detailBuilder(const std::string& id) {
    return [this, id](std::function<void()> back) -> Gtk::Widget& {
      const AliveToken alive = life_.token();
      ListDetailContext context{
          .back = std::move(back),
          .open = [this, alive](const std::string& other) {
            if (alive) openRecord(other);
          },
          .deleted = [this, alive](const std::string& gone) {
            if (alive) recordDeleted(gone);
          }};
      return config_.makeDetail(id, std::move(context));
    };
  }

  void scheduleRebuild() {
    // Later, and once for a burst of changes: a change may come from a tap
    // on a row that the rebuild replaces.
    if (rebuildPending_) return;
    rebuildPending_ = true;
    runSoon(life_.token(), [this] {
      rebuildPending_ = false;
      rebuild();
    });
  }

  void rebuild() {
    const State* current = this->current();
    if (current == nullptr) {
      clearRows();
      showFailed();
      return;
    }
    const State& state = *current;
    const auto& items = state.items;
    // Rows already shown stay when the new rows continue them (the next
    // page) unchanged: only the new ones are built. A reload that keeps the
    // rows on show brings the same ids with new texts (an edit).
    // Rows that extend the ones on show (the same buffer, a page appended)
    // need no comparison, so a page costs its own rows only.
    bool continues = rowIds_.size() <= items.size();
    const bool extendsShown = continues && shownRows_.size() == rowIds_.size() && items.extends(shownRows_);
    for (std::size_t i = 0; continues && !extendsShown && i < rowIds_.size(); ++i) {
      continues = rowTexts_[i] == textsOf(items[i]);
    }
    if (!continues) clearRows();
    const std::size_t firstNew = rowIds_.size();
    const std::optional<std::string> selected = selectedInPane();
    for (std::size_t i = rowIds_.size(); i < items.size(); ++i) {
      const std::string id = config_.idOf(items[i]);
      AppExpressiveListTile::Params params =
          config_.rowOf ? config_.rowOf(items[i])
                        : AppExpressiveListTile::Params{
                              .title = config_.titleOf(items[i]),
                              .subtitle = config_.subtitleOf ? config_.subtitleOf(items[i]) : Glib::ustring()};
      if (!config_.rowOf && config_.titleClassesOf) {
        auto* title = Gtk::make_managed<Gtk::Label>(params.title);
        title->set_xalign(0.0f);
        title->set_ellipsize(Pango::ELLIPSIZE_END);
        title->get_style_context()->add_class("kv-tile-title");
        for (const std::string& name : config_.titleClassesOf(items[i])) title->get_style_context()->add_class(name);
        params.titleContent = title;
      }
      params.onTap = [this, id] { openRecord(id); };
      params.selected = selected == id;
      params.isFirst = i == 0;
      params.isLast = i + 1 == items.size();
      auto* tile = Gtk::make_managed<AppExpressiveListTile>(std::move(params));
      rows_.pack_start(*tile, false, false);
      tile->show_all();
      tiles_.push_back(tile);
      rowIds_.push_back(id);
      rowTexts_.push_back(textsOf(items[i]));
    }
    // Only the last row shown before and the new ones change their place in the group.
    for (std::size_t i = firstNew == 0 ? 0 : firstNew - 1; i < tiles_.size(); ++i) {
      tiles_[i]->setGroupPosition(i == 0, i + 1 == tiles_.size());
    }
    shownRows_ = items;
    rebuildStatus(state);
    focusAfterDelete();
    if (!state.isLoading && !state.hasReachedMax) {
      runAfterNextFrame(life_.token(), [this] { loadMoreWithin(kLoadMoreAfterFrame); });
    }
  }

  // What a row shows: a change of any of it builds the rows anew.
  [[nodiscard]] std::vector<Glib::ustring> textsOf(const Item& item) const {
    return {Glib::ustring(config_.idOf(item)), config_.titleOf(item),
            config_.subtitleOf ? config_.subtitleOf(item) : Glib::ustring()};
  }

  void clearRows() {
    askedAfterFrameAt_ = kNoneAsked;
    for (AppExpressiveListTile* tile : tiles_) rows_.remove(*tile);
    tiles_.clear();
    shownRows_ = {};
    rowIds_.clear();
    rowTexts_.clear();
  }

  void clearStatus() {
    for (Gtk::Widget* child : status_.get_children()) {
      status_.remove(*child);
      delete child;
    }
    retry_ = nullptr;
  }

  // No state to show: the list's source is not there (yet). A new build
  // tells the listener, which shows the rows then.
  void showFailed() {
    clearStatus();
    auto* message = Gtk::make_managed<Gtk::Label>(config_.failedText);
    message->get_style_context()->add_class("kv-error-text");
    message->set_line_wrap(true);
    message->set_justify(Gtk::JUSTIFY_CENTER);
    status_.pack_start(*message, false, false, 24);
    status_.show_all();
  }

  void rebuildStatus(const State& state) {
    clearStatus();
    const bool empty = state.items.empty() && !state.isLoading;
    if (empty && !state.errorMessage) {
      status_.pack_start(*Gtk::make_managed<Gtk::Label>(config_.emptyText), false, false, 24);
    } else if (state.errorMessage) {
      // Also with no rows at all: a failed first page is not an empty list.
      auto* message = Gtk::make_managed<Gtk::Label>(*state.errorMessage);
      message->get_style_context()->add_class("kv-error-text");
      message->set_line_wrap(true);
      message->set_justify(Gtk::JUSTIFY_CENTER);
      status_.pack_start(*message, false, false, 8);
      retry_ = Gtk::make_managed<Gtk::Button>();
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      box->pack_start(*Gtk::make_managed<Gtk::Image>("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON), false, false);
      box->pack_start(*Gtk::make_managed<Gtk::Label>("Повторить"), false, false);
      retry_->add(*box);
      retry_->set_halign(Gtk::ALIGN_CENTER);
      retry_->get_style_context()->add_class("kv-tonal");
      if (auto accessible = retry_->get_accessible()) accessible->set_name("Повторить");
      retry_->signal_clicked().connect([this] { (void)list().retry(); });
      status_.pack_start(*retry_, false, false, 4);
    } else if (!state.hasReachedMax) {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->set_size_request(24, 24);
      spinner->start();
      status_.pack_start(*spinner, false, false, 16);
    }
    status_.show_all();
  }

  // Asks for the next page when the end of the list is within `distance`.
  void loadMoreWithin(double distance) {
    const State* current = this->current();
    if (current == nullptr) return;
    const State& state = *current;
    if (state.isLoading || state.hasReachedMax || state.errorMessage) return;
    // After a frame a page is asked for once per length of the list: a list
    // whose failed further page shows no message (it is asked again on the
    // next scroll) would otherwise ask for it after every frame.
    const bool afterFrame = distance == kLoadMoreAfterFrame;
    if (afterFrame && askedAfterFrameAt_ == state.items.size()) return;
    auto adjustment = scroller_.get_vadjustment();
    const double maxOffset = std::max(0.0, adjustment->get_upper() - adjustment->get_page_size());
    if (adjustment->get_value() < maxOffset - distance) return;
    askedAfterFrameAt_ = afterFrame ? state.items.size() : kNoneAsked;
    (void)list().loadNextPage();
  }

  [[nodiscard]] std::optional<std::string> selectedInPane() {
    if (!layout_.isSideBySide()) return std::nullopt;
    return container_.read(*config_.selection);
  }

  void onSelection() {
    const std::optional<std::string> selected = selectedInPane();
    for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setSelected(selected == rowIds_[i]);
    if (!layout_.isSideBySide()) return;
    if (selected) {
      if (layout_.openRecordId() != *selected) layout_.openDetail(*selected, titleFor(*selected), detailBuilder(*selected));
    } else if (!layout_.openRecordId().empty()) {
      layout_.closeDetail();
    }
  }

  void onLayoutChanged() {
    if (!layout_.isSideBySide() && container_.read(*config_.selection).has_value()) {
      // A narrow window shows no selection; its record opens no page either.
      container_.notifier(*config_.selection).set(std::nullopt);
    }
    onSelection();
    // A taller or wider list may show its end.
    runAfterNextFrame(life_.token(), [this] { loadMoreWithin(kLoadMoreAfterFrame); });
  }

  void applyRouteRecord() {
    const std::string id = *config_.routeRecordId;
    if (config_.routeRecordApplied) config_.routeRecordApplied();
    if (AppBreakpoints::isWiderThan(windowWidth(*this), AppBreakpoints::expanded)) {
      container_.notifier(*config_.selection).set(id);
    } else {
      layout_.openDetail(id, titleFor(id), detailBuilder(id));
    }
  }

  ProviderContainer& container_;
  Config config_;
  Gtk::Label placeholder_;
  Gtk::Overlay listOverlay_;
  Gtk::Box listColumn_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box listTop_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow scroller_;
  Gtk::Box rowsColumn_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box status_{Gtk::ORIENTATION_VERTICAL};
  AdaptiveListDetailLayout layout_;
  std::vector<AppExpressiveListTile*> tiles_;
  std::vector<std::string> rowIds_;
  std::vector<std::vector<Glib::ustring>> rowTexts_;
  // The rows of the state last shown.
  decltype(State{}.items) shownRows_{};
  Gtk::Button* retry_ = nullptr;
  static constexpr std::size_t kNoneAsked = static_cast<std::size_t>(-1);
  // The number of rows at which a frame last asked for the next page.
  std::size_t askedAfterFrameAt_ = kNoneAsked;
  bool rebuildPending_ = false;
  // The place of the row opened last, and of the row whose record was
  // deleted while the focus waits to go there.
  std::size_t openedRow_ = 0;
  std::optional<std::size_t> refocusRow_;
  sigc::connection scrolled_;
  sigc::connection layoutChanged_;
  Subscription listSubscription_;
  Subscription selectionSubscription_;
  Lifeline life_;
};

}  // namespace klemvora
