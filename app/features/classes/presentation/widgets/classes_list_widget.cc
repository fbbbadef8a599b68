/*
 * Draws the controller's state as a scrolling column of tiles. A state change schedules rebuild(),
 * which throws the old rows away and creates new ones, while setSelectedId() only restyles the
 * existing tiles. Scrolling near the end asks the controller for another page, and the result
 * comes back as a further state change. tiles_ and ids_ run in parallel: index i in both means the
 * same row.
 */
#include "features/classes/presentation/widgets/classes_list_widget.h"

#include <utility>

#include "core/presentation/layouts/paged_list_detail.h"
#include "features/classes/presentation/controllers/classes_controller.h"
#include "platform/scheduling.h"

namespace klemvora {

namespace {

Gtk::Widget& centred(Gtk::Widget& child) {
  child.set_halign(Gtk::ALIGN_CENTER);
  child.set_valign(Gtk::ALIGN_CENTER);
  // Without the extra height there would be no room to centre the child in.
  child.set_vexpand(true);
  return child;
}

}  // namespace

AppExpressiveListTile::Params classRowParams(const ClassModel& model) {
  auto* time = Gtk::make_managed<Gtk::Label>(model.startAtTimeRu());
  time->get_style_context()->add_class("kv-tile-title");
  // One text of two lines, which the row also gives the bus as its
  // description: classes of one name on one day differ only by it.
  return {.title = model.name,
          .subtitle = "Начало: " + model.startAtTimeRu() + " " + model.startAtDateRu() + "\nОкончание: " +
                      model.endAtTimeRu() + " " + model.endAtDateRu(),
          .leading = time};
}

ClassesListWidget::ClassesListWidget(ProviderContainer& container, std::optional<std::string> selectedId,
                                     std::function<void(const ClassModel&)> onTap)
    : container_(container), selectedId_(std::move(selectedId)), onTap_(std::move(onTap)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_vexpand(true);
  set_can_focus(false);
  if (auto accessible = get_accessible()) accessible->set_name("Занятия");
  column_.set_margin_start(12);
  column_.set_margin_end(12);
  add(column_);
  scrolled_ = get_vadjustment()->signal_value_changed().connect([this] { loadMoreNearTheEnd(); });
  // The state is read again when the rebuild runs, so it draws the latest one and not the one that
  // triggered it. The first fill takes the same deferred path.
  state_ = container_.listen(
      classesControllerProvider,
      [this](const ClassesState&) {
        // Later: a tap on a row that the rebuild replaces may have caused it.
        runSoon(life_.token(), [this] { rebuild(container_.read(classesControllerProvider)); });
      },
      {.fireImmediately = true});
  show_all();
}

ClassesListWidget::~ClassesListWidget() {
  // Ends the token first so that a rebuild still waiting can't touch the destroyed widget, then
  // stops both sources of new calls.
  life_.reset();
  scrolled_.disconnect();
  state_.cancel();
}

void ClassesListWidget::setSelectedId(std::optional<std::string> selectedId) {
  selectedId_ = std::move(selectedId);
  // An empty selection equals no id, so it clears the mark from the tiles.
  for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setSelected(selectedId_ == ids_[i]);
}

void ClassesListWidget::rebuild(const ClassesState& state) {
  // get_children() returns a list of its own, so removing children doesn't disturb the loop.
  for (Gtk::Widget* child : column_.get_children()) {
    column_.remove(*child);
    delete child;
  }
  // These pointers refer to tiles just deleted and must go before anything uses them.
  tiles_.clear();
  ids_.clear();
  if (state.items.empty()) {
    if (state.isLoading) {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->set_size_request(32, 32);
      spinner->start();
      column_.pack_start(centred(*spinner), true, true);
    } else {
      // An error message takes the place of the usual text for an empty list; once there are rows,
      // this method doesn't show it.
      auto* text = Gtk::make_managed<Gtk::Label>(state.errorMessage.value_or(kNoClassesText));
      if (state.errorMessage) text->get_style_context()->add_class("kv-error-text");
      column_.pack_start(centred(*text), true, true);
    }
    column_.show_all();
    return;
  }
  for (std::size_t i = 0; i < state.items.size(); ++i) {
    const ClassModel& model = state.items[i];
    AppExpressiveListTile::Params params = classRowParams(model);
    // The model is copied because the tile outlives the state passed in, and onTap_ is tested
    // because it may be empty.
    params.onTap = [this, model] {
      if (onTap_) onTap_(model);
    };
    params.selected = selectedId_ == model.id;
    params.isFirst = i == 0;
    // With three classes, index 2 is last because 2 + 1 equals 3; a lone class is both first and
    // last.
    params.isLast = i + 1 == state.items.size();
    auto* tile = Gtk::make_managed<AppExpressiveListTile>(std::move(params));
    column_.pack_start(*tile, false, false);
    tiles_.push_back(tile);
    ids_.push_back(model.id);
  }
  // A further load keeps the rows and adds a small spinner below them.
  if (state.isLoading) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(24, 24);
    spinner->start();
    column_.pack_start(*spinner, false, false, 16);
  }
  column_.show_all();
}

void ClassesListWidget::loadMoreNearTheEnd() {
  auto adjustment = get_vadjustment();
  // With a content height of 2000 and a visible height of 600, the furthest offset is 1400, and
  // loading starts kLoadMoreWhileScrolling before it. Content shorter than the window would give a
  // negative offset, so it is held at 0.
  const double maxOffset = std::max(0.0, adjustment->get_upper() - adjustment->get_page_size());
  if (adjustment->get_value() >= maxOffset - kLoadMoreWhileScrolling) {
    (void)container_.notifier(classesControllerProvider).loadNextPage();
  }
}

}  // namespace klemvora
